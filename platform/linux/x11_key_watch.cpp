/*
 * Watches an X session's keys and mouse buttons, and grabs Escape and global shortcuts on request,
 * all on one worker thread with its own display connection. start opens the connection, classifies
 * each keycode once against the dictation key and learns which modifier bits carry Alt, Super and
 * Num Lock. It then selects XInput2 raw events on the root, or, without them, falls back to
 * sampling the key map and the pointer. The worker reports each change to the sink with a
 * timestamp and runs grab handlers itself. Grab and release calls from other threads are queued as
 * requests, the worker is woken through a pipe, and each caller waits for its own answer.
 */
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
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>

#include "platform/linux/x11_key_classes.h"

namespace kelvo::platform {
namespace {

// X keycodes start at 8; the classes table is indexed by keycode over all 256 values, leaving
// slots 0 to 7 empty.
constexpr int x11_first_keycode = 8;
constexpr int x11_keycodes = 256;
// While polling, the pointer counts as one mouse button, down while any of these five is held.
constexpr unsigned x11_button_masks[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask, Button5Mask};
std::chrono::steady_clock::time_point key_now() { return std::chrono::steady_clock::now(); }

// The modifier bits of the server's modifier map that carry these keys; `fallback` when none does.
unsigned x11_modifier_bit(XModifierKeymap* map, Display* d, std::initializer_list<KeySym> keys, unsigned fallback) {
    if (!map) return fallback;
    // Each of the 8 modifier rows holds max_keypermod keycodes, 0 for an empty slot; the first row
    // with a matching key wins. Example: Super_L in row 6 gives 1 << 6, Mod4Mask.
    for (int index = 0; index < 8; ++index)
        for (int k = 0; k < map->max_keypermod; ++k) {
            const KeyCode code = map->modifiermap[index * map->max_keypermod + k];
            if (!code) continue;
            for (KeySym key : keys)
                if (XkbKeycodeToKeysym(d, code, 0, 0) == key) return 1u << index;
        }
    return fallback;
}

// The modifier bits a key event's state may carry besides the lock keys.
constexpr unsigned x11_modifier_mask = ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

}  // namespace

// Owns the connection, the worker and everything the worker touches; grab state is read and
// changed only on the worker, through requests.
struct X11KeyWatch::Thread {
    Params params;
    x11::DisplayPtr display;
    KeyChangeSink sink;
    // Empty for modifiers and for keys without a symbol, so report drops their changes.
    std::array<std::optional<KeyInput>, x11_keycodes> classes{};
    int xi_opcode = -1;  // -1: no XInput2, the keys are polled
    // 0 when the keyboard has no Escape key; set_escape then refuses.
    KeyCode escape = 0;
    // These three defaults stand until start reads the server's modifier map.
    unsigned alt_mask = Mod1Mask;
    unsigned super_mask = Mod4Mask;
    unsigned num_lock_mask = Mod2Mask;
    // Read end polled by the worker, write end poked by askers and the destructor; both are
    // non-blocking.
    int wake[2] = {-1, -1};
    std::atomic<bool> stop{false};
    std::thread worker;

    // Grabs and releases asked from other threads, carried out on this one in order. Each
    // asker waits for its own answer (for a while: the thread may be stuck on the server).
    struct Request {
        std::function<std::optional<std::string>()> work;
        std::optional<std::string> error;
        bool answered = false;
    };
    std::mutex request_mutex;
    std::condition_variable request_cv;
    std::deque<std::shared_ptr<Request>> requests;

    // This thread's own: what is grabbed and what runs on a press.
    std::function<void()> on_escape;
    bool escape_grabbed = false;
    struct ShortcutGrab {
        KeyCode code = 0;
        unsigned modifiers = 0;  // X modifier bits
        std::function<void()> on_press;
        bool down = false;  // pressed and not yet released: later presses are the key's repeats
    };
    // Keyed by the caller's id; several ids may hold the same key and modifiers, sharing one
    // server grab.
    std::map<int, ShortcutGrab> shortcuts;

