/*
 * Posts the paste chord through the XTest extension over one shared X connection. post builds the
 * chord as Ctrl, then Shift when is_terminal recognizes the front application, then V. It presses
 * the keys in that order or releases them in reverse, so each call either presses or releases the
 * whole chord.
 */
#include "platform/linux/xtest_keys.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace kelvo::platform {

bool is_terminal(std::string_view bundle_id) {
    std::string id(bundle_id);
    // The id is lowercased first, so both the substring test and the list comparison ignore case;
    // for example "org.kde.Konsole" matches the list entry.
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
    if (id.find("terminal") != std::string::npos) return true;  // gnome-terminal, xfce4-terminal, org.gnome.Terminal...
    static constexpr std::array<std::string_view, 16> others{
        "org.kde.konsole", "konsole", "xterm",   "uxterm",      "urxvt",           "rxvt",
        "kitty",           "alacritty", "foot",  "tilix",       "com.gexperts.tilix", "terminator",
        "org.gnome.console", "kgx",   "wezterm", "org.wezfurlong.wezterm"};
    return std::find(others.begin(), others.end(), id) != others.end();
}

bool XTestKeys::available() {
    // Returns false when no X server can be reached as well as when the extension is absent.
    return x_.with(
        [](Display* d) {
            int event_base = 0, error_base = 0, major = 0, minor = 0;
            return XTestQueryExtension(d, &event_base, &error_base, &major, &minor) != 0;
        },
        false);
}

bool XTestKeys::post_paste_key(bool down, const std::optional<FrontApp>& front) {
    return x_.with([&](Display* d) { return post(d, down, front); }, false);
}

bool XTestKeys::post(Display* d, bool down, const std::optional<FrontApp>& front) {
    std::vector<KeySym> keys{XK_Control_L};
    if (front && is_terminal(front->bundle_id)) keys.push_back(XK_Shift_L);
    keys.push_back(XK_v);
    // Modifiers go down first and come up last.
    if (!down) std::reverse(keys.begin(), keys.end());
    std::vector<KeyCode> codes;
    for (KeySym sym : keys) {
        codes.push_back(XKeysymToKeycode(d, sym));
        // Every keycode is resolved before any event is sent, so a missing key never leaves a
        // modifier held down.
        if (codes.back() == 0) return false;  // this keyboard layout has no such key: press nothing
    }
    for (KeyCode code : codes) XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    // XSync pushes the fake events to the server before returning, rather than leaving them in
    // Xlib's output buffer.
    XSync(d, False);
    return true;
}

}  // namespace kelvo::platform
