// Text from the engine, the recogniser and the page: white space is Unicode white space, so a
// no-break or ideographic space is as blank as an ASCII one.
#include <gtest/gtest.h>

#include "dictation/segments.h"
#include "dictation/session.h"
#include "dictation/utf8_text.h"
#include "dictation/whisper_engine.h"

namespace kelvo::dictation {
namespace {

const std::string nbsp = "\xC2\xA0";         // U+00A0
const std::string ideographic = "\xE3\x80\x80";  // U+3000
const std::string thin = "\xE2\x80\x89";         // U+2009
const std::string line_sep = "\xE2\x80\xA8";     // U+2028
const std::string next_line = "\xC2\x85";        // U+0085

TEST(Utf8Text, TrimRemovesUnicodeWhiteSpace) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {" \t hi \r\n", "hi"},
        {nbsp + "hi" + nbsp, "hi"},
        {ideographic + ideographic + "\xE6\x97\xA5\xE6\x9C\xAC" + ideographic, "\xE6\x97\xA5\xE6\x9C\xAC"},
        {thin + line_sep + "a b" + next_line, "a b"},
        {"a" + nbsp + "b", "a" + nbsp + "b"},  // inside: kept
        {nbsp + ideographic + " ", ""},
        {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},  // a zero-width space is not white space
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xC2", "\xC2"},  // a cut sequence is not white space either
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
}

TEST(Utf8Text, BlankChecksUseUnicodeWhiteSpace) {
    // A prompt of only no-break or ideographic spaces gives no initial prompt.
    EXPECT_EQ(initial_prompt_for("en", nbsp + ideographic), std::nullopt);
    EXPECT_EQ(initial_prompt_for("en", ideographic + "Kelvo"), ideographic + "Kelvo");  // untrimmed
    // Hints of only such spaces are dropped; the others are trimmed.
    EXPECT_EQ(clean_speech_hints({nbsp, ideographic + "Kelvo" + nbsp, thin + "\n" + thin}), "Kelvo");
    // Segments are trimmed of them, and a bracketed marker inside them is still dropped.
    EXPECT_EQ(join_segments({ideographic + "[BLANK_AUDIO]" + ideographic, nbsp + "hello" + nbsp, ideographic}),
              "hello");
}

}  // namespace
}  // namespace kelvo::dictation
