#pragma once
// The other system programs the macOS build runs: pbcopy, open, afplay, and the
// settings-activation tool. Each request is an argument vector, never a shell line.
#include <string>
#include <string_view>

#include "platform/clipboard.h"
#include "platform/process_runner.h"
#include "platform/sound_player.h"

namespace kelvo::macos {

// pbcopy with the text on its standard input.
platform::ProcessRequest pbcopy_request(std::string_view text);
// "Failed to run pbcopy: …" when it could not start; otherwise whether it exited successfully.
platform::CopyResult pbcopy_result(const platform::ProcessResult& result);
platform::CopyResult copy_with_pbcopy(platform::ProcessRunner& runner, std::string_view text);

// "open" "-b" BUNDLE / "open" "-a" NAME, waited for.
platform::ProcessRequest open_bundle_request(const std::string& bundle_id);
platform::ProcessRequest open_app_request(const std::string& name);

inline constexpr std::string_view accessibility_address =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
inline constexpr std::string_view sound_input_address =
    "x-apple.systempreferences:com.apple.Sound-Settings.extension?input";
inline constexpr std::string_view keyboard_address = "x-apple.systempreferences:com.apple.Keyboard-Settings.extension";
// "x-apple.systempreferences:com.apple.preference.security?Privacy_{pane}"
std::string privacy_address(std::string_view pane);
// "open" ADDRESS, started and not waited for.
platform::ProcessRequest open_address_request(std::string_view address);

// "/System/Library/Sounds/Tink.aiff" for the start, "Pop" for the stop.
std::string sound_path(platform::DictationSound sound);
// "afplay" "-v" "0.35" PATH, started and not waited for.
platform::ProcessRequest afplay_request(platform::DictationSound sound);

}  // namespace kelvo::macos
