/*
 * A test double for the tray: show stores the icon, menu and handlers under one mutex, and click
 * and unshown read them later to call the stored handlers. Each handler is copied out under the
 * lock and called after the lock is released, so a handler may call back into this tray without
 * deadlocking.
 */
#include "platform/sim/sim_tray.h"

namespace kelvo::platform {

std::optional<std::string> SimTray::show(const TrayIcon& icon, const std::vector<TrayMenuItem>& menu,
                                         TrayHandlers handlers) {
    std::lock_guard lock(mutex_);
    // The failure stays set for every later show until fail_show is given nothing, and the earlier
    // shown item and handlers are kept.
    if (fail_) return fail_;
    shown_ = Shown{icon, menu};
    handlers_ = std::move(handlers);
    return std::nullopt;
}

bool SimTray::click(const std::string& id) {
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard lock(mutex_);
        // Separators carry an empty id, so an empty id is never a choosable item.
        if (!shown_ || id.empty()) return false;
        bool found = false;
        for (const auto& item : shown_->menu) found = found || item.id == id;
        if (!found) return false;
        handler = handlers_.on_item;
    }
    if (handler) handler(id);
    return true;
}

void SimTray::unshown(const std::string& error) {
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard lock(mutex_);
        if (!shown_) return;
        handler = handlers_.on_unshown;
    }
    if (handler) handler(error);
}

void SimTray::fail_show(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    fail_ = std::move(error);
}

std::optional<SimTray::Shown> SimTray::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

}  // namespace kelvo::platform
