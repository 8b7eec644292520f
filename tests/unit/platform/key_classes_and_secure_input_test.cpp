// Which X keys the dictation key's reader reports as what, and the macOS Secure Input owner's name.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "platform/linux/x11_key_classes.h"
#include "platform/macos/secure_input.h"

namespace kelvo::platform {
namespace {

TEST(X11KeyClasses, DictationKeyControlModifiersAndOtherKeys) {
    // Each row gives the key pressed, the configured dictation key, the expected class (nullopt
    // means the key is ignored) and a label for failures.
    const struct {
        KeySym key;
        KeySym dictation;
        std::optional<KeyInput> input;
        const char* what;
    } cases[] = {
        {XK_Control_R, XK_Control_R, KeyInput::dictation_key, "the dictation key"},
        {XK_Control_L, XK_Control_R, KeyInput::control, "the other Control is Control"},
        {XK_Control_R, XK_F13, KeyInput::control, "either Control when the key is not one"},
        {XK_Left, XK_Control_R, KeyInput::other_key, "an arrow"},
        {XK_F5, XK_Control_R, KeyInput::other_key, "a function key"},
        {XK_a, XK_Control_R, KeyInput::other_key, "a letter"},
        {XK_F13, XK_F13, KeyInput::dictation_key, "a function key as the dictation key"},
        {XK_Shift_L, XK_Control_R, std::nullopt, "Shift is held with keys"},
        {XK_Alt_R, XK_Control_R, std::nullopt, "Alt"},
        {XK_Super_L, XK_Control_R, std::nullopt, "Super"},
        {XK_ISO_Level3_Shift, XK_Control_R, std::nullopt, "AltGr"},
        {XK_Num_Lock, XK_Control_R, std::nullopt, "Num Lock"},
        {XK_Caps_Lock, XK_Control_R, std::nullopt, "Caps Lock"},
        {XK_Alt_R, XK_Alt_R, KeyInput::dictation_key, "a modifier chosen as the dictation key"},
        {NoSymbol, XK_Control_R, std::nullopt, "a key code without a symbol"},
    };
    // The dictation key wins over any other class: Alt_R chosen as the dictation key is reported
    // as the dictation key. With F13 configured, Control_R counts only as Control.
    for (const auto& c : cases) EXPECT_EQ(classify_keysym(c.key, c.dictation), c.input) << c.what;
}

TEST(SecureInputOwner, NamedFromPsOutput) {
    const struct {
        const char* output;
        const char* name;
    } cases[] = {
        {"/Applications/Safe.app/Contents/MacOS/Safe\n", "Safe"},
        {"  /Applications/Utilities/Keychain Access.app/Contents/MacOS/Keychain Access  ", "Keychain Access"},
        {"/Applications/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/x", "Outer"},
        {"/usr/sbin/loginwindow", "loginwindow"},
        {"loginwindow", "loginwindow"},
        {"", "pid 412"},
        {" \n", "pid 412"},
        {"/", "pid 412"},
    };
    // The name is taken after trimming surrounding whitespace. If the path has .app bundles, the
    // outermost bundle's name is used; otherwise the last path component. When nothing is left (an
    // empty string, only whitespace, or "/"), the name falls back to "pid" and the pid.
    for (const auto& c : cases) EXPECT_EQ(macos::secure_input_owner_name(c.output, 412), c.name) << c.output;
    const auto request = macos::secure_input_owner_request(412);
    EXPECT_EQ(request.program, "/bin/ps");
    // comm= asks ps for the command path alone, with an empty header, so the output is just the
    // path.
    EXPECT_EQ(request.args, (std::vector<std::string>{"-p", "412", "-o", "comm="}));
}

}  // namespace
}  // namespace kelvo::platform
