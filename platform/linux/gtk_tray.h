#pragma once
// The tray item on Linux: an AppIndicator (StatusNotifierItem, its menu exported over D-Bus),
// built in the windows module since it needs GTK. Every GTK call runs on the shell's main thread;
// `show` only posts the work there and never waits for it.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "platform/tray.h"

namespace kelvo::platform {

struct GtkTrayOptions {
    std::string icon_folder;                            // private folder the icon's PNG is written to
    std::function<void(const std::string& line)> log;  // diagnostics, one line each
};

// Said when the desktop has neither a StatusNotifier host nor an XEmbed tray.
inline constexpr const char* no_tray_text = "no tray on this desktop";

class GtkTray final : public Tray {
public:
    // `shell` must be the GTK shell and outlive the tray.
    GtkTray(Shell& shell, GtkTrayOptions options);
    ~GtkTray() override;
    GtkTray(const GtkTray&) = delete;
    GtkTray& operator=(const GtkTray&) = delete;

    // Writes the icon (errors answered at once), then makes the item on the main thread and asks
    // the session bus whether a tray will show it; `on_unshown` hears when none will.
    std::optional<std::string> show(const TrayIcon& icon, const std::vector<TrayMenuItem>& menu,
                                    TrayHandlers handlers) override;

    struct State;

private:
    Shell& shell_;
    GtkTrayOptions options_;
    std::mutex mutex_;
    std::shared_ptr<State> state_;  // set by the one show that succeeded
};

}  // namespace kelvo::platform
