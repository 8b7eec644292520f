#pragma once
// The macOS build opens this application's notification settings with the system `open` tool.
#include <string_view>

#include "platform/process_runner.h"

namespace kelvo::macos {

inline constexpr std::string_view notification_settings_address =
    "x-apple.systempreferences:com.apple.preference.notifications?id=com.tessaro.kelvoflow";
// "open" ADDRESS, started and not waited for.
platform::ProcessRequest notification_settings_request();

}  // namespace kelvo::macos