    ~Thread() {
        // stop is set before the poke, so the woken loop sees it and ends; the join comes before
        // the pipe is closed, so the worker never polls a closed descriptor.
        stop = true;
        poke();
        if (worker.joinable()) worker.join();
        if (wake[0] >= 0) ::close(wake[0]);
        if (wake[1] >= 0) ::close(wake[1]);
    }

    void poke() const {
        if (wake[1] < 0) return;
        const char byte = 1;
        // On a full pipe the write fails instead of blocking, which is harmless because unread
        // bytes already wake poll.
        [[maybe_unused]] auto n = ::write(wake[1], &byte, 1);
    }

    void drain_wake() const {
        char buffer[64];
        // Reads until the non-blocking pipe is empty, so poll does not keep waking on old pokes.
        while (::read(wake[0], buffer, sizeof buffer) > 0) {
        }
    }

    void report(std::optional<KeyInput> input, bool down) {
        // A nullopt class (modifier or symbol-less key) and a missing sink both drop the change.
        if (input && sink) sink(KeyChange{*input, down, key_now()});
    }

    // Runs `work` on this thread and answers what it says.
    std::optional<std::string> ask(std::function<std::optional<std::string>()> work) {
        auto request = std::make_shared<Request>();
        request->work = std::move(work);
        // The request is queued and the worker poked under the lock, and wait_for releases it
        // while waiting.
        std::unique_lock lock(request_mutex);
        requests.push_back(request);
        poke();
        if (!request_cv.wait_for(lock, params.grab_answer_wait_ms, [&] { return request->answered; }))
            return std::string("the X server did not answer");
        return request->error;
    }

    void apply_requests() {
        for (;;) {
            std::shared_ptr<Request> request;
            {
                std::lock_guard lock(request_mutex);
                if (requests.empty()) return;
                request = requests.front();
                requests.pop_front();
            }
            // Run without the lock, so other threads can queue requests meanwhile.
            auto error = request->work();
            std::lock_guard lock(request_mutex);
            request->error = std::move(error);
            request->answered = true;
            // notify_all because several askers may wait on this one variable, each checking only
            // its own answered flag.
            request_cv.notify_all();
        }
    }

    // Every lock-key variant of `modifiers` on `code`; a refusal (BadAccess: another client holds
    // one of them) takes back the ones given, so nothing is left half grabbed.
    std::optional<std::string> grab_key(KeyCode code, unsigned modifiers, const char* refused) {
        Display* d = display.get();
        const Window root = DefaultRootWindow(d);
        // A passive grab matches exact modifiers, so each combination is also grabbed with Caps
        // Lock, Num Lock and both. Example: Ctrl+K with Num Lock on arrives as ControlMask |
        // Mod2Mask.
        const unsigned variants[] = {0, LockMask, num_lock_mask, LockMask | num_lock_mask};
        // Clears any error recorded earlier, so the check below sees only these grabs.
        x11::take_last_error(d);
        for (unsigned lock : variants) XGrabKey(d, code, modifiers | lock, root, True, GrabModeAsync, GrabModeAsync);
        // XSync makes the server process the grabs and report their errors before the check.
        XSync(d, False);
        // Only BadAccess counts as a refusal; any other error is treated as success.
        if (x11::take_last_error(d) != BadAccess) return std::nullopt;
        ungrab_key(code, modifiers);
        return std::string(refused);
    }

    void ungrab_key(KeyCode code, unsigned modifiers) {
        Display* d = display.get();
        const Window root = DefaultRootWindow(d);
        const unsigned variants[] = {0, LockMask, num_lock_mask, LockMask | num_lock_mask};
        for (unsigned lock : variants) XUngrabKey(d, code, modifiers | lock, root);
        XSync(d, False);
    }

