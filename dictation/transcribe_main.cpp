// kelvo-flow-transcribe FILE.wav [--prompt TEXT]: what `kelvo-flow transcribe` runs, in a process
// that maps only the engine's libraries. kelvo-flow hands over its arguments in this form.
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "dictation/transcribe_file.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is an error value, not a reason to die
    std::optional<std::string> prompt;
    if (argc == 4 && std::string_view(argv[2]) == "--prompt") {
        prompt = argv[3];
    } else if (argc != 2) {
        std::fputs("usage: kelvo-flow-transcribe FILE.wav [--prompt TEXT]\n", stderr);
        return 2;
    }
    return kelvo::dictation::run_transcribe(argv[1], prompt);
}
