// Text from outside made safe for one log line.
#include <string>

#include <gtest/gtest.h>

#include "platform/text/log_text.h"

namespace kelvo::text {
namespace {

TEST(LogText, EveryControlCharacterIsReplacedAndEverythingElseKept) {
    const std::pair<std::string, std::string> cases[] = {
        {"Notes", "Notes"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x91\x8B", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x91\x8B"},
        {std::string("nul\0byte", 8), "nul?byte"},
        {"a\nb\rc\td\x1b[31me\x7F", "a?b?c?d?[31me?"},
        {"next\xC2\x85line csi\xC2\x9B" "2J", "next?line csi?2J"},                 // C1 controls
        {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "a?b?c"},                            // line and paragraph separators
        {"x\xE2\x80\xAE" "cba\xE2\x81\xA6" "y\xE2\x80\x8F", "x?cba?y?"},           // bidirectional controls
        {"raw\x9B" "2J \xC3 \xED\xA0\x80", "raw?2J ? ???"},                        // bytes that are not UTF-8
        {"\xC2\xA0non-breaking \xC2\xA9", "\xC2\xA0non-breaking \xC2\xA9"},        // C1's neighbours stay
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(for_log(in), out) << in;
}

// Error texts from the network read better with their line breaks as spaces; a control
// character given as the replacement would forge the very lines it replaces.
TEST(LogText, TheReplacementCanBeASpaceButNeverAControlCharacter) {
    const struct {
        std::string in;
        char replacement;
        std::string out;
    } cases[] = {
        {"bad\ngateway\xC2\x85next\xE2\x80\xA8" "end", ' ', "bad gateway next end"},
        {"raw\xC3 \x9B", ' ', "raw   "},
        {"a\nb", '\n', "a?b"},
        {"a\nb", '\x7F', "a?b"},
        {"a\nb", '\x85', "a?b"},  // half of a C1 control
    };
    for (const auto& c : cases) EXPECT_EQ(for_log(c.in, 200, c.replacement), c.out) << c.in;
}

TEST(LogText, LongTextIsCutOnACharacterBoundaryAndMarked) {
    EXPECT_EQ(for_log(std::string(200, 'x')), std::string(200, 'x'));
    EXPECT_EQ(for_log(std::string(201, 'x')), std::string(200, 'x') + "\xE2\x80\xA6");
    EXPECT_EQ(for_log(std::string(10, 'x') + "\xC3\xA9" + std::string(300, 'y'), 11),
              std::string(10, 'x') + "\xE2\x80\xA6");  // never half a character
    EXPECT_EQ(for_log("\n\n\n\n", 3), "???\xE2\x80\xA6");
    const std::string huge(50'000'000, 'z');
    EXPECT_EQ(for_log(huge, 5).size(), 5u + 3u);
}

}  // namespace
}  // namespace kelvo::text
