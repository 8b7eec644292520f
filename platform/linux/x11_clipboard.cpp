/*
 * Owns the X11 CLIPBOARD selection from a thread of its own, using an unmapped 1x1 window on a
 * display connection opened for it. copy starts the thread on first use, puts the text in
 * pending_, wakes the thread through a pipe, and waits for the thread to take ownership. From then
 * on the thread answers requests for the text and sends large texts in INCR pieces. mutex_ guards
 * pending_, owned_, asked_ and answered_, which copy and the thread share.
 */
#include "platform/linux/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <list>

#include "platform/linux/x11_support.h"

namespace kelvo::platform {
namespace {

// One requestor reading a large text in pieces (the INCR protocol).
struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    // Holds the text as it was when it was asked for, so a later copy does not change a transfer
    // under way.
    std::shared_ptr<const std::string> data;
    // Bytes already sent; the next piece starts here.
    std::size_t offset = 0;
};

}  // namespace

struct X11Clipboard::Server {
    x11::DisplayPtr display;
    Window window = 0;
    // The thread polls the read end; copy and the destructor write single bytes to the write end.
    int wake[2] = {-1, -1};
    bool stop = false;
    std::shared_ptr<const std::string> text = std::make_shared<std::string>();
    std::list<Transfer> transfers;
    std::size_t chunk = 0;
    std::size_t max_transfers = 0;
    Atom clipboard, targets, utf8, text_atom, plain_utf8, plain, incr;

    ~Server() {
        for (int fd : wake)
            if (fd >= 0) ::close(fd);
    }

    // A request for STRING is answered as STRING, and every other served target as UTF8_STRING.
    Atom reply_type(Atom target) const { return target == XA_STRING ? XA_STRING : utf8; }

    bool serves(Atom target) const {
        return target == utf8 || target == XA_STRING || target == text_atom || target == plain_utf8 ||
               target == plain;
    }

    void answer_request(const XSelectionRequestEvent& r) {
        Display* d = display.get();
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = d;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        // A None property in the reply tells the requestor its target was refused; only TARGETS
        // and served text targets replace it.
        reply.xselection.property = None;
        // Old clients name no property: the target stands for it.
        const Atom property = r.property == None ? r.target : r.property;
        if (r.selection == clipboard && r.target == targets) {
            // TARGETS is answered with 32-bit atoms listing itself and the five text targets it
            // serves.
            const Atom list[] = {targets, utf8, XA_STRING, text_atom, plain_utf8, plain};
            XChangeProperty(d, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list), sizeof(list) / sizeof(list[0]));
            reply.xselection.property = property;
        } else if (r.selection == clipboard && serves(r.target)) {
            // For example, with a chunk of 262144 bytes, a 100000-byte text goes in one property
            // and a 300000-byte text goes by INCR.
            if (text->size() <= chunk) {
                XChangeProperty(d, r.requestor, property, reply_type(r.target), 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text->data()), static_cast<int>(text->size()));
            } else {
                // Too large for one request: announce the size, then send pieces as the requestor deletes them.
                XSelectInput(d, r.requestor, PropertyChangeMask);
                // PropertyChangeMask on the requestor's window makes its deletions arrive as
                // PropertyNotify events for continue_transfer; the announced size comes first.
                const long size = static_cast<long>(text->size());
                XChangeProperty(d, r.requestor, property, incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                transfers.push_back({r.requestor, property, reply_type(r.target), text, 0});
                // A requestor that vanished mid-transfer never deletes its property: forget the oldest.
                if (transfers.size() > max_transfers) transfers.pop_front();
            }
            reply.xselection.property = property;
        }
        XSendEvent(d, r.requestor, False, 0, &reply);
        XFlush(d);
    }

    void continue_transfer(const XPropertyEvent& e) {
        if (e.state != PropertyDelete) return;
        for (auto it = transfers.begin(); it != transfers.end(); ++it) {
            if (it->requestor != e.window || it->property != e.atom) continue;
            // With a 262144-byte chunk and a 300000-byte text, the first deletion sends 262144
            // bytes, the second 37856, and the third 0.
            const std::size_t n = std::min(chunk, it->data->size() - it->offset);
            XChangeProperty(display.get(), it->requestor, it->property, it->type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(it->data->data() + it->offset),
                            static_cast<int>(n));
            it->offset += n;
            // The zero-length piece ends the transfer.
            if (n == 0) {
                XSelectInput(display.get(), it->requestor, NoEventMask);
                transfers.erase(it);
            }
            XFlush(display.get());
            return;
        }
    }
};

X11ClipboardParameters default_x11_clipboard_parameters() {
    X11ClipboardParameters p;
    p.owner_wait_ms = 2000;
    p.idle_wake_ms = 1000;
    p.max_piece_bytes = 256 * 1024;
    p.max_open_transfers = 16;
    return p;
}

