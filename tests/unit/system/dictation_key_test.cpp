// The dictation key setting and the label the page shows for it.
#include <gtest/gtest.h>

#include "system/dictation_key.h"

namespace kelvo::system {
namespace {

// An unset or empty setting gives Right Ctrl. A plausible keysym name is used as given, with a
// readable label. Names with a space, a semicolon or non-ASCII bytes fall back to Control_R.
TEST(DictationKey, TheSettingNamesTheKeyAndAnUnusableOneFallsBackToRightCtrl) {
    const struct {
        const char* setting;
        const char* keysym;
        const char* label;
    } cases[] = {
        {nullptr, "Control_R", "Right Ctrl"},
        {"", "Control_R", "Right Ctrl"},
        {"Alt_R", "Alt_R", "Right Alt"},
        {"ISO_Level3_Shift", "ISO_Level3_Shift", "AltGr"},
        {"F13", "F13", "F13"},
        {"XF86_Launch1", "XF86_Launch1", "XF86 Launch1"},
        {"Control_R; rm -rf /", "Control_R", "Right Ctrl"},
        {"Alt R", "Control_R", "Right Ctrl"},
        {"\xc3\xa9", "Control_R", "Right Ctrl"},
    };
    for (const auto& c : cases) {
        const DictationKey key = dictation_key_from_setting(c.setting);
        EXPECT_EQ(key.keysym, c.keysym) << (c.setting ? c.setting : "(unset)");
        EXPECT_EQ(key.label, c.label) << (c.setting ? c.setting : "(unset)");
    }
    // A 65-character name is refused even though every character is a letter.
    EXPECT_FALSE(plausible_keysym_name(std::string(65, 'a')));
}

}  // namespace
}  // namespace kelvo::system
