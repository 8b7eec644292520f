#pragma once
// The key the user holds to dictate. Mac keyboards have a readable fn key; Linux keyboards
// do not, so there it is a setting: an X keysym name in KELVO_DICTATION_KEY, Right Ctrl
// when unset or unusable.
#include <string>
#include <string_view>

namespace kelvo::system {

struct DictationKey {
    std::string keysym;  // X keysym name ("Control_R"); "fn" on macOS
    std::string label;   // as a user reads it ("Right Ctrl")
};

inline constexpr std::string_view default_dictation_keysym = "Control_R";

// A keysym name as X spells them: 1 to 64 ASCII letters, digits and "_", nothing else.
bool plausible_keysym_name(std::string_view name);

// The label a user reads for a keysym name ("Control_R" -> "Right Ctrl", "F13" -> "F13").
std::string dictation_key_label(std::string_view keysym);

// Reads the setting from `value` (the environment variable's text, or null when unset).
// An unusable value falls back to the default with a log line.
DictationKey dictation_key_from_setting(const char* value);

// The key of this process: the setting read once from the environment.
const DictationKey& dictation_key();

// "linux" or "macos": the system whose wording the page uses.
std::string_view platform_os();

}  // namespace kelvo::system
