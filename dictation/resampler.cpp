#include "dictation/resampler.h"

#include <cmath>
#include <numbers>

namespace kelvo::dictation {
namespace {

constexpr int phases = 1024;

struct Kernel {
    int half = 0;
    int taps = 0;
    std::vector<float> values;    // phases x taps
    std::vector<float> row_sums;  // each row summed in tap order, as the edge path sums it
};

Kernel make_kernel(double ratio) {
    const double c = std::max(ratio, 1.0);
    Kernel k;
    k.half = static_cast<int>(std::ceil(8.0 * c));
    k.taps = 2 * k.half;
    k.values.resize(static_cast<std::size_t>(phases) * k.taps);
    k.row_sums.resize(phases);
    const double h = 0.475 / c;
    for (int p = 0; p < phases; ++p) {
        float sum = 0.0f;
        for (int t = 0; t < k.taps; ++t) {
            const double m = static_cast<double>(p) / phases - (1 - k.half + t);
            const double s = std::fabs(m) < 1e-9 ? 2.0 * h : std::sin(2.0 * std::numbers::pi * h * m) / (std::numbers::pi * m);
            const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * m / k.half);
            const float v = static_cast<float>(w * s);
            k.values[static_cast<std::size_t>(p) * k.taps + t] = v;
            sum += v;
        }
        k.row_sums[p] = sum;
    }
    return k;
}

}  // namespace

std::vector<float> convert_to_16k(std::span<const float> samples, std::uint32_t sample_rate) {
    if (samples.empty() || sample_rate == recogniser_rate) return {samples.begin(), samples.end()};
    if (sample_rate == 0) return {};  // no rate, no time base: nothing to convert
    const double ratio = static_cast<double>(sample_rate) / recogniser_rate;
    const Kernel k = make_kernel(ratio);
    const auto len = static_cast<long long>(samples.size());
    const auto out_len = static_cast<std::size_t>(std::floor(static_cast<double>(len) / ratio));
    std::vector<float> out(out_len);
    const float* x = samples.data();
    for (std::size_t i = 0; i < out_len; ++i) {
        const double pos = static_cast<double>(i) * ratio;
        long long first = static_cast<long long>(std::floor(pos));
        long long phase = std::lround((pos - static_cast<double>(first)) * phases);
        if (phase == phases) {
            phase = 0;
            ++first;
        }
        const float* row = &k.values[static_cast<std::size_t>(phase) * k.taps];
        const long long j0 = first + 1 - k.half;
        float acc = 0.0f;
        float wsum = 0.0f;
        if (j0 >= 0 && j0 + k.taps <= len) {
            const float* xs = x + j0;
            for (int t = 0; t < k.taps; ++t) acc += xs[t] * row[t];
            wsum = k.row_sums[phase];
        } else {
            // Near the edges only the taps inside the input count, in the sum and in the weight.
            for (int t = 0; t < k.taps; ++t) {
                const long long j = j0 + t;
                if (j < 0 || j >= len) continue;
                acc += x[j] * row[t];
                wsum += row[t];
            }
        }
        out[i] = std::fabs(wsum) > 1e-6f ? acc / wsum : 0.0f;
    }
    return out;
}

}  // namespace kelvo::dictation
