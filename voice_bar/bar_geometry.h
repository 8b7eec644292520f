#pragma once
// Where the Voice Bar goes and what of it takes clicks. Pure.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shared_state.h"
#include "platform/bar_panel.h"

namespace kelvo::voice_bar {

// The bar window, in logical points.
inline constexpr double bar_width = 308;
inline constexpr double bar_height = 270;
// Its bottom edge stays this far above the monitor's bottom edge.
inline constexpr double bar_bottom_margin = 10;
// A coordinate further out than this (positions, rectangles) is nonsense, never a place.
inline constexpr double bar_coordinate_limit = 1'000'000;

// A scale factor as a divisor: 1.0 when unknown (not positive or not finite).
double usable_scale(double scale);

// The pointer in logical points: divided by the primary monitor's scale (the first monitor's
// when none is primary; 1.0 without monitors).
Point pointer_points(const platform::PointerReading& pointer, const std::vector<platform::Monitor>& monitors);

// Centred on the monitor that contains the pointer (else the primary one), its bottom
// `bar_bottom_margin` above the monitor's bottom. Nothing without monitors.
std::optional<Point> default_position(const std::vector<platform::Monitor>& monitors, const Point& pointer);

// The pointer (relative to the window's top-left) is on a rectangle, edges included.
bool inside_any(const std::vector<Rect>& rects, double px, double py);

// Both coordinates finite and within `bar_coordinate_limit`.
bool plausible(const Point& p);

// "[x,y]": each number in the shortest form that reads back, with a fractional digit; a
// non-finite one as null.
std::string position_file_text(const Point& position);
std::string json_number_text(double value);
// The position the file holds, when it is an array of two plausible numbers.
std::optional<Point> parse_position_file(std::string_view text);

}  // namespace kelvo::voice_bar
