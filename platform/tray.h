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

struct Tray {
    virtual ~Tray() = default;
    // Shows the icon with its menu; `on_item` runs with the item's id when one is chosen (on the
    // facility's own thread, which must not wait on a dictation lock). An error text when it
    // cannot be shown.
    virtual std::optional<std::string> show(const TrayIcon& icon, const std::vector<TrayMenuItem>& menu,
                                            std::function<void(const std::string& id)> on_item) = 0;
};

}  // namespace kelvo::platform
