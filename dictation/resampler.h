#pragma once
// Any rate to 16000 Hz mono: a windowed-sinc filter with 1024 phases.
#include <cstdint>
#include <span>
#include <vector>

namespace kelvo::dictation {

inline constexpr std::uint32_t recogniser_rate = 16000;

// A new sequence at 16 kHz. Empty input, or input already at 16000 Hz, comes back as a copy.
// Near the edges only the taps inside the input count, in the sum and in the weight.
// Safe from several threads at once: each rate's kernel is built once and kept.
std::vector<float> convert_to_16k(std::span<const float> samples, std::uint32_t sample_rate);

}  // namespace kelvo::dictation
