#pragma once
// Interleaved device buffers to one mono stream: each frame becomes the mean of its channels.
#include <cstdint>
#include <span>
#include <vector>

namespace kelvo::dictation {

// 16-bit signed PCM to float: value / 32768, so -32768 is exactly -1.
inline float int16_to_float(std::int16_t v) { return static_cast<float>(v) * (1.0f / 32768.0f); }

// Appends one mean per frame to `out`. A partial frame at the end is averaged over the
// values present; a channel count of 0 counts as 1.
void append_frame_means(std::span<const float> interleaved, unsigned channels, std::vector<float>& out);
void append_frame_means(std::span<const std::int16_t> interleaved, unsigned channels, std::vector<float>& out);

}  // namespace kelvo::dictation
