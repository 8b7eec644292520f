/*
 * Computes the meter's level from the newest window of samples and smooths it between readings.
 * Both use parameters read once from default_capture_parameters.
 */
#include "dictation/level_meter.h"

#include <algorithm>
#include <cmath>

#include "dictation/parameters.h"

namespace kelvo::dictation {

float window_level(std::span<const float> samples, std::uint32_t sample_rate) {
    static const CaptureParameters p = default_capture_parameters();
    const std::uint64_t window_samples = std::uint64_t{sample_rate} * static_cast<unsigned>(p.level_window_ms) / 1000;
    const std::size_t window = std::max<std::size_t>(window_samples, 1);
    if (samples.size() < window) return 0.0f;
    double sum = 0.0;
    for (float x : samples.subspan(samples.size() - window)) sum += static_cast<double>(x) * x;
    const float rms = static_cast<float>(std::sqrt(sum / static_cast<double>(window)));
    // The RMS is floored at 1e-6, so silence gives -120 dB instead of the log of zero, and the
    // clamp then reads that as 0.
    const float db = 20.0f * std::log10(std::max(rms, 1e-6f));
    return std::clamp((db - p.level_floor_db) / p.level_range_db, 0.0f, 1.0f);
}

float smooth_level(float level, float previous) {
    static const CaptureParameters p = default_capture_parameters();
    // A rise is shown at once; only falls are blended with the previous value.
    if (level > previous) return level;
    return (1.0f - p.level_decay) * level + p.level_decay * previous;
}

}  // namespace kelvo::dictation
