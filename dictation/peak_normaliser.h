#pragma once
// Brings quiet recordings up before recognition; loud or near-silent ones stay as they are.
#include <span>

namespace kelvo::dictation {

// When 0.008 < peak < 0.7 (NaN ignored), multiplies by min(0.85 / peak, 6) and clamps to [-1, 1].
void normalise_peak(std::span<float> samples);

}  // namespace kelvo::dictation
