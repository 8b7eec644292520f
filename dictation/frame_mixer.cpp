#include "dictation/frame_mixer.h"

#include <algorithm>

namespace kelvo::dictation {
namespace {

template <class Sample, class ToFloat>
void append_means(std::span<const Sample> in, unsigned channels, std::vector<float>& out, ToFloat to_float) {
    const std::size_t step = channels == 0 ? 1 : channels;
    // Grow geometrically: reserving the exact size on every delivered buffer would copy the whole
    // recording, under the buffer lock, each time the audio layer calls.
    const std::size_t needed = out.size() + (in.size() + step - 1) / step;
    if (needed > out.capacity()) out.reserve(std::max(needed, 2 * out.capacity()));
    for (std::size_t start = 0; start < in.size(); start += step) {
        const std::size_t present = std::min(step, in.size() - start);
        float sum = 0.0f;
        for (std::size_t c = 0; c < present; ++c) sum += to_float(in[start + c]);
        out.push_back(sum / static_cast<float>(present));
    }
}

}  // namespace

void append_frame_means(std::span<const float> interleaved, unsigned channels, std::vector<float>& out) {
    append_means(interleaved, channels, out, [](float v) { return v; });
}

void append_frame_means(std::span<const std::int16_t> interleaved, unsigned channels, std::vector<float>& out) {
    append_means(interleaved, channels, out, int16_to_float);
}

}  // namespace kelvo::dictation
