#pragma once
// The tray (menu-bar) item: an icon with a menu. A facility of its own, apart from the windows.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::platform {

struct TrayMenuItem {
    std::string id;     // empty: a separator
    std::string title;
};

struct TrayIcon {
    std::string id;
    std::string tooltip;
    int size = 0;                     // square, in pixels
    std::vector<std::uint8_t> alpha;  // size * size values, row by row; the colour is the system's
};

// Both run on the facility's own thread, which must not wait on a dictation lock.
struct TrayHandlers {
    std::function<void(const std::string& id)> on_item;  // an item was chosen
    // The item turned out not to be shown after all (a desktop answers later whether it has a
    // tray): why. At most once, after `show` answered.
    std::function<void(const std::string& error)> on_unshown;
};

struct Tray {
    virtual ~Tray() = default;
    // Shows the icon with its menu, in the menu's order. An error text when it cannot be shown.
    virtual std::optional<std::string> show(const TrayIcon& icon, const std::vector<TrayMenuItem>& menu,
                                            TrayHandlers handlers) = 0;
};

}  // namespace kelvo::platform
