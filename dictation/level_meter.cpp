#include "dictation/level_meter.h"

#include <algorithm>
#include <cmath>

namespace kelvo::dictation {

float window_level(std::span<const float> samples, std::uint32_t sample_rate) {
    const std::size_t window = std::max<std::size_t>(sample_rate / 20, 1);
    if (samples.size() < window) return 0.0f;
    double sum = 0.0;
    for (float x : samples.subspan(samples.size() - window)) sum += static_cast<double>(x) * x;
    const float rms = static_cast<float>(std::sqrt(sum / static_cast<double>(window)));
    const float db = 20.0f * std::log10(std::max(rms, 1e-6f));
    return std::clamp((db + 55.0f) / 45.0f, 0.0f, 1.0f);
}

float smooth_level(float level, float previous) {
    if (level > previous) return level;
    return 0.4f * level + 0.6f * previous;
}

}  // namespace kelvo::dictation
