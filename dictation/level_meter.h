#pragma once
// The input level shown on the Voice Bar: the last 50 ms in decibels, rising at once, decaying slowly.
#include <cstdint>
#include <span>

namespace kelvo::dictation {

// Level in [0, 1] of the last 50 ms (rate / 20 samples, at least 1): -55 dBFS and below read 0,
// -10 dBFS and above read 1, linear in decibels between. 0 when there is less than one window.
float window_level(std::span<const float> samples, std::uint32_t sample_rate);

// The shown level: an instant rise, otherwise 0.4 x level + 0.6 x previous.
float smooth_level(float level, float previous);

}  // namespace kelvo::dictation
