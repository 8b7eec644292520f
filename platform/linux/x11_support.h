#pragma once
// Small helpers over Xlib for the desktop facilities: connections that close
// themselves, window properties, and an error handler that keeps a vanished
// window (BadWindow) from ending the process.
#include <X11/Xlib.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::platform::x11 {

struct DisplayCloser {
    void operator()(Display* d) const;
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// A new connection to $DISPLAY (null when there is none). Errors on it are ignored, not fatal.
DisplayPtr open_display();

// One connection kept open and shared by the calls of one facility, one call at a time
// (opening a connection per call costs more than the call itself).
class SharedConnection {
public:
    // Runs `use(display)` under the lock; `fallback` when there is no X server.
    template <class F, class R>
    R with(F&& use, R fallback) {
        std::lock_guard lock(mutex_);
        if (!display_) display_ = open_display();
        return display_ ? use(display_.get()) : fallback;
    }

private:
    std::mutex mutex_;
    DisplayPtr display_;
};

// The code of the last error on a connection opened here since the previous call (Success: none).
int take_last_error(Display* d);

Atom atom(Display* d, const char* name);

// The first `count` 32-bit items of a property (windows, cardinals).
std::vector<unsigned long> long_property(Display* d, Window w, Atom property, Atom type);
// A text property (UTF8_STRING or STRING).
std::optional<std::string> text_property(Display* d, Window w, const char* name);

struct WindowClass {
    std::string instance;  // WM_CLASS res_name
    std::string klass;     // WM_CLASS res_class
};
std::optional<WindowClass> window_class(Display* d, Window w);

Window active_window(Display* d);     // 0 when none
std::vector<Window> client_windows(Display* d);
// The client windows from the bottom of the stack to its top; empty when the window manager keeps no such list.
std::vector<Window> stacked_windows(Display* d);
long window_pid(Display* d, Window w);  // 0 when unknown

}  // namespace kelvo::platform::x11
