#include "platform/linux/module_build.h"
#include "platform/linux/module_loader.h"
#include "platform/linux/windows_module.h"

namespace kelvo::platform {

std::unique_ptr<Shell> load_windows(GtkShellOptions options, std::string& error) {
    const ModuleEntry entry = open_module(windows_module_file, windows_module_entry);
    if (!entry.symbol) {
        error = entry.error;
        return nullptr;
    }
    auto* create = reinterpret_cast<WindowsCreate*>(entry.symbol);
    return std::unique_ptr<Shell>(create(module_build_id, &options, &error));
}

BarPanel* windows_bar_panel(Shell& shell) {
    const ModuleEntry entry = open_module(windows_module_file, windows_bar_panel_entry);
    if (!entry.symbol) return nullptr;
    return reinterpret_cast<WindowsBarPanel*>(entry.symbol)(&shell);
}

}  // namespace kelvo::platform
