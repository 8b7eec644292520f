// Where the bar goes, what of it takes clicks, and the position file's text.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "tests/unit/test_support.h"
#include "voice_bar/bar_geometry.h"
#include "voice_bar/position_file.h"

namespace kelvo::voice_bar {
namespace {

using platform::Monitor;

// Not-a-number, used below for bad scales, points and numbers.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Monitor rows are {x, y, width, height, scale, primary}. On the 2x display the size in points is
// 1440 by 900, and 1440 / 2 - 154 = 566 and 900 - 280 = 620. So the expected values fit a bar 308
// points wide whose top sits 280 points above the monitor's bottom. A pointer on a monitor's left
// edge belongs to that monitor. When no monitor holds the pointer the primary is used, and without
// a primary the first.
TEST(BarGeometry, DefaultPositionCentresTheBarAboveTheBottomOfThePointersMonitor) {
    const Monitor retina{0, 0, 2880, 1800, 2.0, true};
    const Monitor left{0, 0, 1920, 1080, 1.0, true};
    const Monitor right{1920, 0, 2560, 1440, 1.0, false};
    struct Case {
        const char* name;
        std::vector<Monitor> monitors;
        Point pointer;  // points
        std::optional<Point> expected;
    };
    const Case cases[] = {
        {"2x display at the origin", {retina}, {100, 100}, Point{566, 620}},
        {"1x display", {left}, {10, 10}, Point{806, 800}},
        {"the pointer's monitor wins over the primary", {left, right}, {2000, 500}, Point{3046, 1160}},
        {"the seam belongs to the monitor it starts", {left, right}, {1920, 0}, Point{3046, 1160}},
        {"no monitor holds the pointer: the primary", {right, left}, {-500, -500}, Point{806, 800}},
        {"no primary: the first", {{0, 0, 1000, 800, 1.0, false}}, {-1, -1}, Point{346, 520}},
        {"unknown scale counts as 1", {{0, 0, 1000, 800, 0, true}}, {1, 1}, Point{346, 520}},
        {"a non-finite scale counts as 1", {{0, 0, 1000, 800, nan, true}}, {1, 1}, Point{346, 520}},
        {"a negative scale counts as 1", {{0, 0, 1000, 800, -2, true}}, {1, 1}, Point{346, 520}},
        {"no monitors: no position", {}, {1, 1}, std::nullopt},
        {"an absurd monitor: no position", {{1e300, 0, 1000, 800, 1, true}}, {1, 1}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = default_position(c.monitors, c.pointer);
        // Presence is asserted before the values, since they are dereferenced next.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (!got) continue;
        EXPECT_DOUBLE_EQ(got->x, c.expected->x) << c.name;
        EXPECT_DOUBLE_EQ(got->y, c.expected->y) << c.name;
    }
}

// Pointer readings are in pixels and are divided by the primary's scale, here 2, even though a
// monitor with scale 1 is listed first: 1000 / 2 = 500 and 500 / 2 = 250.
TEST(BarGeometry, ThePointerIsDividedByThePrimaryScale) {
    const std::vector<Monitor> monitors{{2880, 0, 1000, 1000, 1.0, false}, {0, 0, 2880, 1800, 2.0, true}};
    const Point p = pointer_points({1000, 500, false}, monitors);
    EXPECT_DOUBLE_EQ(p.x, 500);
    EXPECT_DOUBLE_EQ(p.y, 250);
    EXPECT_DOUBLE_EQ(pointer_points({7, 8, false}, {}).x, 7) << "no monitors: taken as it is";
}

// Both edges count. {10, 20, 100, 40} holds x from 10 to 110 and y from 20 to 60, a zero-sized
// rect still holds its own corner, and NaN is inside nothing.
TEST(BarGeometry, EdgesCountAsInsideAndAnEmptyListNever) {
    const std::vector<Rect> rects{{10, 20, 100, 40}, {200, 200, 0, 0}};
    struct Case {
        double x, y;
        bool inside;
    };
    for (const auto& c : std::vector<Case>{{10, 20, true},   {110, 60, true},    {60, 40, true},
                                           {9.99, 40, false}, {110.01, 40, false}, {60, 60.01, false},
                                           {200, 200, true},  {nan, 30, false}}) {
        EXPECT_EQ(inside_any(rects, c.x, c.y), c.inside) << c.x << "," << c.y;
        EXPECT_FALSE(inside_any({}, c.x, c.y));
    }
}

// json_number_text writes the shortest text that reads back to the same double. It adds ".0" to
// whole numbers and to exponent mantissas, so 1004 gives "1004.0" and 1e21 gives "1.0e+21".
// Non-finite values become null.
TEST(BarGeometry, NumbersAreWrittenShortWithAFractionalDigit) {
    const std::pair<double, const char*> cases[] = {
        {812.5, "812.5"}, {1004, "1004.0"}, {0.1, "0.1"},        {1e21, "1.0e+21"}, {-3, "-3.0"},
        {0, "0.0"},       {1e-7, "1.0e-07"}, {566.0000001, "566.0000001"}, {nan, "null"},   {-inf, "null"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(json_number_text(value), text);
        if (std::isfinite(value)) {
            EXPECT_EQ(std::stod(json_number_text(value)), value) << text << " reads back";
        }
    }
    // The file text has no spaces.
    EXPECT_EQ(position_file_text({812.5, 1004}), "[812.5,1004.0]");
}

// The file must hold exactly two JSON numbers; any whitespace and integers are fine. Infinite,
// huge (1e300) and far-off (2000000) coordinates are refused, as are strings, nulls, nested
// arrays, trailing text and bytes that are not UTF-8.
TEST(BarGeometry, OnlyAnArrayOfTwoPlausibleNumbersIsAPosition) {
    const auto ok = parse_position_file("[812.5,1004.0]");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->x, 812.5);
    EXPECT_EQ(ok->y, 1004);
    EXPECT_TRUE(parse_position_file(" [ -10 , 20 ]\n")) << "any JSON spacing, integers too";
    for (const char* bad : {"[1, 2, 3]", R"({"x": 1, "y": 2})", "garbage", "", "[]", "[1]", R"(["1", 2])",
                            "[1e999, 2]", "[1, -1e999]", "[1e300, 2]", "[2000000, 0]", "[null, 1]", "[[1], 2]",
                            "[1, 2]trailing", "\xff\xfe"})
        EXPECT_FALSE(parse_position_file(bad)) << bad;
}

TEST(BarGeometry, ThePositionFileRoundTripsAndBadFilesAreIgnored) {
    const auto dir = test::temp_dir("bar-position");
    const std::string path = (dir / "voice-bar-position.json").string();
    // A missing file reads as no position.
    EXPECT_FALSE(read_position_file(path)) << "missing";
    ASSERT_TRUE(write_position_file(path, {812.5, 1004}));
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "[812.5,1004.0]");
    // Values such as 1/3 come back bit for bit, since the written text round-trips.
    for (const Point p : {Point{812.5, 1004}, Point{0.1, -0.3}, Point{1.0 / 3, 2.0 / 3}}) {
        ASSERT_TRUE(write_position_file(path, p));
        const auto back = read_position_file(path);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->x, p.x);
        EXPECT_EQ(back->y, p.y);
    }
    {
        std::ofstream huge(path, std::ios::trunc);
        // The padding is legal JSON whitespace, yet the file ends up longer than
        // position_file_max_bytes, so its size alone refuses it.
        huge << "[1," << std::string(position_file_max_bytes, ' ') << "2]";
    }
    EXPECT_FALSE(read_position_file(path)) << "longer than any position";
    std::filesystem::create_directory(dir / "a-folder");
    // A folder at the path reads as no position.
    EXPECT_FALSE(read_position_file((dir / "a-folder").string()));
    // Writing does not create a missing folder.
    EXPECT_FALSE(write_position_file((dir / "missing" / "file.json").string(), {1, 2}));
}

}  // namespace
}  // namespace kelvo::voice_bar
