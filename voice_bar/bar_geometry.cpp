/*
 * Pure geometry for the bar. It converts physical pixels to logical points by a scale that falls
 * back to 1.0, picks a default place centred at the bottom of the pointer's monitor, and tests hit
 * rectangles. It also writes and reads the position file as a two-number JSON array.
 */
#include "voice_bar/bar_geometry.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace kelvo::voice_bar {

double usable_scale(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1.0; }

namespace {

// Returns null only for an empty list.
const platform::Monitor* primary_monitor(const std::vector<platform::Monitor>& monitors) {
    for (const auto& m : monitors)
        if (m.primary) return &m;
    return monitors.empty() ? nullptr : &monitors.front();
}

}  // namespace

Point pointer_points(const platform::PointerReading& pointer, const std::vector<platform::Monitor>& monitors) {
    const auto* primary = primary_monitor(monitors);
    // The primary monitor's scale is used even when the pointer is on another monitor.
    const double s = usable_scale(primary ? primary->scale : 1.0);
    return {pointer.x / s, pointer.y / s};
}

std::optional<Point> default_position(const std::vector<platform::Monitor>& monitors, const Point& pointer) {
    const platform::Monitor* chosen = nullptr;
    for (const auto& m : monitors) {
        const double s = usable_scale(m.scale);
        const double x = m.x / s, y = m.y / s;
        // Half-open, so a pointer on the seam between two monitors belongs to one of them.
        if (pointer.x >= x && pointer.x < x + m.width / s && pointer.y >= y && pointer.y < y + m.height / s) {
            chosen = &m;
            break;
        }
    }
    if (!chosen) chosen = primary_monitor(monitors);
    if (!chosen) return std::nullopt;
    const double s = usable_scale(chosen->scale);
    // Example: a monitor at (0,0) of 2880×1800 at scale 2 is 1440×900 points, giving x = (1440 −
    // 308) / 2 = 566 and y = 900 − 270 − 10 = 620.
    Point p{chosen->x / s + (chosen->width / s - bar_width) / 2,
            chosen->y / s + chosen->height / s - bar_height - bar_bottom_margin};
    if (!plausible(p)) return std::nullopt;
    return p;
}

bool inside_any(const std::vector<Rect>& rects, double px, double py) {
    for (const auto& r : rects)
        if (r.x <= px && px <= r.x + r.width && r.y <= py && py <= r.y + r.height) return true;
    return false;
}

bool plausible(const Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= bar_coordinate_limit &&
           std::fabs(p.y) <= bar_coordinate_limit;
}

std::string json_number_text(double value) {
    if (!std::isfinite(value)) return "null";
    char buffer[64];
    // to_chars with no format gives the shortest text that reads back; 64 bytes holds any double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // Example: 566 comes out as "566" and becomes "566.0"; 1e+300 becomes "1.0e+300"; "566.5" is
    // kept as it is.
    if (text.find('.') != std::string::npos) return text;
    const auto exponent = text.find('e');
    if (exponent == std::string::npos) return text + ".0";
    return text.insert(exponent, ".0");
}

std::string position_file_text(const Point& position) {
    return "[" + json_number_text(position.x) + "," + json_number_text(position.y) + "]";
}

std::optional<Point> parse_position_file(std::string_view text) {
    // Parsed without exceptions: bad text gives a discarded value, which is not an array, so the
    // result is nullopt.
    const auto value = nlohmann::json::parse(text, nullptr, false);
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number()) return std::nullopt;
    const Point p{value[0].get<double>(), value[1].get<double>()};
    if (!plausible(p)) return std::nullopt;
    return p;
}

}  // namespace kelvo::voice_bar
