#pragma once
// The sim's tray item: records the icon and the menu it was given, and lets tests choose an item.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/tray.h"

namespace kelvo::platform {

class SimTray final : public Tray {
public:
    std::optional<std::string> show(const TrayIcon& icon, const std::vector<TrayMenuItem>& menu,
                                    TrayHandlers handlers) override;

    // Chooses the item with this id, on the calling thread. False when there is no such item.
    bool click(const std::string& id);
    // The next show fails with this text (nothing: it succeeds).
    void fail_show(std::optional<std::string> error);
    // As a desktop that says only later that it has no tray: the shown item's `on_unshown`.
    void unshown(const std::string& error);

    struct Shown {
        TrayIcon icon;
        std::vector<TrayMenuItem> menu;
    };
    std::optional<Shown> shown() const;

private:
    mutable std::mutex mutex_;
    std::optional<Shown> shown_;
    TrayHandlers handlers_;
    std::optional<std::string> fail_;
};

}  // namespace kelvo::platform
