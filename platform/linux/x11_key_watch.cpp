#include "platform/linux/x11_key_watch.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/linux/x11_key_classes.h"

namespace kelvo::platform {
namespace {

constexpr int x11_first_keycode = 8;
constexpr int x11_keycodes = 256;
constexpr unsigned x11_button_masks[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask, Button5Mask};
// Esc is taken whatever the lock keys: Caps Lock and Num Lock (usually Mod2) each change the state.
constexpr unsigned x11_escape_modifier_sets[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

std::chrono::steady_clock::time_point key_now() { return std::chrono::steady_clock::now(); }

}  // namespace

struct X11KeyWatch::Thread {
    Params params;
    x11::DisplayPtr display;
    KeyChangeSink sink;
    std::array<std::optional<KeyInput>, x11_keycodes> classes{};
    int xi_opcode = -1;  // -1: no XInput2, the keys are polled
    KeyCode escape = 0;
    int wake[2] = {-1, -1};
    std::atomic<bool> stop{false};
    std::thread worker;

    // A grab or release of Esc asked from another thread, carried out on this one.
    std::mutex grab_mutex;
    std::condition_variable grab_cv;
    std::optional<bool> grab_wanted;
    std::function<void()> grab_handler;
    std::optional<std::string> grab_error;
    bool grab_answered = false;
    std::function<void()> on_escape;  // this thread's copy
    bool escape_grabbed = false;

    ~Thread() {
        stop = true;
        poke();
        if (worker.joinable()) worker.join();
        if (wake[0] >= 0) ::close(wake[0]);
        if (wake[1] >= 0) ::close(wake[1]);
    }

    void poke() const {
        if (wake[1] < 0) return;
        const char byte = 1;
        [[maybe_unused]] auto n = ::write(wake[1], &byte, 1);
    }

    void drain_wake() const {
        char buffer[64];
        while (::read(wake[0], buffer, sizeof buffer) > 0) {
        }
    }

    void report(std::optional<KeyInput> input, bool down) {
        if (input && sink) sink(KeyChange{*input, down, key_now()});
    }

    void apply_grab_request() {
        std::optional<bool> wanted;
        {
            std::lock_guard lock(grab_mutex);
            wanted.swap(grab_wanted);
            if (wanted) on_escape = grab_handler;
        }
        if (!wanted) return;
        Display* d = display.get();
        const Window root = DefaultRootWindow(d);
        std::optional<std::string> error;
        if (!escape) {
            error = "the keyboard has no Escape key";
        } else if (*wanted) {
            x11::take_last_error(d);
            for (unsigned mods : x11_escape_modifier_sets) XGrabKey(d, escape, mods, root, True, GrabModeAsync, GrabModeAsync);
            XSync(d, False);
            if (x11::take_last_error(d) == BadAccess) {
                for (unsigned mods : x11_escape_modifier_sets) XUngrabKey(d, escape, mods, root);
                XSync(d, False);
                error = "another application holds the Escape key";
            } else {
                escape_grabbed = true;
            }
        } else {
            for (unsigned mods : x11_escape_modifier_sets) XUngrabKey(d, escape, mods, root);
            XSync(d, False);
            escape_grabbed = false;
        }
        std::lock_guard lock(grab_mutex);
        grab_error = error;
        grab_answered = true;
        grab_cv.notify_all();
    }

    void handle_event(XEvent& event) {
        if (event.type == KeyPress && escape_grabbed && event.xkey.keycode == escape) {
            if (on_escape) on_escape();
            return;
        }
        if (event.type != GenericEvent || event.xcookie.extension != xi_opcode) return;
        if (!XGetEventData(display.get(), &event.xcookie)) return;
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        switch (event.xcookie.evtype) {
            case XI_RawKeyPress:
            case XI_RawKeyRelease:
                if (raw->detail >= 0 && raw->detail < x11_keycodes)
                report(classes[raw->detail], event.xcookie.evtype == XI_RawKeyPress);
                break;
            case XI_RawButtonPress:
            case XI_RawButtonRelease:
                report(KeyInput::mouse_button, event.xcookie.evtype == XI_RawButtonPress);
                break;
            default: break;
        }
        XFreeEventData(display.get(), &event.xcookie);
    }

