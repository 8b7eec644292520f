#pragma once
// Paths the application uses on macOS, built from the user's home.
#include <string>
#include <string_view>

namespace kelvo::macos {

// HOME/Library/Application Support/{bundle_id}
std::string app_data_dir(const std::string& home, std::string_view bundle_id);

}  // namespace kelvo::macos
