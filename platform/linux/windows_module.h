#pragma once
// The desktop windows (GTK + WebKitGTK) live in a module of their own, kelvo-flow-windows.so,
// loaded only when windows are shown. Its one entry point makes the shell from the options.
#include <memory>
#include <string>

#include "platform/linux/gtk_shell.h"

namespace kelvo::platform {

inline constexpr const char* windows_module_file = "kelvo-flow-windows.so";
inline constexpr const char* windows_module_entry = "kelvo_windows_create";

// The entry point: null with `error` set when `build_id` is not the module's own or the
// windows cannot be made. Never throws.
using WindowsCreate = Shell*(const char* build_id, GtkShellOptions* options, std::string* error);

// Loads the module and makes the windows; null with `error` set when the module is missing,
// broken, from another build, or there is no display.
std::unique_ptr<Shell> load_windows(GtkShellOptions options, std::string& error);

}  // namespace kelvo::platform
