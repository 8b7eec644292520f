// The tray icon against its coverage rule: 4 x 4 samples a pixel, alpha = 255 * covered / 16.
#include <gtest/gtest.h>

#include "rescue/menu_bar.h"
#include "rescue/menu_icon.h"

namespace kelvo::rescue {
namespace {

// Checks alpha at chosen pixels, indexed row-major as y * menu_icon_size + x. Partial values
// follow the coverage rule with integer division: one row of four samples is 4/16, so 255 * 4 / 16
// = 63; two columns are 8/16, so 127.
TEST(MenuIcon, AlphaFollowsTheCoverageRule) {
    const auto alpha = microphone_icon_alpha();
    ASSERT_EQ(alpha.size(), static_cast<size_t>(menu_icon_size * menu_icon_size));
    const struct {
        int x, y;
        int alpha;
        const char* where;
    } pixels[] = {
        {0, 0, 0, "corner"},
        {17, 12, 255, "inside the head"},
        {18, 3, 0, "just above the head"},
        {18, 4, 255, "the head's top row"},
        {18, 28, 255, "the stem"},
        {18, 31, 63, "the foot's bottom edge: one row of samples of four"},
        {12, 30, 127, "the foot's left edge: two columns of samples of four"},
        {16, 27, 0, "beside the stem"},
        {8, 17, 255, "the cradle's left arm"},
        {18, 12, 255, "the head's middle"},
    };
    for (const auto& p : pixels) EXPECT_EQ(alpha[p.y * menu_icon_size + p.x], p.alpha) << p.where;
}

// Every value must equal 255 * covered / 16, with integer division, for some covered from 0 to 16;
// anything else fails.
TEST(MenuIcon, EveryValueIsAWholeNumberOfSixteenths) {
    for (auto a : microphone_icon_alpha()) {
        bool ok = false;
        for (int covered = 0; covered <= 16; ++covered) ok = ok || a == 255 * covered / 16;
        EXPECT_TRUE(ok) << int(a);
    }
}

// The list is compared by length and then entry by entry in order. Two of the entries have an
// empty id and an empty title.
TEST(MenuBar, ItemsInOrder) {
    const auto items = menu_bar_items();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"note", "Speak a note"}, {"", ""}, {"stop", "Stop listening"}, {"open", "Open Kelvo Flow"}, {"", ""},
        {"quit", "Quit Kelvo Flow"}};
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].id, expected[i].first);
        EXPECT_EQ(items[i].title, expected[i].second);
    }
}

}  // namespace
}  // namespace kelvo::rescue
