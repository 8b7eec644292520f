#pragma once
// The front application on macOS, through the system's "lsappinfo" program.
#include <optional>
#include <string>
#include <string_view>

#include "platform/front_apps.h"
#include "platform/process_runner.h"

namespace kelvo::macos {

inline constexpr std::string_view lsappinfo_path = "/usr/bin/lsappinfo";

platform::ProcessRequest lsappinfo_front_request();
// "info" "-only" "bundleid" "-only" "name" SERIAL
platform::ProcessRequest lsappinfo_name_request(const std::string& serial);
// "info" "-only" "pid" "-only" "bundleid" SERIAL
platform::ProcessRequest lsappinfo_pid_request(const std::string& serial);

// The value of `key` in lsappinfo's output: the first line that begins with the quoted key and
// "=", trimmed, without surrounding double quotes. Empty or "[ NULL ]" counts as missing.
std::optional<std::string> lsappinfo_value(std::string_view output, std::string_view key);

// A signed 32-bit decimal number, with an optional leading sign and nothing else.
std::optional<int> parse_pid(std::string_view text);

// Display name and bundle identifier of the front application ("Unknown" / "unknown.bundle"
// for what is missing), or "Failed to run lsappinfo: …" / "No frontmost application".
platform::FrontAppQuery front_app(platform::ProcessRunner& runner);
// Process id and bundle identifier of the front application (pid 0 when it cannot be parsed).
platform::FrontAppQuery front_app_pid(platform::ProcessRunner& runner);

}  // namespace kelvo::macos
