#include "dictation/peak_normaliser.h"

#include <algorithm>
#include <cmath>

namespace kelvo::dictation {

void normalise_peak(std::span<float> samples) {
    float peak = 0.0f;
    for (float x : samples)
        if (!std::isnan(x)) peak = std::max(peak, std::fabs(x));
    if (!(peak > 0.008f && peak < 0.7f)) return;
    const float gain = std::min(0.85f / peak, 6.0f);
    for (float& x : samples) x = std::clamp(x * gain, -1.0f, 1.0f);
}

}  // namespace kelvo::dictation
