#pragma once
// Pasting text into another application as a user would: clipboard first, the
// target brought back to the front, then the paste keystroke.
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/desktop.h"

namespace kelvo::insertion {

struct PasteAnswer {
    bool sent = false;  // the keystroke was posted (false: this application was in front)
    std::string error;  // the command's error text, when not empty
};

inline constexpr std::string_view accessibility_denied = "ACCESSIBILITY_DENIED";

// Needs apps, clipboard, keys and permissions of `desktop`.
PasteAnswer paste_text(const platform::Desktop& desktop, platform::Clock& clock, const std::string& text,
                       std::string_view target_app, std::string_view target_bundle_id);

}  // namespace kelvo::insertion
