/*
 * Reads the /proc/self/exe link; any read error gives an empty string, not an exception.
 */
#include "platform/linux/own_executable.h"

#include <filesystem>

namespace kelvo::platform {

std::string own_executable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

}  // namespace kelvo::platform
