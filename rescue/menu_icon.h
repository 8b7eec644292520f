#pragma once
// The tray icon: a microphone drawn as alpha only (the system tints it), 4 x 4 samples a pixel.
#include <cstdint>
#include <vector>

namespace kelvo::rescue {

inline constexpr int menu_icon_size = 36;

// Whether a point (pixel units, x to the right, y downward) lies on the microphone.
bool microphone_covers(double x, double y);

// menu_icon_size^2 alpha values, row by row: 255 * (covered samples of 16) / 16.
std::vector<std::uint8_t> microphone_icon_alpha();

}  // namespace kelvo::rescue
