/*
 * Tells which application is in front and brings an application's window forward, reading EWMH
 * properties of the root and client windows through a shared connection. The application's name
 * and id come from a desktop-entry index, which is built on first use from the XDG data
 * directories and HOME. That index is matched against each window's GTK application id and
 * WM_CLASS. Windows of this process are given its own fixed identity instead. Activation picks a
 * matching window from the client list and asks the window manager to activate it with a
 * _NET_ACTIVE_WINDOW client message.
 */
#include "platform/linux/x11_front_apps.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/linux/x11_support.h"

namespace kelvo::platform {
namespace {

// This process's identity, whatever its windows' classes say.
constexpr const char* own_name = "Kelvo Flow";
constexpr const char* own_bundle_id = "com.tessaro.kelvoflow";

// The source of an activation request, as a pager would send it, so the window manager does not
// refuse it as focus stealing.
constexpr long activation_from_pager = 2;

std::string home_dir() {
    const char* home = std::getenv("HOME");
    // An unset HOME gives the empty string, which is passed to application_dirs as the home
    // directory.
    return home ? home : "";
}

}  // namespace

X11FrontApps::X11FrontApps(std::string own_main_title) : own_main_title_(std::move(own_main_title)) {}

const DesktopEntryIndex& X11FrontApps::entries() {
    // Loaded once under call_once, so concurrent first callers wait for one load, and later
    // changes to the XDG variables or HOME are not seen.
    std::call_once(entries_loaded_, [this] {
        entries_ = DesktopEntryIndex::load(
            application_dirs(std::getenv("XDG_DATA_HOME"), std::getenv("XDG_DATA_DIRS"), home_dir()));
    });
    return entries_;
}

FrontAppQuery X11FrontApps::front_app() {
    const FrontAppQuery none{std::nullopt, "No frontmost application"};
    return x_.with(
        [&](Display* d) -> FrontAppQuery {
            const Window w = x11::active_window(d);
            if (!w) return none;
            FrontApp app;
            app.window = w;
            // window_pid gives 0 when the window has no _NET_WM_PID; that never equals getpid, so
            // such windows go on to the desktop-entry lookup.
            app.pid = static_cast<int>(x11::window_pid(d, w));
            if (app.pid == ::getpid()) {
                app.name = own_name;
                app.bundle_id = own_bundle_id;
                return {app, {}};
            }
            // A window without WM_CLASS or a GTK id is still looked up, with empty strings in
            // their place.
            const auto cls = x11::window_class(d, w).value_or(x11::WindowClass{});
            const auto gtk_id = x11::text_property(d, w, "_GTK_APPLICATION_ID").value_or("");
            const auto id = entries().identify(gtk_id, cls.instance, cls.klass);
            app.name = id.name;
            app.bundle_id = id.bundle_id;
            return {app, {}};
        },
        none);
}

bool X11FrontApps::main_window_focused() {
    return x_.with(
        [&](Display* d) {
            const Window w = x11::active_window(d);
            if (!w || x11::window_pid(d, w) != ::getpid()) return false;
            auto title = x11::text_property(d, w, "_NET_WM_NAME");
            // A window with neither title is never taken for the main window.
            if (!title) title = x11::text_property(d, w, "WM_NAME");
            return title && *title == own_main_title_;
        },
        false);
}

bool X11FrontApps::activate(bool by_bundle, const std::string& target, WindowId window) {
    return x_.with(
        [&](Display* d) {
            // Bottom to top, so the last window of the application is its topmost one.
            auto windows = x11::stacked_windows(d);
            // _NET_CLIENT_LIST is in mapping order, not stacking order, so in this case the last
            // match need not be the topmost.
            if (windows.empty()) windows = x11::client_windows(d);
            // Ends as the topmost match unless the given window matches. Example: with stack [a1,
            // b, a2], target a and window a1, the loop stops at a1; if the window is no longer
            // listed, it ends at a2.
            Window chosen = 0;
            for (Window w : windows) {
                const auto cls = x11::window_class(d, w).value_or(x11::WindowClass{});
                const auto gtk_id = x11::text_property(d, w, "_GTK_APPLICATION_ID").value_or("");
                const auto id = entries().identify(gtk_id, cls.instance, cls.klass);
                if ((by_bundle ? id.bundle_id : id.name) != target) continue;
                chosen = w;
                if (w == window) break;  // the window the user was in, while it is still there
            }
            if (!chosen) return false;
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = chosen;
            e.xclient.message_type = x11::atom(d, "_NET_ACTIVE_WINDOW");
            e.xclient.format = 32;
            e.xclient.data.l[0] = activation_from_pager;
            e.xclient.data.l[1] = CurrentTime;
            // Sent to the root with the substructure masks, as EWMH asks, so the window manager
            // gets it; true only means the request went out, not that the window was raised.
            XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
            XFlush(d);
            return true;
        },
        false);
}

bool X11FrontApps::activate_by_bundle_id(const std::string& bundle_id, WindowId window) {
    // Both public forms share activate; the flag picks whether target is compared with the bundle
    // id or with the name.
    return activate(true, bundle_id, window);
}
bool X11FrontApps::activate_by_name(const std::string& name, WindowId window) { return activate(false, name, window); }

}  // namespace kelvo::platform
