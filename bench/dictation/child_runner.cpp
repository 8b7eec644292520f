/*
 * Runs programs for the benchmarks and reports each one's exit code and peak resident memory,
 * taken from wait4's rusage. start_child_runner makes two pipes and forks; the forked process
 * loops in serve, reading an argument list and an environment, spawning with standard output and
 * error sent to /dev/null, and writing back the raw ChildResult. run_child sends both lists over
 * the request pipe and reads the answer, holding a mutex so that concurrent callers' messages do
 * not interleave; without a runner it spawns directly. Each list travels as a 32-bit count, then a
 * 32-bit length and the bytes of every string, in host byte order.
 */
#include "bench/dictation/child_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

extern char** environ;

namespace kelvo::bench {
namespace {

// Both stay -1 until start_child_runner succeeds, and run_child uses that to choose a direct
// spawn.
int to_runner = -1;
int from_runner = -1;
std::mutex runner_lock;

// Loops over short writes; any return of zero or below ends with false.
bool write_all(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A read of 0 means the other end has closed, which is how the runner learns that it should exit.
bool read_all(int fd, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

ChildResult spawn_and_wait(const std::vector<std::string>& args, char** envp) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so args[0] must be a path to the program.
    const int rc = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&quiet);
    ChildResult result;
    // A failed spawn leaves the defaults: exit code -1 and a peak of 0.
    if (rc != 0) return result;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) return result;
    // A child ended by a signal also reports -1.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // On Linux ru_maxrss is in KiB, so 204800 becomes 200 MiB.
    result.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return result;
}

bool send_texts(int fd, const std::vector<std::string>& texts) {
    // Counts and sizes are cut to 32 bits; receive_texts reads the same widths.
    const auto count = static_cast<std::uint32_t>(texts.size());
    if (!write_all(fd, &count, sizeof count)) return false;
    for (const auto& text : texts) {
        const auto size = static_cast<std::uint32_t>(text.size());
        if (!write_all(fd, &size, sizeof size) || !write_all(fd, text.data(), size)) return false;
    }
    return true;
}

bool receive_texts(int fd, std::vector<std::string>& texts) {
    std::uint32_t count = 0;
    if (!read_all(fd, &count, sizeof count)) return false;
    // Sizes the vector from the count before any string is read.
    texts.assign(count, {});
    for (auto& text : texts) {
        std::uint32_t size = 0;
        if (!read_all(fd, &size, sizeof size)) return false;
        text.resize(size);
        // An empty string needs no read.
        if (size > 0 && !read_all(fd, text.data(), size)) return false;
    }
    return true;
}

// The runner's loop: the arguments, then the environment as the benchmark has it now (it sets
// variables after the fork); answers the exit code and the peak. Ends when the benchmark
// closes its end of the pipe.
[[noreturn]] void serve(int requests, int answers) {
    for (;;) {
        std::vector<std::string> args, env;
        // End of file on the request pipe ends the runner; _exit skips the atexit handlers and
        // destructors of the copy of the benchmark inherited through fork.
        if (!receive_texts(requests, args) || !receive_texts(requests, env)) ::_exit(0);
        std::vector<char*> envp;
        for (auto& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const ChildResult r = spawn_and_wait(args, envp.data());
        // Sent as raw struct bytes, which works because both ends are the same program and share
        // one layout.
        if (!write_all(answers, &r, sizeof r)) ::_exit(0);
    }
}

}  // namespace

void start_child_runner() {
    int down[2], up[2];
    // O_CLOEXEC keeps these pipe ends out of the programs the runner spawns.
    if (::pipe2(down, O_CLOEXEC) != 0) return;
    if (::pipe2(up, O_CLOEXEC) != 0) {
        ::close(down[0]);
        ::close(down[1]);
        return;
    }
    // The child branch never returns, because serve is noreturn.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(down[1]);
        ::close(up[0]);
        serve(down[0], up[1]);
    }
    ::close(down[0]);
    ::close(up[1]);
    // A failed fork leaves the runner off, so run_child spawns directly.
    if (pid < 0) {
        ::close(down[1]);
        ::close(up[0]);
        return;
    }
    to_runner = down[1];
    from_runner = up[0];
}

ChildResult run_child(const std::vector<std::string>& args) {
    std::lock_guard hold(runner_lock);
    // The direct path passes this process's environment unchanged.
    if (to_runner < 0) return spawn_and_wait(args, environ);
    std::vector<std::string> env;
    // The environment is copied at call time so that variables set after the fork reach the child.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    ChildResult result;
    // Any pipe failure returns the defaults (-1, 0) without falling back to a direct spawn.
    if (!send_texts(to_runner, args) || !send_texts(to_runner, env) || !read_all(from_runner, &result, sizeof result))
        return ChildResult{};
    return result;
}

}  // namespace kelvo::bench
