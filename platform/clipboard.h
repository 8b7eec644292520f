#pragma once
// The general clipboard and the paste keystroke.
#include <optional>
#include <string>
#include <string_view>

#include "platform/front_apps.h"

namespace kelvo::platform {

struct CopyResult {
    std::string error;      // the copy could not be attempted or finished ("Failed to run pbcopy: …")
    bool succeeded = false; // the copy went through (pbcopy exited successfully)
};

struct Clipboard {
    virtual ~Clipboard() = default;
    virtual CopyResult copy(std::string_view text) = 0;
};

struct KeyPoster {
    virtual ~KeyPoster() = default;
    // Posts the key-down or key-up half of the paste keystroke, chosen for the front
    // application (Command-V; Ctrl+V, or Ctrl+Shift+V in a terminal). False when the event
    // could not be made.
    virtual bool post_paste_key(bool down, const std::optional<FrontApp>& front) = 0;
};

}  // namespace kelvo::platform
