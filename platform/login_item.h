#pragma once
// Starting the application when the user logs in.
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::platform {

// The error when the program does not run from where an installed application lives.
inline constexpr std::string_view not_installed_error = "Kelvo Flow isn't running from an .app bundle";

struct LoginItem {
    virtual ~LoginItem() = default;
    // Writes (enabled) or removes the entry. Empty on success, else the error text.
    virtual std::optional<std::string> set_enabled(bool enabled) = 0;
};

}  // namespace kelvo::platform
