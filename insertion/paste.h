#pragma once
// Pasting text into another application as a user would: clipboard first, the
// target brought back to the front, then the paste keystroke.
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/desktop.h"

namespace kelvo::insertion {

struct PasteAnswer {
    bool sent = false;  // the keystroke was posted (false: this application was in front, or it could not be)
    std::string error;  // the command's error text, when not empty
};

inline constexpr std::string_view accessibility_denied = "ACCESSIBILITY_DENIED";

// The waits of a paste: each is time the other applications need, not work of ours.
struct PasteParameters {
    int clipboard_settle_ms;    // lets the clipboard owner settle before the target reads it
    int reactivation_poll_ms;   // between two looks at the front application while the target comes back
    int reactivation_polls;     // looks before the paste goes to whatever is in front
    int key_hold_ms;            // after each half of the keystroke
};
PasteParameters default_paste_parameters();

// Needs apps, clipboard, keys and permissions of `desktop`.
PasteAnswer paste_text(const platform::Desktop& desktop, platform::Clock& clock, const std::string& text,
                       std::string_view target_app, std::string_view target_bundle_id,
                       const PasteParameters& parameters = default_paste_parameters());

}  // namespace kelvo::insertion