X11Clipboard::X11Clipboard(const X11ClipboardParameters& parameters) : parameters_(parameters) {}

X11Clipboard::~X11Clipboard() {
    {
        std::lock_guard lock(mutex_);
        if (server_) {
            server_->stop = true;
            const char byte = 0;
            // The byte wakes the thread from poll, so it sees stop at once rather than after
            // idle_wake_ms.
            [[maybe_unused]] auto n = ::write(server_->wake[1], &byte, 1);
        }
    }
    // The join happens outside the lock, because the thread takes mutex_ after every wake.
    if (thread_.joinable()) thread_.join();
}

// copy calls this with mutex_ held. On failure server_ stays null, and the partly made Server is
// destroyed.
bool X11Clipboard::start_locked(std::string& error) {
    auto server = std::make_unique<Server>();
    server->display = x11::open_display();
    if (!server->display) {
        error = "Failed to own the clipboard: no X display";
        return false;
    }
    // Both ends are non-blocking: the thread drains the read end without blocking, and a full pipe
    // never blocks a writer.
    if (::pipe2(server->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = "Failed to own the clipboard: cannot create a pipe";
        return false;
    }
    Display* d = server->display.get();
    server->window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    server->clipboard = x11::atom(d, "CLIPBOARD");
    server->targets = x11::atom(d, "TARGETS");
    server->utf8 = x11::atom(d, "UTF8_STRING");
    server->text_atom = x11::atom(d, "TEXT");
    server->plain_utf8 = x11::atom(d, "text/plain;charset=utf-8");
    server->plain = x11::atom(d, "text/plain");
    server->incr = x11::atom(d, "INCR");
    const long max_request = std::max(XExtendedMaxRequestSize(d), XMaxRequestSize(d));
    // A request carries 4-byte units; a little is left for the request's own header.
    constexpr long request_header_bytes = 1024;
    // Example: a maximum request of 65535 units gives 262140 - 1024 = 261116 bytes, under the
    // default cap of 262144.
    server->chunk = std::min(static_cast<std::size_t>(max_request * 4 - request_header_bytes),
                             parameters_.max_piece_bytes);
    server->max_transfers = parameters_.max_open_transfers;
    XFlush(d);
    server_ = std::move(server);

    thread_ = std::thread([this, s = server_.get()] {
        try {
            Display* d = s->display.get();
            while (true) {
                while (XPending(d)) {
                    XEvent e;
                    XNextEvent(d, &e);
                    if (e.type == SelectionRequest) s->answer_request(e.xselectionrequest);
                    else if (e.type == PropertyNotify) s->continue_transfer(e.xproperty);
                    else if (e.type == SelectionClear) {
                        std::lock_guard lock(mutex_);
                        // Another client has taken the selection.
                        owned_ = false;
                    }
                }
                pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {s->wake[0], POLLIN, 0}};
                ::poll(fds, 2, parameters_.idle_wake_ms);
                if (fds[1].revents & POLLIN) {
                    char buf[64];
                    while (::read(s->wake[0], buf, sizeof buf) > 0) {}
                }
                std::unique_lock lock(mutex_);
                if (s->stop) return;
                if (pending_) {
                    s->text = std::make_shared<const std::string>(std::move(*pending_));
                    pending_.reset();
                    // XSetSelectionOwner reports nothing, so ownership is read back; owned_ is
                    // false when another client holds the selection.
                    XSetSelectionOwner(d, s->clipboard, s->window, CurrentTime);
                    owned_ = XGetSelectionOwner(d, s->clipboard) == s->window;
                    // Setting answered_ to asked_ releases every copy waiting so far, including
                    // any whose text a later pending_ replaced.
                    answered_ = asked_;
                    cv_.notify_all();
                }
            }
        } catch (...) {
            // A throw in the loop answers every waiting copy as not owned.
            std::lock_guard lock(mutex_);
            answered_ = asked_;
            owned_ = false;
            cv_.notify_all();
        }
    });
    return true;
}

CopyResult X11Clipboard::copy(std::string_view text) {
    std::unique_lock lock(mutex_);
    std::string error;
    if (!server_ && !start_locked(error)) return {error, false};
    if (!thread_.joinable()) return {"Failed to own the clipboard: the clipboard thread ended", false};
    pending_ = std::string(text);
    // Each copy numbers its request and is answered once answered_ reaches that number.
    const auto ticket = ++asked_;
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(server_->wake[1], &byte, 1);
    // With no answer within owner_wait_ms (2000 by default), the copy fails, though the thread may
    // still take the pending text later.
    if (!cv_.wait_for(lock, std::chrono::milliseconds(parameters_.owner_wait_ms), [&] { return answered_ >= ticket; }))
        return {"Failed to own the clipboard: the X server did not answer", false};
    // owned_ is the result of the thread's read-back of the selection owner.
    return {"", owned_};
}

}  // namespace kelvo::platform
