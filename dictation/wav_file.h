#pragma once
// WAV files for `kelvo-flow transcribe` and the sim microphone: 16-bit PCM or 32-bit float,
// any rate up to `highest_wav_rate`, any channel count. Anything else is refused with a clear reason.
#include <cstdint>
#include <string>
#include <string_view>

#include "dictation/outcome.h"
#include "platform/sound_samples.h"

namespace kelvo::dictation {

using WavAudio = platform::SoundSamples;

inline constexpr std::uint32_t highest_wav_rate = 768000;

Outcome<WavAudio> parse_wav(std::string_view bytes);
Outcome<WavAudio> read_wav_file(const std::string& path);

}  // namespace kelvo::dictation