    void run_events() {
        Display* d = display.get();
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake[0], POLLIN, 0}};
        while (!stop) {
            while (XPending(d) > 0) {
                XEvent event;
                XNextEvent(d, &event);
                handle_event(event);
            }
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents & POLLIN) drain_wake();
            apply_grab_request();
        }
    }

    // Without XInput2: the key map and the pointer's buttons, compared with the last sample.
    void run_polling() {
        Display* d = display.get();
        char previous[32] = {};
        bool buttons_before = false;
        const Window root = DefaultRootWindow(d);
        pollfd fds[1] = {{wake[0], POLLIN, 0}};
        while (!stop) {
            while (XPending(d) > 0) {
                XEvent event;
                XNextEvent(d, &event);
                handle_event(event);
            }
            char keys[32];
            XQueryKeymap(d, keys);
            for (int code = x11_first_keycode; code < x11_keycodes; ++code) {
                const bool now = keys[code / 8] & (1 << (code % 8));
                const bool before = previous[code / 8] & (1 << (code % 8));
                if (now != before) report(classes[code], now);
            }
            std::memcpy(previous, keys, sizeof keys);
            Window r, c;
            int rx, ry, wx, wy;
            unsigned mask = 0;
            bool buttons = false;
            if (XQueryPointer(d, root, &r, &c, &rx, &ry, &wx, &wy, &mask))
                for (unsigned m : x11_button_masks) buttons = buttons || (mask & m);
            if (buttons != buttons_before) report(KeyInput::mouse_button, buttons);
            buttons_before = buttons;
            if (::poll(fds, 1, static_cast<int>(params.poll_period_ms.count())) > 0) drain_wake();
            apply_grab_request();
        }
    }
};

X11KeyWatch::X11KeyWatch() = default;
X11KeyWatch::~X11KeyWatch() = default;

std::optional<std::string> X11KeyWatch::start(const std::string& dictation_keysym, KeyChangeSink sink) {
    std::lock_guard lock(mutex_);
    if (thread_) return std::string("the keys are already being watched");
    auto t = std::make_unique<Thread>();
    t->display = x11::open_display();
    if (!t->display) return std::string("no X display");
    Display* d = t->display.get();
    const KeySym dictation = XStringToKeysym(dictation_keysym.c_str());
    if (dictation == NoSymbol) return "no key is named " + dictation_keysym;
    for (int code = x11_first_keycode; code < x11_keycodes; ++code)
        t->classes[code] = classify_keysym(XkbKeycodeToKeysym(d, static_cast<KeyCode>(code), 0, 0), dictation);
    t->escape = XKeysymToKeycode(d, XK_Escape);

    int event = 0, error = 0, major = 2, minor = 0;
    // KELVO_KEYS_WITHOUT_XINPUT: poll even where XInput2 is there (servers whose XInput misbehaves; tests).
    const char* without_xinput = std::getenv("KELVO_KEYS_WITHOUT_XINPUT");
    const bool want_xinput = !without_xinput || !*without_xinput;
    if (want_xinput && XQueryExtension(d, "XInputExtension", &t->xi_opcode, &event, &error) &&
        XIQueryVersion(d, &major, &minor) == Success) {
        unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(mask, XI_RawKeyPress);
        XISetMask(mask, XI_RawKeyRelease);
        XISetMask(mask, XI_RawButtonPress);
        XISetMask(mask, XI_RawButtonRelease);
        XIEventMask events{XIAllMasterDevices, sizeof mask, mask};
        XISelectEvents(d, DefaultRootWindow(d), &events, 1);
    } else {
        t->xi_opcode = -1;
    }
    XFlush(d);
    if (::pipe2(t->wake, O_CLOEXEC | O_NONBLOCK) != 0) return std::string("cannot make the key thread's wake-up pipe");
    t->sink = std::move(sink);
    Thread* raw = t.get();
    t->worker = std::thread([raw] {
        if (raw->xi_opcode >= 0) raw->run_events();
        else raw->run_polling();
    });
    thread_ = std::move(t);
    return std::nullopt;
}

std::optional<std::string> X11KeyWatch::grab_escape(bool on, std::function<void()> on_escape) {
    Thread* t = nullptr;
    {
        std::lock_guard lock(mutex_);
        t = thread_.get();
    }
    if (!t) return std::string("the keys are not being watched");
    std::unique_lock lock(t->grab_mutex);
    t->grab_wanted = on;
    t->grab_handler = on ? std::move(on_escape) : nullptr;
    t->grab_answered = false;
    t->poke();
    if (!t->grab_cv.wait_for(lock, t->params.grab_answer_wait_ms, [t] { return t->grab_answered; }))
        return std::string("the X server did not answer");
    return t->grab_error;
}

std::string X11KeyWatch::reading_mode() const {
    std::lock_guard lock(mutex_);
    if (!thread_) return "";
    return thread_->xi_opcode >= 0 ? "XInput2 events" : "the polled key map";
}

}  // namespace kelvo::platform
