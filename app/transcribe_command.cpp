/*
 * Carries out the transcribe command by replacing this process with the transcribe program found
 * among the module candidates next to this executable. When no candidate is a regular file, or
 * execv fails, it prints the reason and runs dictation::run_transcribe here instead.
 */
#include "app/transcribe_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dictation/transcribe_file.h"
#include "platform/linux/module_loader.h"
#include "platform/linux/own_executable.h"

namespace kelvo::app {
namespace {

// The argument vector kelvo-flow-transcribe at `program` is started with.
std::vector<std::string> transcribe_program_args(const std::string& program, const std::string& file,
                                                 const std::optional<std::string>& prompt) {
    // For example, program "/opt/k/kelvo-flow-transcribe", file "a.wav" and prompt "Hi" give
    // {program, "a.wav", "--prompt", "Hi"}.
    std::vector<std::string> args{program, file};
    if (prompt) args.insert(args.end(), {"--prompt", *prompt});
    return args;
}

}  // namespace

int run_transcribe_command(const std::string& file, const std::optional<std::string>& prompt) {
    // Looked for where the program's modules are: beside it, never on the search path.
    const auto candidates = platform::module_candidates(platform::own_executable(), transcribe_program_name);
    // Preset so the message fits both cases: no candidates at all, or none that is a regular file.
    std::string why = candidates.empty() ? "the program's own path is unknown" : "not found next to the program";
    for (const auto& path : candidates) {
        struct stat st {};
        // Missing paths and non-regular entries such as directories are passed over.
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        auto args = transcribe_program_args(path, file, prompt);
        std::vector<char*> argv;
        // The pointers stay valid because `args` lives until execv returns or the process is
        // replaced.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Flushed first, because output still buffered by stdio would be lost once exec replaces
        // the image.
        std::fflush(nullptr);
        ::execv(path.c_str(), argv.data());
        // execv returns only on failure; the break means only the first regular file is ever
        // tried.
        why = path + ": " + std::strerror(errno);
        break;
    }
    std::fprintf(stderr, "kelvo-flow: %s: %s; transcribing in this process\n", transcribe_program_name, why.c_str());
    // Reached only when no exec happened; its exit code becomes the command's.
    return dictation::run_transcribe(file, prompt);
}

}  // namespace kelvo::app
