/*
 * Builds and writes an XDG autostart desktop entry that starts the installed program at login.
 * autostart_path picks where the entry goes, and installed_location refuses a program run from
 * anywhere else. exec_argument escapes the executable path for the Exec line that autostart_entry
 * assembles. XdgAutostart::set_enabled combines these to write or remove the file.
 */
#include "platform/linux/xdg_autostart.h"

#include <filesystem>
#include <fstream>

namespace kelvo::platform {

namespace fs = std::filesystem;

std::string autostart_path(const char* xdg_config_home, std::string_view home) {
    // A relative or unset XDG_CONFIG_HOME is ignored, so with HOME "/home/u" the entry goes under
    // "/home/u/.config/autostart/".
    const std::string base = xdg_config_home && xdg_config_home[0] == '/' ? std::string(xdg_config_home)
                                                                          : std::string(home) + "/.config";
    return base + "/autostart/com.tessaro.kelvoflow.desktop";
}

bool installed_location(std::string_view executable, std::string_view home) {
    const auto under = [&](std::string_view dir) {
        // The directory itself does not count, because the path must be longer than it. An empty
        // dir is refused so that an empty HOME cannot make every path match.
        return !dir.empty() && executable.size() > dir.size() && executable.substr(0, dir.size()) == dir;
    };
    const std::string local = home.empty() ? std::string() : std::string(home) + "/.local/";
    return under("/usr/") || under("/opt/") || under(local);
}

std::optional<std::string> exec_argument(std::string_view path) {
    bool reserved = false;
    std::string quoted;
    for (char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return std::nullopt;
        // Any one reserved character quotes the whole argument, so a path containing a space comes
        // out wrapped in double quotes.
        if (std::string_view(" \t\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos) reserved = true;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        if (c == '%') quoted += '%';
    }
    std::string arg = reserved ? "\"" + quoted + "\"" : quoted;
    // The value is also a string: its backslashes are escaped once more.
    std::string out;
    // After both passes, one backslash in the path becomes four: it is escaped to two inside the
    // argument, then each of those is doubled again.
    for (char c : arg) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::optional<std::string> autostart_entry(std::string_view executable) {
    const auto exec = exec_argument(executable);
    if (!exec) return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kelvo Flow\n"
           "Exec=" + *exec + "\n"
           "X-GNOME-Autostart-enabled=true\n";
}

XdgAutostart::XdgAutostart(std::string executable, std::string home, std::string entry_path)
    : executable_(std::move(executable)), home_(std::move(home)), entry_path_(std::move(entry_path)) {}

std::optional<std::string> XdgAutostart::set_enabled(bool enabled) {
    const fs::path path = entry_path_;
    if (!enabled) {
        std::error_code ignored;
        // Removal errors, including a missing file, are ignored, so disabling always reports
        // success.
        fs::remove(path, ignored);
        return std::nullopt;
    }
    // An empty or non-installed path is refused before any directory or file is touched, and so is
    // a path that exec_argument rejects.
    if (executable_.empty() || !installed_location(executable_, home_)) return std::string(not_installed_error);
    const auto entry = autostart_entry(executable_);
    if (!entry) return std::string(not_installed_error);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return ec.message();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << *entry;
    file.close();
    // close flushes the stream, so its state after closing covers the open, the write and the
    // flush.
    if (!file) return "cannot write " + path.string();
    return std::nullopt;
}

}  // namespace kelvo::platform
