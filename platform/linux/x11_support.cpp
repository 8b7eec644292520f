#include "platform/linux/x11_support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <map>
#include <mutex>
#include <set>

namespace kelvo::platform::x11 {
namespace {

// Connections opened here: their errors are dropped; everyone else's go to the previous handler
// (the GTK shell's), which keeps its own error traps working.
// Recursive: closing a connection flushes it, and an error then re-enters on_error.
std::recursive_mutex ours_mutex;
std::set<Display*>* ours = new std::set<Display*>();
std::map<Display*, int>* last_errors = new std::map<Display*, int>();  // under ours_mutex
XErrorHandler previous_handler = nullptr;

// How much of a property is read, in 32-bit units: more than any property read here holds.
constexpr long property_read_units = 1 << 16;

int on_error(Display* d, XErrorEvent* e) {
    {
        std::lock_guard lock(ours_mutex);
        if (ours->count(d)) {
            (*last_errors)[d] = e->error_code;
            return 0;
        }
    }
    return previous_handler ? previous_handler(d, e) : 0;
}

void install_handler_once() {
    static std::once_flag once;
    std::call_once(once, [] { previous_handler = XSetErrorHandler(on_error); });
}

}  // namespace

// Opening and closing hold the lock, so a closed connection's address, reused by the next
// one, is never counted as another's.
void DisplayCloser::operator()(Display* d) const {
    if (!d) return;
    std::lock_guard lock(ours_mutex);
    XCloseDisplay(d);
    ours->erase(d);
    last_errors->erase(d);
}

DisplayPtr open_display() {
    install_handler_once();
    std::lock_guard lock(ours_mutex);
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    ours->insert(d);
    return DisplayPtr(d);
}

int take_last_error(Display* d) {
    std::lock_guard lock(ours_mutex);
    auto it = last_errors->find(d);
    if (it == last_errors->end()) return Success;
    const int code = it->second;
    last_errors->erase(it);
    return code;
}

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

std::vector<unsigned long> long_property(Display* d, Window w, Atom property, Atom type) {
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, w, property, 0, property_read_units, False, type, &actual_type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && actual_type == type) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);  // Xlib gives 32-bit items as longs
        out.assign(items, items + count);
    }
    if (data) XFree(data);
    return out;
}

std::optional<std::string> text_property(Display* d, Window w, const char* name) {
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> out;
    if (XGetWindowProperty(d, w, atom(d, name), 0, property_read_units, False, AnyPropertyType, &actual_type, &format,
                           &count, &after, &data) == Success &&
        data && format == 8)
        out = std::string(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return out;
}

std::optional<WindowClass> window_class(Display* d, Window w) {
    XClassHint hint{};
    if (!XGetClassHint(d, w, &hint)) return std::nullopt;
    WindowClass c{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return c;
}

Window active_window(Display* d) {
    auto v = long_property(d, DefaultRootWindow(d), atom(d, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
    return v.empty() ? 0 : static_cast<Window>(v[0]);
}

std::vector<Window> client_windows(Display* d) {
    auto v = long_property(d, DefaultRootWindow(d), atom(d, "_NET_CLIENT_LIST"), XA_WINDOW);
    return {v.begin(), v.end()};
}

std::vector<Window> stacked_windows(Display* d) {
    auto v = long_property(d, DefaultRootWindow(d), atom(d, "_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
    return {v.begin(), v.end()};
}

long window_pid(Display* d, Window w) {
    auto v = long_property(d, w, atom(d, "_NET_WM_PID"), XA_CARDINAL);
    return v.empty() ? 0 : static_cast<long>(v[0]);
}

}  // namespace kelvo::platform::x11
