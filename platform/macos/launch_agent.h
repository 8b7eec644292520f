#pragma once
// Launch at login on macOS: a launch agent property list that opens the application bundle.
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::macos {

// HOME/Library/LaunchAgents/com.tessaro.kelvoflow.launch.plist
std::string launch_agent_path(std::string_view home);

// "&", "<" and ">" as entities.
std::string xml_escape(std::string_view text);

// The property list, line by line, each line ending in a line feed.
std::string launch_agent_plist(std::string_view app_path);

// The nearest directory around `executable` whose extension is "app", if any.
std::optional<std::string> enclosing_app_bundle(std::string_view executable);

// Writes (enabled) or removes the launch agent. Empty on success, else the error text.
std::optional<std::string> set_launch_agent(bool enabled, std::string_view home, std::string_view executable);

}  // namespace kelvo::macos
