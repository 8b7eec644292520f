// Target cleaning, this application's identity, and the UTF-16 conversions.
#include <gtest/gtest.h>

#include "insertion/identity.h"
#include "platform/text/log_text.h"
#include "platform/text/utf16.h"

using namespace kelvo::text;

namespace kelvo::insertion {
namespace {

// clean_target trims spaces and removes quote and backslash characters anywhere, so a backslash
// inside "No\tes" and the quotes in 'Notes "2"' go. It then empties names that mean no target,
// ignoring case: Unknown, unknown.bundle, desktop and this application's own names. A string made
// only of quotes and a backslash ends up empty.
TEST(Identity, CleanTargetTrimsStripsQuotesAndDropsNamesThatMeanNoTarget) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"  Notes ", "Notes"},
        {"\"Notes\"", "Notes"},
        {"No\\tes", "Notes"},
        {"com.apple.Notes", "com.apple.Notes"},
        {"", ""},
        {"Unknown", ""},
        {"  \"unknown.bundle\" ", ""},
        {"DESKTOP", ""},
        {"Kelvo Flow", ""},
        {"kelvo-flow", ""},
        {"com.tessaro.kelvoflow", ""},
        {"\"\\\"", ""},
        {"Notes \"2\"", "Notes 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_target(c.in), c.out) << "[" << c.in << "]";
}

// A match is either the exact bundle id or the display name in any case, with a hyphen in place of
// the space. The trailing "2" breaks both the name match and the bundle-id match.
TEST(Identity, ThisApplicationByBundleIdOrDisplayNameInAnyCase) {
    EXPECT_TRUE(is_this_application("Whatever", "com.tessaro.kelvoflow"));
    EXPECT_TRUE(is_this_application("KELVO FLOW", "x"));
    EXPECT_TRUE(is_this_application("Kelvo-Flow", ""));
    EXPECT_FALSE(is_this_application("Kelvo Flow 2", "com.tessaro.kelvoflow2"));
    EXPECT_FALSE(is_this_application("Notes", "com.apple.Notes"));
}

TEST(Utf16, ConversionsReplaceWhatIsBrokenAndKeepEverythingElse) {
    const std::string mixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x91\x8B";  // a é € 👋
    EXPECT_EQ(utf8_to_utf16(mixed), u"a\u00e9\u20ac\U0001F44B");
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(mixed)), mixed);
    // Broken UTF-8: a stray continuation byte, a cut sequence, an encoded surrogate.
    EXPECT_EQ(utf8_to_utf16("x\x80y"), u"x\uFFFDy");
    EXPECT_EQ(utf8_to_utf16("x\xE2\x82"), u"x\uFFFD\uFFFD");
    EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
    // Lone surrogates from another application's value.
    const char16_t lone_high[] = {u'a', 0xD83D, u'b', 0};
    const char16_t lone_low[] = {0xDC4B, 0};
    // A lone surrogate, high or low, becomes the UTF-8 replacement bytes EF BF BD, and the
    // characters around it are kept.
    EXPECT_EQ(utf16_to_utf8(lone_high), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(utf16_to_utf8(lone_low), "\xEF\xBF\xBD");
}

TEST(Utf16, ScalarsAreCountedAndCutWholeCharactersAtATime) {
    // Scalars are counted, not bytes: h, é, l, l, o, a space and 👋 make 7.
    EXPECT_EQ(count_scalars("h\xC3\xA9llo \xF0\x9F\x91\x8B"), 7u);
    EXPECT_EQ(count_scalars(""), 0u);
    // first_scalars takes whole scalars, so two é are four bytes, and asking for more scalars than
    // exist returns the whole string.
    EXPECT_EQ(first_scalars("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(first_scalars("ab", 40), "ab");
}

TEST(LogText, ControlCharactersCannotForgeLinesAndLongNamesAreCut) {
    // Newlines, tabs and DEL each become "?", so a value cannot start a log line of its own.
    EXPECT_EQ(for_log("Notes\n[paste] sent"), "Notes?[paste] sent");
    EXPECT_EQ(for_log("a\tb\x7F"), "a?b?");
    // With a limit of 11, é is dropped whole rather than split, leaving the ten x characters
    // followed by an ellipsis.
    const std::string cut = for_log(std::string(10, 'x') + "\xC3\xA9" + std::string(300, 'y'), 11);
    EXPECT_EQ(cut, std::string(10, 'x') + "…");  // never half a character
}

}  // namespace
}  // namespace kelvo::insertion
