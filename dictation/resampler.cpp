#include "dictation/resampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dictation/resampler_kernels.h"

// Every output is the in-order float sum of its taps, as the plain loop computes it; the kernel
// is kept per rate instead of built per call. This file is built without contraction of a
// multiply and an add (see CMakeLists.txt), which would round differently.

namespace kelvo::dictation {
namespace {

struct Placement {
    long long first = 0;  // the input sample at or before the output's position
    int phase = 0;        // the position between it and the next, in 1/kernel_phases
};

// floor(pos) and round-half-away-from-zero of the fraction, exactly as std::floor and
// std::lround give them for a non-negative position, without the library calls.
inline Placement place(std::size_t i, double ratio) {
    const double pos = static_cast<double>(i) * ratio;
    auto first = static_cast<long long>(pos);  // truncation is floor for pos >= 0
    const double scaled = (pos - static_cast<double>(first)) * kernel_phases;
    auto phase = static_cast<long long>(scaled);
    if (scaled - static_cast<double>(phase) >= 0.5) ++phase;  // exact: both on the same grid
    if (phase == kernel_phases) {
        phase = 0;
        ++first;
    }
    return {first, static_cast<int>(phase)};
}

inline long long first_tap(const RateKernel& k, Placement p) { return p.first + 1 - k.half; }

inline float scaled(float acc, float wsum) { return std::fabs(wsum) > 1e-6f ? acc / wsum : 0.0f; }

// An output whose taps all fall inside the input: its weight is the whole row's sum.
inline float inner_output(const float* x, const RateKernel& k, Placement p) {
    const float* row = &k.values[static_cast<std::size_t>(p.phase) * k.taps];
    const float* xs = x + first_tap(k, p);
    float acc = 0.0f;
    for (int t = 0; t < k.taps; ++t) acc += xs[t] * row[t];
    return scaled(acc, k.row_sums[p.phase]);
}

// Near the edges only the taps inside the input count, in the sum and in the weight.
float edge_output(const float* x, long long len, const RateKernel& k, Placement p) {
    const float* row = &k.values[static_cast<std::size_t>(p.phase) * k.taps];
    const long long j0 = first_tap(k, p);
    float acc = 0.0f;
    float wsum = 0.0f;
    for (int t = 0; t < k.taps; ++t) {
        const long long j = j0 + t;
        if (j < 0 || j >= len) continue;
        acc += x[j] * row[t];
        wsum += row[t];
    }
    return scaled(acc, wsum);
}

}  // namespace

std::vector<float> convert_to_16k(std::span<const float> samples, std::uint32_t sample_rate) {
    if (samples.empty() || sample_rate == recogniser_rate) return {samples.begin(), samples.end()};
    if (sample_rate == 0) return {};  // no rate, no time base: nothing to convert
    const auto kept = kernel_for_rate(sample_rate);
    const RateKernel& k = *kept;
    const auto len = static_cast<long long>(samples.size());
    const auto out_len = static_cast<std::size_t>(std::floor(static_cast<double>(len) / k.ratio));
    std::vector<float> out(out_len);
    const float* x = samples.data();

    // Positions only grow with the output index, so the outputs whose taps all fall inside the
    // input are one stretch [lo, hi); the rest are edge outputs.
    std::size_t lo = 0;
    while (lo < out_len && first_tap(k, place(lo, k.ratio)) < 0) ++lo;
    std::size_t hi = out_len;
    while (hi > lo && first_tap(k, place(hi - 1, k.ratio)) + k.taps > len) --hi;

    for (std::size_t i = 0; i < lo; ++i) out[i] = edge_output(x, len, k, place(i, k.ratio));
    for (std::size_t i = lo; i < hi; ++i) out[i] = inner_output(x, k, place(i, k.ratio));
    for (std::size_t i = hi; i < out_len; ++i) out[i] = edge_output(x, len, k, place(i, k.ratio));
    return out;
}

}  // namespace kelvo::dictation
