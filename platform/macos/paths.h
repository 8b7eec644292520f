#pragma once
// Paths the application uses on macOS, built from the user's home.
#include <string>

namespace kelvo::macos {

// HOME/Library/Application Support/com.tessaro.kelvoflow
std::string app_data_dir(const std::string& home);

}  // namespace kelvo::macos
