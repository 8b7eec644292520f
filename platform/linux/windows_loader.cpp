/*
 * Finds the windows module's entry points by name and calls them with this build's id. A missing
 * module or entry becomes an error text for the shell, a MissingTray for the tray, and null for
 * the bar panel.
 */
#include "platform/linux/module_build.h"
#include "platform/linux/module_loader.h"
#include "platform/linux/windows_module.h"

namespace kelvo::platform {
namespace {

// Stands in for the tray item when the module could not give one: says why at the first show.
class MissingTray final : public Tray {
public:
    explicit MissingTray(std::string why) : why_(std::move(why)) {}
    // Every show returns the saved reason, so the caller meets the load failure as an ordinary
    // show error.
    std::optional<std::string> show(const TrayIcon&, const std::vector<TrayMenuItem>&, TrayHandlers) override {
        return why_;
    }

private:
    std::string why_;
};

}  // namespace

std::unique_ptr<Shell> load_windows(GtkShellOptions options, std::string& error) {
    const ModuleEntry entry = open_module(windows_module_file, windows_module_entry);
    if (!entry.symbol) {
        error = entry.error;
        return nullptr;
    }
    auto* create = reinterpret_cast<WindowsCreate*>(entry.symbol);
    // The unique_ptr takes ownership of the shell the module made. A null result passes through,
    // with `error` filled in by the module.
    return std::unique_ptr<Shell>(create(module_build_id, &options, &error));
}

std::unique_ptr<Tray> load_tray(Shell& shell, GtkTrayOptions options) {
    const ModuleEntry entry = open_module(windows_module_file, tray_module_entry);
    if (!entry.symbol) return std::make_unique<MissingTray>(entry.error);
    auto* create = reinterpret_cast<TrayCreate*>(entry.symbol);
    std::string error;
    if (Tray* tray = create(module_build_id, &shell, &options, &error)) return std::unique_ptr<Tray>(tray);
    // A module that refused to make the tray also yields a MissingTray, carrying the module's own
    // error.
    return std::make_unique<MissingTray>(error);
}

BarPanel* windows_bar_panel(Shell& shell) {
    const ModuleEntry entry = open_module(windows_module_file, windows_bar_panel_entry);
    if (!entry.symbol) return nullptr;
    return reinterpret_cast<WindowsBarPanel*>(entry.symbol)(&shell);
}

}  // namespace kelvo::platform
