#pragma once
// No share picker on this desktop: the text is copied instead, and the page is told.
#include "platform/clipboard.h"
#include "platform/share_picker.h"

namespace kelvo::platform {

inline constexpr std::string_view no_share_picker = "share failed: no share picker on this desktop";

class LinuxShare final : public SharePicker {
public:
    explicit LinuxShare(Clipboard& clipboard) : clipboard_(clipboard) {}
    std::optional<std::string> share(const std::string&, const std::string& text, const ShareRect&) override {
        clipboard_.copy(text);
        return std::string(no_share_picker);
    }

private:
    Clipboard& clipboard_;
};

}  // namespace kelvo::platform
