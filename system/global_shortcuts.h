#pragma once
// Global shortcuts a page registers ("Alt+Space"): the accelerator text read and checked, which
// window registered what, the grab through the key facility, and on a press the event
// `global-shortcut` {"shortcut": the text as registered, "state": "Pressed"} to that window only.
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_watch.h"

namespace kelvo::system {

// A shortcut read from an accelerator text, or why it cannot be one ("bad_request: …").
struct ParsedAccelerator {
    std::optional<platform::Shortcut> shortcut;
    std::string error;
};

// "Mod+Mod+Key": modifiers Control (or Ctrl), Alt, Shift, Super in any order and case, spaces
// around the parts allowed; keys Space, A-Z, 0-9, F1-F24. A key other than a function key
// needs Control, Alt or Super, so typing is never taken.
ParsedAccelerator parse_accelerator(std::string_view text);

// The shortcut written the one way: "Control+Alt+Shift+Super+Key", in that order.
std::string accelerator_text(const platform::Shortcut& shortcut);

// Registers the shortcut for the window `window`: nothing when it is held (registering it again
// from the same window is fine), else the error text to answer.
std::optional<std::string> register_shortcut(const std::string& window, std::string_view text);

// Lets go of every shortcut `window` registered, and only those. The first error, if any.
std::optional<std::string> unregister_all_shortcuts(const std::string& window);

// The bridge operations `shortcut_register {shortcut}` and `shortcut_unregister_all`.
void install_shortcut_ops();

// Tests only: forgets every registration without touching the key facility.
void forget_shortcuts_for_tests();

}  // namespace kelvo::system
