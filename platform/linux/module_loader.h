#pragma once
// Parts of this program built as shared objects beside it and loaded only when needed (the
// windows, the desktop facilities), so a process that never shows a window or reaches the
// desktop never maps GTK, X11 or PulseAudio. A module is looked for only next to the program
// (its own folder, then ../lib/kelvo-flow/ of an installed tree), never through the current
// directory or the library search path.
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::platform {

// Where `file_name` may be, in the order tried, for the program at `executable`.
std::vector<std::string> module_candidates(std::string_view executable, std::string_view file_name);

struct ModuleEntry {
    void* symbol = nullptr;  // the module's entry point; null on failure
    std::string error;       // why there is none ("kelvo-flow-windows.so: not found next to the program")
};

// Loads the first candidate that exists and finds `entry_name` in it. The module stays loaded
// for the life of the process (objects it made may outlive every caller).
ModuleEntry open_module(std::string_view file_name, const char* entry_name);

}  // namespace kelvo::platform
