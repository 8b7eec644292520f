#include "dictation/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "dictation/resampler_kernels.h"

// Every output is the in-order float sum of its taps, as the plain loop computes it. Speed comes
// from the kept kernel and from computing several outputs side by side in vector lanes, each
// lane with its own sum; the taps of one output are never summed out of order. This file is
// built without contraction of a multiply and an add (see CMakeLists.txt), which would round
// differently.

namespace kelvo::dictation {
namespace {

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

#if defined(__GNUC__)

// Rows of input for L lanes side by side: y[r * L + l] = from[l][r].
template <int L>
[[gnu::always_inline]] inline void gather_rows_plain(float* y, const float* const* from, std::size_t r, std::size_t rows) {
    for (; r < rows; ++r)
        for (int l = 0; l < L; ++l) y[r * L + l] = from[l][r];
}

#if defined(__x86_64__)
[[gnu::always_inline]] inline void gather_rows_4(float* y, const float* const* from, std::size_t rows) {
    std::size_t r = 0;
    for (; r + 4 <= rows; r += 4) {
        __m128 a0 = _mm_loadu_ps(from[0] + r), a1 = _mm_loadu_ps(from[1] + r);
        __m128 a2 = _mm_loadu_ps(from[2] + r), a3 = _mm_loadu_ps(from[3] + r);
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        _mm_storeu_ps(y + (r + 0) * 4, a0);
        _mm_storeu_ps(y + (r + 1) * 4, a1);
        _mm_storeu_ps(y + (r + 2) * 4, a2);
        _mm_storeu_ps(y + (r + 3) * 4, a3);
    }
    gather_rows_plain<4>(y, from, r, rows);
}

// Not forced inline: the generic template that calls it is not built for AVX, and only a function
// built for AVX may take in its instructions. It runs once per block.
[[gnu::target("avx")]] void gather_rows_8(float* y, const float* const* from, std::size_t rows) {
    std::size_t r = 0;
    for (; r + 8 <= rows; r += 8) {
        __m256 a[8];
        for (int l = 0; l < 8; ++l) a[l] = _mm256_loadu_ps(from[l] + r);
        // 8 x 8 transpose: pairs of lanes, then quads, then the two 128-bit halves.
        __m256 t[8], q[8];
        for (int l = 0; l < 8; l += 2) {
            t[l] = _mm256_unpacklo_ps(a[l], a[l + 1]);
            t[l + 1] = _mm256_unpackhi_ps(a[l], a[l + 1]);
        }
        for (int l = 0; l < 8; l += 4) {
            q[l] = _mm256_shuffle_ps(t[l], t[l + 2], _MM_SHUFFLE(1, 0, 1, 0));
            q[l + 1] = _mm256_shuffle_ps(t[l], t[l + 2], _MM_SHUFFLE(3, 2, 3, 2));
            q[l + 2] = _mm256_shuffle_ps(t[l + 1], t[l + 3], _MM_SHUFFLE(1, 0, 1, 0));
            q[l + 3] = _mm256_shuffle_ps(t[l + 1], t[l + 3], _MM_SHUFFLE(3, 2, 3, 2));
        }
        for (int j = 0; j < 4; ++j) {
            _mm256_storeu_ps(y + (r + j) * 8, _mm256_permute2f128_ps(q[j], q[j + 4], 0x20));
            _mm256_storeu_ps(y + (r + j + 4) * 8, _mm256_permute2f128_ps(q[j], q[j + 4], 0x31));
        }
    }
    gather_rows_plain<8>(y, from, r, rows);
}
#endif

template <int L>
[[gnu::always_inline]] inline void gather_rows(float* y, const float* const* from, std::size_t rows) {
#if defined(__x86_64__)
    if constexpr (L == 8) return gather_rows_8(y, from, rows);
    if constexpr (L == 4) return gather_rows_4(y, from, rows);
#endif
    gather_rows_plain<L>(y, from, 0, rows);
}

// Each lane's sum divided by the weight, to its output: lane l's output is l runs further on.
template <class V, int L>
[[gnu::always_inline]] inline void store_lanes(const V& acc, float wsum, float* out, std::size_t run) {
    const V v = std::fabs(wsum) > 1e-6f ? acc / wsum : V{};
    for (int l = 0; l < L; ++l) out[l * run] = v[l];
}

// Outputs [lo, hi) all have their taps inside the input. They are split into L runs of equal
// length, a whole number of periods of the kernel's pattern each, so that output i of every
// run has the same phase and the runs start a fixed number of input samples apart. Lane l
// computes run l; the input is gathered block by block into rows of L values, one per lane.
// Returns where the runs end; the rest is left to the caller.
template <class V, int L>
[[gnu::always_inline]] inline std::size_t inner_outputs_in_lanes(const float* x, const RateKernel& k, std::size_t lo,
                                                                std::size_t hi, float* out) {
    const std::size_t period = k.period_outputs;
    const std::size_t run = (hi - lo) / L / period * period;
    if (run == 0) return lo;
    const auto run_inputs = static_cast<long long>(run / period * k.period_inputs);
    const std::size_t block = std::max<std::size_t>(resampler_params().block_outputs, 1);
    const int taps = k.taps;
    std::vector<long long> first(block);
    std::vector<int> phase(block);
    std::vector<float> rows_buffer;

    std::size_t repeat = lo / period;
    std::size_t in_period = lo % period;
    for (std::size_t b = 0; b < run; b += block) {
        const std::size_t n = std::min(block, run - b);
        const std::size_t i0 = lo + b;
        for (std::size_t o = 0; o < n; ++o) {
            first[o] = static_cast<long long>(repeat * k.period_inputs + k.period_first[in_period]);
            phase[o] = k.period_phase[in_period];
            if (++in_period == period) {
                in_period = 0;
                ++repeat;
            }
        }

        const std::size_t rows = static_cast<std::size_t>(first[n - 1] - first[0] + taps);
        if (rows_buffer.size() < rows * L) rows_buffer.resize(rows * L);
        float* y = rows_buffer.data();
        const float* from[L];
        for (int l = 0; l < L; ++l) from[l] = x + first_tap(k, {first[0], 0}) + l * run_inputs;
        gather_rows<L>(y, from, rows);

        // Four outputs at a time, so that four independent sums are in flight.
        std::size_t o = 0;
        for (; o + 4 <= n; o += 4) {
            const float* y0 = y + (first[o] - first[0]) * L;
            const float* y1 = y + (first[o + 1] - first[0]) * L;
            const float* y2 = y + (first[o + 2] - first[0]) * L;
            const float* y3 = y + (first[o + 3] - first[0]) * L;
            const float* k0 = &k.values[static_cast<std::size_t>(phase[o]) * taps];
            const float* k1 = &k.values[static_cast<std::size_t>(phase[o + 1]) * taps];
            const float* k2 = &k.values[static_cast<std::size_t>(phase[o + 2]) * taps];
            const float* k3 = &k.values[static_cast<std::size_t>(phase[o + 3]) * taps];
            V a0 = {}, a1 = {}, a2 = {}, a3 = {};
            for (int t = 0; t < taps; ++t) {
                const std::size_t at = static_cast<std::size_t>(t) * L;
                V v0, v1, v2, v3;
                std::memcpy(&v0, y0 + at, sizeof v0);
                std::memcpy(&v1, y1 + at, sizeof v1);
                std::memcpy(&v2, y2 + at, sizeof v2);
                std::memcpy(&v3, y3 + at, sizeof v3);
                a0 += v0 * k0[t];
                a1 += v1 * k1[t];
                a2 += v2 * k2[t];
                a3 += v3 * k3[t];
            }
            store_lanes<V, L>(a0, k.row_sums[phase[o]], out + i0 + o, run);
            store_lanes<V, L>(a1, k.row_sums[phase[o + 1]], out + i0 + o + 1, run);
            store_lanes<V, L>(a2, k.row_sums[phase[o + 2]], out + i0 + o + 2, run);
            store_lanes<V, L>(a3, k.row_sums[phase[o + 3]], out + i0 + o + 3, run);
        }
        for (; o < n; ++o) {
            const float* y0 = y + (first[o] - first[0]) * L;
            const float* k0 = &k.values[static_cast<std::size_t>(phase[o]) * taps];
            V a0 = {};
            for (int t = 0; t < taps; ++t) {
                V v0;
                std::memcpy(&v0, y0 + static_cast<std::size_t>(t) * L, sizeof v0);
                a0 += v0 * k0[t];
            }
            store_lanes<V, L>(a0, k.row_sums[phase[o]], out + i0 + o, run);
        }
    }
    return lo + L * run;
}

using Lanes4 = float __attribute__((vector_size(16)));

std::size_t inner_outputs_4(const float* x, const RateKernel& k, std::size_t lo, std::size_t hi, float* out) {
    return inner_outputs_in_lanes<Lanes4, 4>(x, k, lo, hi, out);
}

#if defined(__x86_64__)
using Lanes8 = float __attribute__((vector_size(32)));

[[gnu::target("avx")]] std::size_t inner_outputs_8(const float* x, const RateKernel& k, std::size_t lo, std::size_t hi,
                                                   float* out) {
    return inner_outputs_in_lanes<Lanes8, 8>(x, k, lo, hi, out);
}

bool has_avx() {
    static const bool yes = __builtin_cpu_supports("avx");
    return yes;
}
#endif

// The outputs in [lo, hi) computed side by side, as far as they fill the lanes.
std::size_t inner_outputs_side_by_side(const float* x, long long len, const RateKernel& k, std::size_t lo,
                                       std::size_t hi, float* out) {
    if (len >= pattern_exact_below_samples) return lo;
#if defined(__x86_64__)
    if (has_avx()) lo = inner_outputs_8(x, k, lo, hi, out);
#endif
    return inner_outputs_4(x, k, lo, hi, out);
}

#else

std::size_t inner_outputs_side_by_side(const float*, long long, const RateKernel&, std::size_t lo, std::size_t,
                                       float*) {
    return lo;
}

#endif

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
    for (std::size_t i = inner_outputs_side_by_side(x, len, k, lo, hi, out.data()); i < hi; ++i)
        out[i] = inner_output(x, k, place(i, k.ratio));
    for (std::size_t i = hi; i < out_len; ++i) out[i] = edge_output(x, len, k, place(i, k.ratio));
    return out;
}

}  // namespace kelvo::dictation
