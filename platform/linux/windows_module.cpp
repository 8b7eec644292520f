// The entry points of kelvo-flow-windows.so: the windows, and the tray item beside them.
#include <exception>
#include <string_view>
#include <type_traits>

#include "platform/linux/module_build.h"
#include "platform/linux/windows_module.h"

// Checks the caller's build id before doing anything, so a module from another build makes
// nothing. Exceptions are caught here and turned into error text, so none crosses the C entry
// point.
extern "C" __attribute__((visibility("default"))) kelvo::platform::Shell* kelvo_windows_create(
    const char* build_id, kelvo::platform::GtkShellOptions* options, std::string* error) {
    using namespace kelvo::platform;
    // Ties this definition to the WindowsCreate type the loader casts to, so a mismatch fails to
    // compile.
    static_assert(std::is_same_v<decltype(kelvo_windows_create), WindowsCreate>);
    try {
        if (!build_id || std::string_view(build_id) != module_build_id) {
            *error = std::string(windows_module_file) + " is from another build";
            return nullptr;
        }
        // release hands ownership to the caller, which wraps the shell in a unique_ptr again.
        return GtkShell::create(std::move(*options), *error).release();
    } catch (const std::exception& e) {
        *error = e.what();
    } catch (...) {
        *error = "unknown exception";
    }
    return nullptr;
}

extern "C" __attribute__((visibility("default"))) kelvo::platform::Tray* kelvo_tray_create(
    const char* build_id, kelvo::platform::Shell* shell, kelvo::platform::GtkTrayOptions* options, std::string* error) {
    using namespace kelvo::platform;
    static_assert(std::is_same_v<decltype(kelvo_tray_create), TrayCreate>);
    try {
        if (!build_id || std::string_view(build_id) != module_build_id) {
            *error = std::string(windows_module_file) + " is from another build";
            return nullptr;
        }
        // The caller owns the new tray, and `shell` must outlive it.
        return new GtkTray(*shell, std::move(*options));
    } catch (const std::exception& e) {
        *error = e.what();
    } catch (...) {
        *error = "unknown exception";
    }
    return nullptr;
}

extern "C" __attribute__((visibility("default"))) kelvo::platform::BarPanel* kelvo_windows_bar_panel(
    kelvo::platform::Shell* shell) {
    using namespace kelvo::platform;
    static_assert(std::is_same_v<decltype(kelvo_windows_bar_panel), WindowsBarPanel>);
    // Only this module's entry makes shells, so every shell it is given is one of ours.
    auto* gtk = static_cast<GtkShell*>(shell);
    // A null shell gives a null panel.
    return gtk ? gtk->bar_panel() : nullptr;
}
