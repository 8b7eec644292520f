/*
 * Runs Google sign-in. It listens on a loopback port, opens the browser at the authorise URL with
 * a PKCE challenge, and serves the browser's callback until a code, an error, cancellation or the
 * time limit. It then trades the code and the PKCE verifier for a session and saves it. Only one
 * sign-in waits at a time: its CancelHandle sits in a slot under slot_mutex, a new sign-in cancels
 * the one before it, and cancel_google_sign_in takes the handle out and cancels it.
 */
#include "cloud/account/google_sign_in.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/handle.h"
#include "app/log.h"
#include "cloud/account/account_params.h"
#include "cloud/account/account_status.h"
#include "cloud/account/auth_request.h"
#include "cloud/account/loopback_callback.h"
#include "cloud/account/pkce.h"
#include "cloud/account/session.h"
#include "cloud/account/session_reply.h"
#include "cloud/kelvo_server/endpoints.h"
#include "cloud/kelvo_server/host_system.h"
#include "cloud/kelvo_server/text.h"

namespace kelvo::account {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The flag is read at the top of each wait loop. The eventfd write makes the poll return at once
// instead of after the poll interval.
struct CancelHandle {
    std::atomic<bool> cancelled{false};
    // A failed eventfd leaves -1, and google_sign_in then gives up before waiting.
    int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~CancelHandle() {
        if (wake_fd >= 0) ::close(wake_fd);
    }
    void cancel() {
        cancelled = true;
        uint64_t one = 1;
        if (wake_fd >= 0) (void)!::write(wake_fd, &one, sizeof one);
    }
};

// Guards waiting; it is held only to swap or clear the pointer, never during the wait.
std::mutex slot_mutex;
std::shared_ptr<CancelHandle> waiting;  // the sign-in that waits for the browser
// -1 means no override; otherwise it is the port to bind, where 0 lets the system pick.
std::atomic<int> port_override{-1};

// Owns one descriptor and is move-only. Move assignment swaps, so the old descriptor is closed
// when the moved-from object is destroyed.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd, o.fd);
        return *this;
    }
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Uses the application's clock when one is installed, else the steady clock; every deadline here
// is measured with it.
Clock::time_point now() {
    auto* clock = app::handle().clock;
    return clock ? clock->monotonic_now() : Clock::now();
}

std::string system_error(int err) { return std::strerror(err); }

// The listener on 127.0.0.1, or the system's error text; `port` becomes the bound port.
std::optional<Fd> listen_on_loopback(int& port, int backlog, std::string& error) {
    // Non-blocking, so the wait loop's accept and reads never stall; close-on-exec keeps the
    // descriptor out of the browser process started later.
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.fd < 0) return error = system_error(errno), std::nullopt;
    int one = 1;
    ::setsockopt(fd.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.fd, backlog) != 0)
        return error = system_error(errno), std::nullopt;
    socklen_t len = sizeof addr;
    // With port 0 the system picks a port; reading it back gives the real one for the redirect
    // URL.
    if (::getsockname(fd.fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) port = ntohs(addr.sin_port);
    return fd;
}

void send_all(int fd, const std::string& text, const AccountParams& p) {
    size_t sent = 0;
    // Each try either makes progress or waits up to answer_send_wait_ms for room. With 20 tries of
    // 50 ms, a client that never reads is dropped after about a second of waiting.
    for (int tries = 0; sent < text.size() && tries < p.answer_send_tries; ++tries) {
        // With MSG_NOSIGNAL, a peer that has gone causes an error instead of SIGPIPE.
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        // A hard error ends sending quietly; the caller still closes the connection.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
        pollfd writable{fd, POLLOUT, 0};
        ::poll(&writable, 1, p.answer_send_wait_ms);
    }
}

// Sends the answer and ends our side. What the client sent beyond the request line
// (the rest of its head, perhaps many cookies) is read away, so closing does not
// reset the connection before the client has read the answer.
void answer(int fd, const std::string& reply, const AccountParams& p) {
    send_all(fd, reply, p);
    ::shutdown(fd, SHUT_WR);
    char buffer[4096];
    for (size_t read = 0; read < p.drain_limit_bytes;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // The socket is non-blocking, so this reads only what has already arrived, up to
        // drain_limit_bytes.
        if (n <= 0) break;
        read += static_cast<size_t>(n);
    }
}

