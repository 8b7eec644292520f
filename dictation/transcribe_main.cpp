// kelvo-flow-transcribe FILE.wav [--prompt TEXT]: what `kelvo-flow transcribe` runs, in a process
// that maps only the engine's libraries. kelvo-flow hands over its arguments in this form.
#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "dictation/transcribe_file.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is an error value, not a reason to die
    // Large blocks always get a mapping of their own, returned when freed. Left to itself, glibc
    // raises this threshold to the size of each such block freed, so once the file's samples go,
    // the engine's working buffers land on the heap, whose freed space is kept: a 30 s 48 kHz
    // stereo file would cost about 10 MiB more at the decode's peak.
    // A sanitizer's allocator replaces glibc's and has no such threshold.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (::mallopt(M_MMAP_THRESHOLD, 128 * 1024) != 1)
        std::fputs("kelvo-flow-transcribe: cannot fix the allocator's mapping threshold\n", stderr);
#endif
    std::optional<std::string> prompt;
    if (argc == 4 && std::string_view(argv[2]) == "--prompt") {
        prompt = argv[3];
    } else if (argc != 2) {
        std::fputs("usage: kelvo-flow-transcribe FILE.wav [--prompt TEXT]\n", stderr);
        return 2;
    }
    return kelvo::dictation::run_transcribe(argv[1], prompt);
}
