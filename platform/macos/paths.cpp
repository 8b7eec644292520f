#include "platform/macos/paths.h"

#include "app/config.h"

namespace kelvo::macos {

std::string app_data_dir(const std::string& home) {
    if (home.empty()) return {};
    return home + "/Library/Application Support/" + std::string(config::bundle_id);
}

}  // namespace kelvo::macos
