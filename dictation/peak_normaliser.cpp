/*
 * Finds the largest absolute sample, skipping NaN, then scales every sample by one gain so that a
 * quiet recording's peak reaches the target.
 */
#include "dictation/peak_normaliser.h"

#include <algorithm>
#include <cmath>

#include "dictation/parameters.h"

namespace kelvo::dictation {

void normalise_peak(std::span<float> samples) {
    static const CaptureParameters p = default_capture_parameters();
    float peak = 0.0f;
    for (float x : samples)
        if (!std::isnan(x)) peak = std::max(peak, std::fabs(x));
    if (!(peak > p.normalise_min_peak && peak < p.normalise_max_peak)) return;
    // Example: a peak of 0.05 gives 0.85 / 0.05 = 17, capped at 6, so the new peak is 0.3.
    const float gain = std::min(p.normalise_target_peak / peak, p.normalise_max_gain);
    for (float& x : samples) x = std::clamp(x * gain, -1.0f, 1.0f);
}

}  // namespace kelvo::dictation
