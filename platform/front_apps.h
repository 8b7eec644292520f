#pragma once
// The application in front, and bringing an application to the front.
#include <cstdint>
#include <optional>
#include <string>

namespace kelvo::platform {

// A top-level window as the window system names it (X11: the client window); 0 for none.
using WindowId = std::uint64_t;

struct FrontApp {
    std::string name;       // display name
    std::string bundle_id;  // bundle identifier (Linux: desktop-entry id, else WM_CLASS)
    int pid = 0;            // 0 when unknown
    WindowId window = 0;    // its window in front; 0 when unknown
};

// The front application, or why it could not be read.
struct FrontAppQuery {
    std::optional<FrontApp> app;
    std::string error;  // set when `app` is empty
};

struct FrontApps {
    virtual ~FrontApps() = default;
    virtual FrontAppQuery front_app() = 0;
    // This application's main window has the keyboard focus.
    virtual bool main_window_focused() = 0;
    // Ask the system to bring the application forward: in `window` while that is still one of its
    // windows, else in its topmost window. False when the request could not be made.
    virtual bool activate_by_bundle_id(const std::string& bundle_id, WindowId window) = 0;
    virtual bool activate_by_name(const std::string& name, WindowId window) = 0;
};

}  // namespace kelvo::platform
