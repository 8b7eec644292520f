/*
 * Works out and creates the per-user data directory: home comes from HOME or the password
 * database, the platform picks the macOS or XDG layout, and ensure creates the path. An empty
 * string means no usable directory.
 */
#include "app/data_dir.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

#include "app/config.h"
#include "platform/macos/paths.h"

namespace kelvo::data_dir {

std::string linux_path(const char* xdg_data_home, const std::string& home) {
    std::string base;
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require.
    if (xdg_data_home && xdg_data_home[0] == '/') base = xdg_data_home;
    else if (!home.empty()) base = home + "/.local/share";
    else return {};
    return base + "/" + std::string(config::bundle_id);
}

std::string home() {
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

std::string ensure() {
#ifdef __APPLE__
    std::string dir = macos::app_data_dir(home(), config::bundle_id);
#else
    std::string dir = linux_path(std::getenv("XDG_DATA_HOME"), home());
#endif
    if (dir.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return {};
    // owner_all is mode 0700; an error from this step is not checked and the path is still
    // returned.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    return dir;
}

}  // namespace kelvo::data_dir