struct Connection {
    Fd fd;
    std::string received;  // up to the end of the request line
    Clock::time_point deadline;
};

struct WaitOutcome {
    std::string code;   // set on success
    std::string error;  // set on failure
};

// Reads what is there; true when the connection is done with (answered or gone).
// The request line alone decides, as soon as it is complete: a browser with many
// cookies for 127.0.0.1 sends a head far longer than any limit fit for the line.
bool serve(Connection& c, WaitOutcome& outcome, const AccountParams& p) {
    // Room for the longest request line allowed and its line break.
    const size_t room = p.request_line_limit_bytes + 2;
    char buffer[4096];
    while (true) {
        // Reads are capped so received never grows past room. With the 8192-byte limit, room is
        // 8194: enough for the longest line and its CRLF.
        ssize_t n = ::recv(c.fd.fd, buffer, std::min(room - c.received.size(), sizeof buffer), 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        if (n < 0 && errno == EINTR) continue;
        // Zero means the client closed; any other error also drops the connection.
        if (n <= 0) return true;
        c.received.append(buffer, static_cast<size_t>(n));
        // As soon as the line ends, callback_step decides and the answer is sent; the rest of the
        // head is never parsed.
        if (auto end = c.received.find("\r\n"); end != std::string::npos) {
            CallbackStep step = callback_step(std::string_view(c.received).substr(0, end));
            answer(c.fd.fd, step.reply, p);
            if (step.kind == CallbackStep::got_code) outcome.code = step.code;
            if (step.kind == CallbackStep::failed) outcome.error = step.error;
            return true;
        }
        // No line end within room bytes gets a 431 reply, and the connection is done.
        if (c.received.size() >= room) {
            answer(c.fd.fd, request_line_too_long_reply(), p);
            return true;
        }
    }
}

// Serves the loopback until the browser comes back, the handle is cancelled or `give_up` comes.
WaitOutcome wait_for_browser(const Fd& listener, CancelHandle& handle, Clock::time_point give_up,
                             const AccountParams& p) {
    std::vector<Connection> connections;
    WaitOutcome outcome;
    while (true) {
        // Cancellation and the time limit are checked before each poll, so the time limit ends the
        // wait within one poll interval, and the eventfd makes cancellation end it at once.
        if (handle.cancelled) return {{}, "google_cancelled: cancelled in Kelvo Flow"};
        if (now() >= give_up) return {{}, "google_timeout: no answer from the browser"};
        // fds[0] is the listener, fds[1] is the wake eventfd, and fds[i + 2] belongs to
        // connections[i]; the paired erasures below keep both lists aligned.
        std::vector<pollfd> fds{{listener.fd, POLLIN, 0}, {handle.wake_fd, POLLIN, 0}};
        for (const auto& c : connections) fds.push_back({c.fd.fd, POLLIN, 0});
        // EINTR is not an error; the loop simply goes round again.
        if (::poll(fds.data(), fds.size(), p.poll_interval_ms) < 0 && errno != EINTR)
            return {{}, "google_failed: " + system_error(errno)};

        for (size_t i = 0; i < connections.size();) {
            if (fds[i + 2].revents != 0 && serve(connections[i], outcome, p)) {
                connections.erase(connections.begin() + static_cast<long>(i));
                fds.erase(fds.begin() + static_cast<long>(i) + 2);
                // Only a finished callback ends the wait. A 404 for another path, or a dropped
                // connection, keeps it going.
                if (!outcome.code.empty() || !outcome.error.empty()) return outcome;
            } else {
                ++i;
            }
        }
        if (fds[0].revents & POLLIN) {
            while (true) {
                // Accepts until the queue is empty. At connections_max the oldest connection is
                // closed to make room, and each new one gets connection_read_limit_ms to send its
                // line.
                int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) break;
                if (connections.size() >= p.connections_max) connections.erase(connections.begin());
                connections.push_back({Fd(fd), {}, now() + milliseconds(p.connection_read_limit_ms)});
            }
        }
        const auto t = now();
        // Connections that have not sent a full request line by their deadline are closed.
        std::erase_if(connections, [&](const Connection& c) { return t >= c.deadline; });
    }
}

