#pragma once
// `kelvo-flow transcribe FILE.wav [--prompt TEXT]`: the stop's path on a WAV file.
#include <optional>
#include <string>
#include <vector>

#include "dictation/outcome.h"
#include "dictation/wav_file.h"

namespace kelvo::dictation {

// Mono mix, 16 kHz, peak normalised, the nothing / too short / only zeros checks, language
// detection (unless the language is known, as the stop knows the probe's guess) and the final
// decode. "" for audio under 0.05 s; "MIC_SILENT" as an error.
Outcome<std::string> transcribe_audio(const WavAudio& audio, const std::optional<std::string>& prompt,
                                      const std::optional<std::string>& language = std::nullopt);

// `kelvo-flow transcribe FILE.wav [--prompt TEXT]`: the transcript goes to standard output, an
// error text to standard error; returns the exit code.
int run_transcribe(const std::string& file, const std::optional<std::string>& prompt);

}  // namespace kelvo::dictation
