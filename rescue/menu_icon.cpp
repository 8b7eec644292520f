/*
 * Draws a microphone into a 36 x 36 alpha mask by supersampling. Each pixel tests 16 points
 * against a shape made of a head, a cradle, a stem and a foot.
 */
#include "rescue/menu_icon.h"

#include <algorithm>
#include <cmath>

namespace kelvo::rescue {

bool microphone_covers(double x, double y) {
    const double head_y = std::clamp(y, 9.5, 17.5);
    // The head is a capsule: every point within 5.5 (30.25 = 5.5²) of the vertical segment at x =
    // 18 that runs from y = 9.5 to 17.5.
    const bool head = (x - 18) * (x - 18) + (y - head_y) * (y - head_y) <= 30.25;
    const double from_centre = std::hypot(x - 18, y - 16);
    // The cradle is a ring of radii 8.4 to 10.6 around (18, 16), kept only below its centre.
    const bool cradle = y >= 16 && from_centre >= 8.4 && from_centre <= 10.6;
    const bool stem = x >= 16.9 && x <= 19.1 && y >= 25.5 && y <= 30.5;
    const bool foot = y >= 29 && y <= 31.2 && x >= 12.5 && x <= 23.5;
    return head || cradle || stem || foot;
}

std::vector<std::uint8_t> microphone_icon_alpha() {
    // These are the centres of four quarter-width cells, so the 4 x 4 samples spread evenly over
    // the pixel.
    constexpr double offsets[] = {0.125, 0.375, 0.625, 0.875};
    std::vector<std::uint8_t> alpha(menu_icon_size * menu_icon_size);
    for (int py = 0; py < menu_icon_size; ++py)
        for (int px = 0; px < menu_icon_size; ++px) {
            int covered = 0;
            for (double oy : offsets)
                for (double ox : offsets) covered += microphone_covers(px + ox, py + oy) ? 1 : 0;
            // The division is integer: 8 of 16 samples gives 2040 / 16 = 127.
            alpha[py * menu_icon_size + px] = static_cast<std::uint8_t>(255 * covered / 16);
        }
    return alpha;
}

}  // namespace kelvo::rescue
