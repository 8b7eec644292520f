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

// The entry point: null with `error` set when `build_id` is not the module's own or the
// windows cannot be made. Never throws.
using WindowsCreate = Shell*(const char* build_id, GtkShellOptions* options, std::string* error);

// Loads the module and makes the windows; null with `error` set when the module is missing,
// broken, from another build, or there is no display.
std::unique_ptr<Shell> load_windows(GtkShellOptions options, std::string& error);

// The tray entry point: the tray item on the shell `load_windows` made. Null with `error` set when
// `build_id` is not the module's own. Never throws.
using TrayCreate = Tray*(const char* build_id, Shell* shell, GtkTrayOptions* options, std::string* error);

// The tray item of the windows module, on `shell` (which must outlive it). Never null: when the
// module cannot give one, a tray whose `show` answers why.
std::unique_ptr<Tray> load_tray(Shell& shell, GtkTrayOptions options);

}  // namespace kelvo::platform
