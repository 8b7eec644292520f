#include "dictation/recording_buffer.h"

#include <cmath>
#include <limits>

#include "dictation/resampler.h"

namespace kelvo::dictation {

Guarded<Recording>& recording() {
    static auto* buffer = new Guarded<Recording>();  // outlives the detached workers
    return *buffer;
}

void clear_recording() {
    recording().update([](Recording& r) { r.samples.clear(); });
}

Recording take_recording() {
    Recording taken;
    recording().update([&](Recording& r) {
        taken.samples = std::move(r.samples);
        taken.sample_rate = r.sample_rate;
        r.samples = {};
    });
    return taken;
}

float recorded_seconds() {
    return recording().inspect([](const Recording& r) {
        const std::uint32_t rate = r.sample_rate == 0 ? 1 : r.sample_rate;
        return static_cast<float>(r.samples.size()) / static_cast<float>(rate);
    });
}

std::vector<float> tail_16k(float seconds) {
    std::vector<float> copy;
    std::uint32_t rate = 0;
    recording().inspect([&](const Recording& r) {
        const double wanted = std::floor(static_cast<double>(seconds) * r.sample_rate);
        std::size_t n = 0;
        if (wanted >= static_cast<double>(std::numeric_limits<std::size_t>::max())) n = r.samples.size();
        else if (wanted > 0) n = static_cast<std::size_t>(wanted);  // NaN and negatives take nothing
        const std::size_t start = n >= r.samples.size() ? 0 : r.samples.size() - n;
        copy.assign(r.samples.begin() + static_cast<std::ptrdiff_t>(start), r.samples.end());
        rate = r.sample_rate;
        return 0;
    });
    return convert_to_16k(copy, rate);
}

}  // namespace kelvo::dictation
