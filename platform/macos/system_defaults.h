#pragma once
// System settings read and written through "defaults" and "plutil": the fn key's own
// function, and whether the system's dictation is on with its shortcut on fn.
#include <string_view>
#include <vector>

#include "platform/process_runner.h"

namespace kelvo::macos {

inline constexpr std::string_view activate_settings_path =
    "/System/Library/PrivateFrameworks/SystemAdministration.framework/Resources/activateSettings";
// The fn modifier flag in a shortcut's parameters.
inline constexpr long long fn_modifier_flag = 0x800000;

// "defaults write com.apple.HIToolbox AppleFnUsageType -int 0", then "activateSettings -u".
std::vector<platform::ProcessRequest> fn_key_fix_requests();
void free_fn_key(platform::ProcessRunner& runner);  // failures are ignored

platform::ProcessRequest dictation_enabled_request();  // defaults read com.apple.assistant.support "Dictation Enabled"
platform::ProcessRequest symbolic_hotkeys_export_request();  // defaults export com.apple.symbolichotkeys -
// plutil -extract AppleSymbolicHotKeys.164 json -o - -, reading the export on its standard input.
platform::ProcessRequest hotkey_164_request(std::string exported);

// The trimmed output is exactly "1".
bool dictation_enabled(std::string_view defaults_output);
// Entry 164 as JSON: "enabled" is true and the first of "value"."parameters" is the fn flag.
bool hotkey_164_is_fn(std::string_view plutil_output);

// True only when every program runs successfully and both checks hold.
bool dictation_on_fn(platform::ProcessRunner& runner);

}  // namespace kelvo::macos