    std::optional<std::string> set_escape(bool on, std::function<void()> handler) {
        if (!escape) return std::string("the keyboard has no Escape key");
        if (on) {
            on_escape = std::move(handler);
            // Turning on while already grabbed just replaces the handler.
            if (escape_grabbed) return std::nullopt;
            if (auto error = grab_key(escape, 0, "another application holds the Escape key")) return error;
            escape_grabbed = true;
        } else {
            if (escape_grabbed) ungrab_key(escape, 0);
            escape_grabbed = false;
            on_escape = nullptr;
        }
        return std::nullopt;
    }

    // Maps the shortcut's portable bits to X bits, using the server's bits for Alt and Super.
    unsigned x_modifiers(unsigned bits) const {
        unsigned out = 0;
        if (bits & shortcut_modifier::shift) out |= ShiftMask;
        if (bits & shortcut_modifier::control) out |= ControlMask;
        if (bits & shortcut_modifier::alt) out |= alt_mask;
        if (bits & shortcut_modifier::super) out |= super_mask;
        return out;
    }

    std::optional<std::string> set_shortcut(int id, const Shortcut& shortcut, std::function<void()> on_press) {
        Display* d = display.get();
        const KeySym keysym = XStringToKeysym(shortcut.keysym.c_str());
        // Names are checked before anything is dropped, so an unknown key leaves the id's previous
        // shortcut in place.
        if (keysym == NoSymbol) return "no key is named " + shortcut.keysym;
        const KeyCode code = XKeysymToKeycode(d, keysym);
        if (!code) return "the keyboard has no key " + shortcut.keysym;
        // The id's old combination is released first; if the grab below is refused, the id ends up
        // with no shortcut.
        drop_shortcut(id);
        ShortcutGrab grab{code, x_modifiers(shortcut.modifiers), std::move(on_press)};
        // One grab per combination on the server: another id on the same keys shares it.
        bool shared = false;
        for (const auto& [other, g] : shortcuts) shared = shared || (g.code == code && g.modifiers == grab.modifiers);
        if (!shared)
            if (auto error = grab_key(code, grab.modifiers, "another application holds it")) return error;
        shortcuts[id] = std::move(grab);
        return std::nullopt;
    }

    std::optional<std::string> drop_shortcut(int id) {
        auto it = shortcuts.find(id);
        if (it == shortcuts.end()) return std::nullopt;
        // Copied, since erasing invalidates the iterator.
        const ShortcutGrab grab = it->second;
        shortcuts.erase(it);
        // Another id still uses this combination, so the server grab stays.
        for (const auto& [other, g] : shortcuts)
            if (g.code == grab.code && g.modifiers == grab.modifiers) return std::nullopt;
        ungrab_key(grab.code, grab.modifiers);
        return std::nullopt;
    }

    // A grabbed key: true when the event was one of ours.
    bool handle_grabbed(const XKeyEvent& key, bool press) {
        // Escape comes first: both its press and release are consumed, and the handler runs on
        // press only.
        if (key.keycode == escape && escape_grabbed) {
            if (press && on_escape) on_escape();
            return true;
        }
        // LockMask is not in the mask and Num Lock is cleared here, so lock keys never affect the
        // match. Example: Ctrl+Shift+K with Caps and Num Lock has state Shift | Lock | Control |
        // Mod2, which leaves Shift | Control.
        const unsigned state = key.state & x11_modifier_mask & ~num_lock_mask;
        bool ours = false;
        for (auto& [id, grab] : shortcuts) {
            if (grab.code != key.keycode) continue;
            ours = true;
            if (!press) {
                // A release clears down on every grab of this keycode, whatever the modifiers.
                grab.down = false;
                continue;
            }
            // Presses that keep down set are the key's repeats, since detectable auto-repeat sends
            // no releases between them.
            if (grab.modifiers != state || grab.down) continue;
            grab.down = true;
            // Every id holding this exact combination fires.
            if (grab.on_press) grab.on_press();
        }
        return ours;
    }

