#pragma once
// The desktop windows (GTK + WebKitGTK) live in a module of their own, kelvo-flow-windows.so,
// loaded only when windows are shown. Its one entry point makes the shell from the options.
#include <memory>
#include <string>

#include "platform/linux/gtk_shell.h"
#include "platform/linux/gtk_tray.h"

namespace kelvo::platform {

inline constexpr const char* windows_module_file = "kelvo-flow-windows.so";
inline constexpr const char* windows_module_entry = "kelvo_windows_create";
inline constexpr const char* tray_module_entry = "kelvo_tray_create";
inline constexpr const char* windows_bar_panel_entry = "kelvo_windows_bar_panel";

// The entry point: null with `error` set when `build_id` is not the module's own or the
// windows cannot be made. Never throws.
using WindowsCreate = Shell*(const char* build_id, GtkShellOptions* options, std::string* error);
// The bar window's panel of a shell that entry made (null for any other shell).
using WindowsBarPanel = BarPanel*(Shell* shell);

// Loads the module and makes the windows; null with `error` set when the module is missing,
// broken, from another build, or there is no display.
std::unique_ptr<Shell> load_windows(GtkShellOptions options, std::string& error);
// The panel of a shell `load_windows` made; null when the module offers none.
BarPanel* windows_bar_panel(Shell& shell);

// The tray entry point: the tray item on the shell `load_windows` made. Null with `error` set when
// `build_id` is not the module's own. Never throws.
using TrayCreate = Tray*(const char* build_id, Shell* shell, GtkTrayOptions* options, std::string* error);

// The tray item of the windows module, on `shell` (which must outlive it). Never null: when the
// module cannot give one, a tray whose `show` answers why.
std::unique_ptr<Tray> load_tray(Shell& shell, GtkTrayOptions options);

}  // namespace kelvo::platform
