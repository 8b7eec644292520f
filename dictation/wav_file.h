#pragma once
// WAV files for `kelvo-flow transcribe` and the sim microphone: 16-bit PCM or 32-bit float,
// any rate, any channel count. Anything else is refused with a clear reason.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictation/outcome.h"

namespace kelvo::dictation {

struct WavAudio {
    std::vector<float> interleaved;  // -1..1
    std::uint32_t channels = 0;
    std::uint32_t sample_rate = 0;
};

Outcome<WavAudio> parse_wav(std::string_view bytes);
Outcome<WavAudio> read_wav_file(const std::string& path);

}  // namespace kelvo::dictation