    void handle_event(XEvent& event) {
        // Grabbed key events end here; any other event goes on to the XInput2 check.
        if ((event.type == KeyPress || event.type == KeyRelease) && handle_grabbed(event.xkey, event.type == KeyPress))
            return;
        if (event.type != GenericEvent || event.xcookie.extension != xi_opcode) return;
        // The cookie's payload must be fetched before use and freed below.
        if (!XGetEventData(display.get(), &event.xcookie)) return;
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        switch (event.xcookie.evtype) {
            case XI_RawKeyPress:
            case XI_RawKeyRelease:
                // The raw keycode is bounds-checked before indexing the classes table.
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
            // Xlib may already have read events into its queue, and poll on the socket would not
            // show them, so they are handled first.
            while (XPending(d) > 0) {
                XEvent event;
                XNextEvent(d, &event);
                handle_event(event);
            }
            // Blocks until X data or a poke arrives; any poll error other than EINTR ends the
            // worker.
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents & POLLIN) drain_wake();
            // Runs after each wake-up, whether or not a poke came.
            apply_requests();
        }
    }

    // Without XInput2: the key map and the pointer's buttons, compared with the last sample.
    void run_polling() {
        Display* d = display.get();
        // Starts all up, so keys already held at the first sample are reported as presses.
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
                // Keycode code is bit code % 8 of byte code / 8. Example: keycode 38 is bit 6 of
                // byte 4.
                const bool now = keys[code / 8] & (1 << (code % 8));
                const bool before = previous[code / 8] & (1 << (code % 8));
                if (now != before) report(classes[code], now);
            }
            std::memcpy(previous, keys, sizeof keys);
            Window r, c;
            int rx, ry, wx, wy;
            unsigned mask = 0;
            bool buttons = false;
            // XQueryPointer fails when the pointer is on another screen; the buttons then count as
            // up.
            if (XQueryPointer(d, root, &r, &c, &rx, &ry, &wx, &wy, &mask))
                for (unsigned m : x11_button_masks) buttons = buttons || (mask & m);
            if (buttons != buttons_before) report(KeyInput::mouse_button, buttons);
            buttons_before = buttons;
            // The poll timeout is the sampling period; a poke cuts it short, so requests are
            // applied sooner.
            if (::poll(fds, 1, static_cast<int>(params.poll_period_ms.count())) > 0) drain_wake();
            apply_requests();
        }
    }
};

// Defined here, where Thread is complete, as unique_ptr<Thread> needs it.
X11KeyWatch::X11KeyWatch() = default;
X11KeyWatch::~X11KeyWatch() = default;

