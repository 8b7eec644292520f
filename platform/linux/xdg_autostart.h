#pragma once
// Launch at login on a Linux desktop: an XDG autostart entry for the installed program.
#include <optional>
#include <string>
#include <string_view>

#include "platform/login_item.h"

namespace kelvo::platform {

// $XDG_CONFIG_HOME (when absolute) or HOME/.config, then "autostart/com.tessaro.kelvoflow.desktop".
std::string autostart_path(const char* xdg_config_home, std::string_view home);

// Installed programs live under /usr/, /opt/ or HOME/.local/; a build tree is not one.
bool installed_location(std::string_view executable, std::string_view home);

// The program as one argument of an Exec line: quoted when it holds reserved characters,
// with '"', '`', '$' and '\' escaped, '%' doubled, and the string-level escape of '\' applied.
// Empty when the path has control characters, which no desktop entry line can hold.
std::optional<std::string> exec_argument(std::string_view path);

// The whole entry, or empty when the path cannot be written into one.
std::optional<std::string> autostart_entry(std::string_view executable);

class XdgAutostart final : public LoginItem {
public:
    // `executable`: this program's absolute path; `entry_path`: where the entry goes.
    XdgAutostart(std::string executable, std::string home, std::string entry_path);
    std::optional<std::string> set_enabled(bool enabled) override;

private:
    std::string executable_, home_, entry_path_;
};

}  // namespace kelvo::platform
