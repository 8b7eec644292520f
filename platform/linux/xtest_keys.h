#pragma once
// The paste keystroke through XTest: Ctrl+V, or Ctrl+Shift+V for terminals,
// which do not paste on Ctrl+V.
#include <mutex>
#include <string_view>

#include "platform/clipboard.h"
#include "platform/linux/x11_support.h"

namespace kelvo::platform {

// Terminal emulators, by desktop-entry id or window class.
bool is_terminal(std::string_view bundle_id);

class XTestKeys final : public KeyPoster {
public:
    bool post_paste_key(bool down, const std::optional<FrontApp>& front) override;
    // XTest is on the display.
    bool available();

private:
    static bool post(Display* d, bool down, const std::optional<FrontApp>& front);
    x11::SharedConnection x_;
};

}  // namespace kelvo::platform
