/*
 * Starts a program with posix_spawnp, so it is looked up on PATH and gets an argument vector with
 * no shell. A request that waits gets pipes for all three streams, which pump feeds and drains
 * together until all close, and then its exit code is collected. One that does not wait gets
 * /dev/null for its streams and a detached thread that reaps it. Pipe owns both ends of each pipe
 * and closes whatever is still open when run returns.
 */
#include "platform/linux/posix_process_runner.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kelvo::platform {
namespace {

// pipe2 with O_CLOEXEC keeps these ends out of the child; only the ends dup2'ed onto 0, 1 and 2
// reach it, since dup2 clears that flag on the copy.
struct Pipe {
    int fd[2] = {-1, -1};
    bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
    void close_end(int i) {
        if (fd[i] >= 0) ::close(fd[i]);
        fd[i] = -1;
    }
    ~Pipe() {
        close_end(0);
        close_end(1);
    }
};

// Feeds stdin and drains stdout/stderr together, so a chatty child never blocks on a full pipe.
void pump(int in_fd, const std::string& input, int out_fd, int err_fd, std::string& out, std::string& err) {
    size_t written = 0;
    // With nothing to send, stdin is closed at once so the child reads end of file at once.
    if (in_fd >= 0 && input.empty()) {
        ::close(in_fd);
        in_fd = -1;
    }
    // Non-blocking, so one large write never stalls while the child waits for us to read.
    for (int fd : {in_fd, out_fd, err_fd})
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::array<char, 65536> buf;
    // Runs until all three descriptors have closed; poll waits without a time-out, so the loop
    // ends only through the child's streams or a poll error.
    while (in_fd >= 0 || out_fd >= 0 || err_fd >= 0) {
        pollfd fds[3];
        int n = 0;
        int in_i = -1, out_i = -1, err_i = -1;
        if (in_fd >= 0) { in_i = n; fds[n++] = {in_fd, POLLOUT, 0}; }
        if (out_fd >= 0) { out_i = n; fds[n++] = {out_fd, POLLIN, 0}; }
        if (err_fd >= 0) { err_i = n; fds[n++] = {err_fd, POLLIN, 0}; }
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Each write sends what is left; a non-blocking write may take part of it, and the rest
        // goes on the next readiness.
        if (in_i >= 0 && fds[in_i].revents) {
            ssize_t w = ::write(in_fd, input.data() + written, input.size() - written);
            if (w > 0) written += static_cast<size_t>(w);
            // A hard error such as EPIPE, once the child has closed its stdin, abandons the rest
            // of the input; SIGPIPE is ignored in run, so it arrives as an error and not a signal.
            if (w < 0 && errno != EINTR && errno != EAGAIN) written = input.size();
            if (written >= input.size()) { ::close(in_fd); in_fd = -1; }
        }
        auto drain = [&](int idx, int& fd, std::string& into) {
            if (idx < 0 || !fds[idx].revents) return;
            // A hang-up also sets revents, and the read then returns 0 and closes that stream.
            ssize_t r = ::read(fd, buf.data(), buf.size());
            if (r > 0) into.append(buf.data(), static_cast<size_t>(r));
            else if (r == 0 || (errno != EINTR && errno != EAGAIN)) { ::close(fd); fd = -1; }
        };
        drain(out_i, out_fd, out);
        drain(err_i, err_fd, err);
    }
    if (in_fd >= 0) ::close(in_fd);
}

}  // namespace

// failure is set only when nothing was started; exit_code is set only when the child exits
// normally.
ProcessResult PosixProcessRunner::run(const ProcessRequest& request) {
    ProcessResult result;
    if (request.program.empty()) {
        result.failure = "no program given";
        return result;
    }
    Pipe in, out, err;
    if (!in.open() || !out.open() || !err.open()) {
        result.failure = std::string("cannot create pipes: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (request.wait) {
        posix_spawn_file_actions_adddup2(&actions, in.fd[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out.fd[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err.fd[1], STDERR_FILENO);
    } else {
        // Nobody reads a child we do not wait for: give it no pipes to block or die on.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(request.program.c_str()));
    for (const auto& a : request.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // A child writing to a closed stdin pipe must not kill us.
    ::signal(SIGPIPE, SIG_IGN);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself rather than setting errno, hence strerror(rc).
    int rc = ::posix_spawnp(&pid, request.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.failure = "cannot start " + request.program + ": " + std::strerror(rc);
        return result;
    }
    result.started = true;
    // The parent closes the child's ends, so the read ends see end of file once the child and its
    // descendants close their copies.
    in.close_end(0);
    out.close_end(1);
    err.close_end(1);

    if (!request.wait) {
        // Reap it in the background so it never lingers as a zombie.
        std::thread([pid] {
            int status;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        }).detach();
        return result;
    }

    // A request without input closes stdin right away; one with empty input is closed in pump.
    int in_fd = request.input ? in.fd[1] : -1;
    if (!request.input) in.close_end(1);
    pump(in_fd, request.input.value_or(""), out.fd[0], err.fd[0], result.out, result.err);
    // Marked closed so that Pipe's destructor does not close them a second time.
    in.fd[1] = -1;  // pump closed these
    out.fd[0] = -1;
    err.fd[0] = -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // Any other waitpid failure returns with started true and no exit code.
        if (errno != EINTR) return result;
    }
    // A child killed by a signal leaves exit_code as it was.
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    return result;
}

}  // namespace kelvo::platform
