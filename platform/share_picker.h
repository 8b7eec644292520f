#pragma once
// The system share picker for a text.
#include <algorithm>
#include <optional>
#include <string>

namespace kelvo::platform {

struct ShareRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// The picker's anchor in view coordinates, from the page-relative rectangle of the
// button that asked: y turns over when the view's origin is at the bottom, and the
// rectangle is never smaller than 1 x 1 (a zero-size anchor cannot be shown against).
inline ShareRect anchor_in_view(const ShareRect& page, double view_height, bool view_flipped) {
    ShareRect r = page;
    r.width = std::max(page.width, 1.0);
    r.height = std::max(page.height, 1.0);
    if (!view_flipped) r.y = view_height - page.y - r.height;
    return r;
}

struct SharePicker {
    virtual ~SharePicker() = default;
    // Runs on the main thread. Empty on success, else the error text ("share failed: …").
    virtual std::optional<std::string> share(const std::string& window_label, const std::string& text,
                                             const ShareRect& page_rect) = 0;
};

}  // namespace kelvo::platform