void show_main_window() {
    auto* shell = app::handle().shell;
    // Brings the main window forward after the browser, if the shell has one.
    if (shell && shell->window("main")) shell->show_window("main");
}

cloud::Result end_wait(const std::string& error) {
    // The error text goes through log_safe before it is logged.
    log::line("[account] Google sign-in ended: " + cloud::log_safe(error));
    return cloud::Result::failure(error);
}

}  // namespace

cloud::Result google_sign_in() {
    const AccountParams p = default_account_params();
    // The override, when set, replaces the fixed port.
    int port = port_override.load() >= 0 ? port_override.load() : loopback_port;
    std::string bind_error;
    auto listener = listen_on_loopback(port, p.listen_backlog_connections, bind_error);
    // A listener that cannot be set up is reported as google_busy, with the system's error text.
    if (!listener) return cloud::Result::failure("google_busy", bind_error);
    auto pkce = make_pkce();
    if (!pkce) return cloud::Result::failure("google_failed", "no random bytes for the sign-in");
    const std::string url = authorise_url(cloud::endpoints().auth, port, pkce->challenge);

    auto handle = std::make_shared<CancelHandle>();
    // Without the eventfd the wait could not be woken, so the sign-in stops before the browser
    // opens.
    if (handle->wake_fd < 0) return cloud::Result::failure("google_failed", system_error(errno));
    {
        std::lock_guard lock(slot_mutex);
        // Only one sign-in waits at a time: a newer one cancels the older, which then returns
        // google_cancelled.
        if (waiting) waiting->cancel();
        waiting = handle;
    }
    const auto release_slot = [&] {
        std::lock_guard lock(slot_mutex);
        // Clears the slot only if it still holds this sign-in's handle, so a newer sign-in's
        // handle is not dropped.
        if (waiting == handle) waiting.reset();
    };

    // The time limit runs from before the browser opens, so it never starts late.
    const auto give_up = now() + milliseconds(p.browser_wait_ms);
    auto* processes = app::handle().processes;
    auto opened = processes ? processes->run(cloud::browser_open_request(url)) : platform::ProcessResult{};
    // A browser that could not be started ends the sign-in and frees the slot first.
    if (!opened.started) {
        release_slot();
        return cloud::Result::failure("google_failed",
                                      opened.failure.empty() ? "the browser could not be opened" : opened.failure);
    }
    log::line("[account] Google sign-in opened in the browser");

    WaitOutcome outcome = wait_for_browser(*listener, *handle, give_up, p);
    release_slot();
    // The port is closed before the token exchange, which may take up to the auth timeout.
    listener.reset();
    if (outcome.code.empty()) return end_wait(outcome.error);

    nlohmann::ordered_json body;
    body["auth_code"] = outcome.code;
    body["code_verifier"] = pkce->verifier;
    auto reply = auth_request({"POST", "/token?grant_type=pkce", body, std::nullopt});
    if (!reply.ok()) {
        // Network failures keep their no_internet kind; any other refusal is reported as
        // google_failed.
        if (reply.error.rfind("no_internet", 0) == 0) return reply;
        return cloud::Result::failure("google_failed", reply.error);
    }
    auto session = session_from_reply(reply.value, unix_now());
    if (!session) return cloud::Result::failure("google_failed", "no session in the reply");
    save_session(*session);
    log::line("[account] signed in with Google");
    show_main_window();
    return cloud::Result::success(account_status());
}

void cancel_google_sign_in() {
    std::shared_ptr<CancelHandle> handle;
    {
        std::lock_guard lock(slot_mutex);
        // The handle is taken out of the slot under the lock and cancelled after it is released. A
        // second call finds the slot empty and does nothing.
        handle = std::move(waiting);
    }
    if (handle) handle->cancel();
}

void set_loopback_port_for_tests(std::optional<int> port) { port_override = port ? *port : -1; }

}  // namespace kelvo::account
