#pragma once
// Where the application keeps its own files (Voice Bar position, models, web storage).
#include <string>

namespace kelvo::data_dir {

// $XDG_DATA_HOME (when absolute) or HOME/.local/share, then "/com.tessaro.kelvoflow".
std::string linux_path(const char* xdg_data_home, const std::string& home);

// The directory for this process, created (mode 0700) when missing. Empty when no home is known.
std::string ensure();

// The user's home: $HOME, else the password database.
std::string home();

}  // namespace kelvo::data_dir
