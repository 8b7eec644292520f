/*
 * Lets a second process hand an action to the running one over a Unix stream socket in a private
 * folder. start_handoff_listener binds the socket, taking over one left by an ended process, and
 * serves peers one at a time on a detached thread. Each peer must run as our effective user, sends
 * one line, and gets "ok" or "unknown" after run_handoff_action starts the action on its own
 * thread. hand_over is the client side. Both sides find the socket through handoff_socket_path.
 */
#include "rescue/handoff.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "app/log.h"
#include "app/threads.h"
#include "gestures/gestures.h"
#include "platform/text/log_text.h"
#include "rescue/rescue.h"

namespace kelvo::rescue {
namespace {

constexpr const char* handoff_socket_name = "kelvo-flow.sock";
constexpr std::size_t handoff_line_bytes = 64;  // longer than any action
// Applied as receive and send timeouts to both ends of a connection.
constexpr int handoff_wait_secs = 2;            // a peer that says nothing is dropped

// A folder of ours, closed to others, not a link.
bool private_folder(const std::string& dir) {
    // lstat makes a link to a folder fail S_ISDIR; a mode of 0700 passes, 0750 does not.
    struct stat st{};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool fill_address(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path plus its terminating NUL. An empty path, as handoff_socket_path
    // returns without a private folder, fails here too.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Each blocking read or send on the socket gives up after handoff_wait_secs.
void set_timeouts(int fd) {
    timeval limit{handoff_wait_secs, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// SO_PEERCRED gives the credentials of the connecting process; only a process with our effective
// uid is served.
bool peer_is_us(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// Stops at a newline, end of stream, error, timeout, or after 64 bytes. The newline is not kept,
// so a longer line arrives cut and reads as unknown.
std::string read_line(int fd) {
    std::string line;
    char c = 0;
    while (line.size() < handoff_line_bytes && ::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
}

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE; an error or zero-byte
        // send drops the rest of the text.
        const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Timeouts are set first, so a silent peer holds the single accepting thread only as long as its
// reads and sends can wait.
void serve_peer(int fd) {
    set_timeouts(fd);
    if (!peer_is_us(fd)) {
        log::line("[dock] a hand-off from another user was refused");
        return;
    }
    const std::string action = read_line(fd);
    const bool known = run_handoff_action(action);
    // The action text is passed through for_log, bounded to the line limit, before being logged.
    if (!known) log::line("[dock] unknown hand-off \"" + text::for_log(action, handoff_line_bytes) + "\"");
    write_all(fd, known ? "ok\n" : "unknown\n");
}

}  // namespace

std::string handoff_socket_path() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string dir;
    // Only an absolute XDG_RUNTIME_DIR is used; otherwise a per-user folder under /tmp such as
    // /tmp/kelvo-flow-1000.
    if (runtime && *runtime == '/') {
        dir = runtime;
    } else {
        dir = "/tmp/kelvo-flow-" + std::to_string(::geteuid());
        ::mkdir(dir.c_str(), 0700);  // an existing one is checked below like any other
    }
    if (!private_folder(dir)) return {};
    return dir + "/" + handoff_socket_name;
}

bool run_handoff_action(std::string_view action) {
    // Returns true once the action's thread is started, without waiting for the action to finish.
    if (action == toggle_dictation_action) {
        // Exactly what a tap of the dictation key does: starts hands-free listening, or finishes it.
        threads::start_one_shot("toggle dictation", [] {
            gestures::press(false, gestures::Source::dictation_key, std::nullopt);
            gestures::release(false, gestures::Source::dictation_key);
        });
        return true;
    }
    if (action == speak_note_action) {
        threads::start_one_shot("speak a note", [] { speak_a_note("Dock"); });
        return true;
    }
    return false;
}

bool start_handoff_listener(const std::string& socket_path) {
    sockaddr_un address;
    if (!fill_address(socket_path, address)) {
        log::line("[dock] menu not added: no private folder for the hand-off socket");
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        log::line(std::string("[dock] menu not added: ") + std::strerror(errno));
        return false;
    }
    // EADDRINUSE means a file already exists at the path; every other bind error gives up.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (!bound && errno != EADDRINUSE) {
        log::line(std::string("[dock] menu not added: ") + std::strerror(errno));
        ::close(fd);
        return false;
    }
    if (!bound) {
        // A socket left by a process that ended is taken over; a live one belongs to another run.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A successful connect means a live listener answers, so the socket is left to that
        // process.
        const bool live = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (probe >= 0) ::close(probe);
        if (live) {
            ::close(fd);
            log::line("[dock] menu not added: another Kelvo Flow takes the hand-offs");
            return false;
        }
        ::unlink(socket_path.c_str());
        // The old file is removed only after the probe found no live listener, then the bind is
        // retried once.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            log::line(std::string("[dock] menu not added: ") + std::strerror(errno));
            ::close(fd);
            return false;
        }
    }
    ::chmod(socket_path.c_str(), 0600);
    // Up to 8 pending connections queue while one peer is being served.
    if (::listen(fd, 8) != 0) {
        log::line(std::string("[dock] menu not added: ") + std::strerror(errno));
        ::close(fd);
        return false;
    }
    // The thread owns fd and serves peers one after another. It returns only on an accept error
    // other than EINTR or ECONNABORTED, leaving the socket file in place.
    std::thread([fd] {
        for (;;) {
            const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                log::line(std::string("[dock] the hand-off socket failed: ") + std::strerror(errno));
                return;
            }
            serve_peer(peer);
            ::close(peer);
        }
    }).detach();
    log::line("[dock] menu added: true");
    return true;
}

std::optional<std::string> hand_over(const std::string& socket_path, std::string_view action) {
    sockaddr_un address;
    if (!fill_address(socket_path, address)) return std::string("no private folder for the hand-off socket");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string(std::strerror(errno));
    set_timeouts(fd);
    std::optional<std::string> error;
    // Any connect failure, whatever errno says, is reported as the program not running.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = "Kelvo Flow is not running";
    } else {
        write_all(fd, std::string(action) + "\n");
        const std::string answer = read_line(fd);
        // read_line drops the newline, so the reply compares to "ok" directly; an empty reply from
        // a timeout or a closed peer counts as no answer.
        if (answer != "ok") error = answer == "unknown" ? "the running Kelvo Flow does not know " + std::string(action)
                                                         : std::string("the running Kelvo Flow did not answer");
    }
    ::close(fd);
    return error;
}

}  // namespace kelvo::rescue
