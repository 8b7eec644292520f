#pragma once
// `kelvo-flow transcribe FILE.wav [--prompt TEXT]`: the decode runs in kelvo-flow-transcribe, a
// program beside this one that links the engine alone, so the process that holds the model
// does not also map the network, keyring and page libraries this program needs.
#include <optional>
#include <string>

namespace kelvo::app {

inline constexpr const char* transcribe_program_name = "kelvo-flow-transcribe";

// Replaces this process with kelvo-flow-transcribe. When it is missing or cannot be started,
// says why on standard error and transcribes here; returns the exit code only then.
int run_transcribe_command(const std::string& file, const std::optional<std::string>& prompt);

}  // namespace kelvo::app