std::optional<std::string> X11KeyWatch::start(const std::string& dictation_keysym, KeyChangeSink sink) {
    std::lock_guard lock(mutex_);
    // A second start is refused; an early return below discards t, whose connection closes with
    // it.
    if (thread_) return std::string("the keys are already being watched");
    auto t = std::make_unique<Thread>();
    t->display = x11::open_display();
    if (!t->display) return std::string("no X display");
    Display* d = t->display.get();
    const KeySym dictation = XStringToKeysym(dictation_keysym.c_str());
    if (dictation == NoSymbol) return "no key is named " + dictation_keysym;
    // Classified once from the map at start; keymap changes made later are not seen.
    for (int code = x11_first_keycode; code < x11_keycodes; ++code)
        t->classes[code] = classify_keysym(XkbKeycodeToKeysym(d, static_cast<KeyCode>(code), 0, 0), dictation);
    t->escape = XKeysymToKeycode(d, XK_Escape);
    // Shortcuts name Alt and Super; the server says which modifier bits carry them (and Num Lock).
    XModifierKeymap* map = XGetModifierMapping(d);
    t->alt_mask = x11_modifier_bit(map, d, {XK_Alt_L, XK_Alt_R, XK_Meta_L}, Mod1Mask);
    t->super_mask = x11_modifier_bit(map, d, {XK_Super_L, XK_Super_R}, Mod4Mask);
    t->num_lock_mask = x11_modifier_bit(map, d, {XK_Num_Lock}, Mod2Mask);
    if (map) XFreeModifiermap(map);
    // A held key then repeats as presses alone, so a shortcut held down fires once.
    XkbSetDetectableAutoRepeat(d, True, nullptr);

    // major and minor are the XInput2 version asked for; the server writes back the version it
    // has.
    int event = 0, error = 0, major = 2, minor = 0;
    // KELVO_KEYS_WITHOUT_XINPUT: poll even where XInput2 is there (servers whose XInput misbehaves; tests).
    const char* without_xinput = std::getenv("KELVO_KEYS_WITHOUT_XINPUT");
    // An unset or empty variable leaves XInput2 in use.
    const bool want_xinput = !without_xinput || !*without_xinput;
    if (want_xinput && XQueryExtension(d, "XInputExtension", &t->xi_opcode, &event, &error) &&
        XIQueryVersion(d, &major, &minor) == Success) {
        unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(mask, XI_RawKeyPress);
        XISetMask(mask, XI_RawKeyRelease);
        XISetMask(mask, XI_RawButtonPress);
        XISetMask(mask, XI_RawButtonRelease);
        XIEventMask events{XIAllMasterDevices, sizeof mask, mask};
        // Raw events are selected on the root window, so they arrive whichever window has focus.
        XISelectEvents(d, DefaultRootWindow(d), &events, 1);
    } else {
        // Reset because XQueryExtension may have written an opcode before the version check
        // failed.
        t->xi_opcode = -1;
    }
    XFlush(d);
    // poke and drain_wake rely on both ends being non-blocking.
    if (::pipe2(t->wake, O_CLOEXEC | O_NONBLOCK) != 0) return std::string("cannot make the key thread's wake-up pipe");
    t->sink = std::move(sink);
    Thread* raw = t.get();
    // raw stays valid because Thread owns worker and joins it in its destructor.
    t->worker = std::thread([raw] {
        if (raw->xi_opcode >= 0) raw->run_events();
        else raw->run_polling();
    });
    thread_ = std::move(t);
    return std::nullopt;
}

X11KeyWatch::Thread* X11KeyWatch::started() const {
    // thread_ is only ever set once, by start, so the returned pointer stays valid until this
    // object is destroyed.
    std::lock_guard lock(mutex_);
    return thread_.get();
}

std::optional<std::string> X11KeyWatch::grab_escape(bool on, std::function<void()> on_escape) {
    Thread* t = started();
    if (!t) return std::string("the keys are not being watched");
    // mutable lets the lambda move the handler into set_escape.
    return t->ask([t, on, handler = std::move(on_escape)]() mutable { return t->set_escape(on, std::move(handler)); });
}

std::optional<std::string> X11KeyWatch::grab_shortcut(int id, const Shortcut& shortcut, std::function<void()> on_press) {
    Thread* t = started();
    if (!t) return std::string("the keys are not being watched");
    // The shortcut is copied into the lambda, because the request may run after a timed-out
    // caller's reference is gone.
    return t->ask([t, id, shortcut, handler = std::move(on_press)]() mutable {
        return t->set_shortcut(id, shortcut, std::move(handler));
    });
}

std::optional<std::string> X11KeyWatch::release_shortcut(int id) {
    Thread* t = started();
    if (!t) return std::nullopt;  // nothing was grabbed
    return t->ask([t, id] { return t->drop_shortcut(id); });
}

std::string X11KeyWatch::reading_mode() const {
    std::lock_guard lock(mutex_);
    if (!thread_) return "";
    return thread_->xi_opcode >= 0 ? "XInput2 events" : "the polled key map";
}

}  // namespace kelvo::platform
