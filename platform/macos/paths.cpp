/*
 * Builds the application data directory under the user's Library/Application Support, returning an
 * empty path when home is empty rather than a path relative to the working directory.
 */
#include "platform/macos/paths.h"

namespace kelvo::macos {

std::string app_data_dir(const std::string& home, std::string_view bundle_id) {
    if (home.empty()) return {};
    return home + "/Library/Application Support/" + std::string(bundle_id);
}

}  // namespace kelvo::macos
