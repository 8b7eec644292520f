#pragma once
// The front application from X11: _NET_ACTIVE_WINDOW, its WM_CLASS, GTK application
// id and _NET_WM_PID; activation through a _NET_ACTIVE_WINDOW request to the window manager.
#include <mutex>
#include <optional>
#include <string>

#include "platform/front_apps.h"
#include "platform/linux/desktop_entries.h"
#include "platform/linux/x11_support.h"

namespace kelvo::platform {

class X11FrontApps final : public FrontApps {
public:
    // `own_main_title`: the title of this process's main window.
    explicit X11FrontApps(std::string own_main_title);

    FrontAppQuery front_app() override;
    bool main_window_focused() override;
    bool activate_by_bundle_id(const std::string& bundle_id, WindowId window) override;
    bool activate_by_name(const std::string& name, WindowId window) override;

private:
    const DesktopEntryIndex& entries();
    bool activate(bool by_bundle, const std::string& target, WindowId window);

    x11::SharedConnection x_;
    std::string own_main_title_;
    std::once_flag entries_loaded_;
    DesktopEntryIndex entries_;
};

}  // namespace kelvo::platform
