#pragma once
// The 16 kHz converter's windowed-sinc kernels: one per input rate, built on first use and kept
// for the process, shared read-only by every thread that converts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kelvo::dictation {

inline constexpr int kernel_phases = 1024;

struct RateKernel {
    double ratio = 0;  // input samples per output sample
    int half = 0;
    int taps = 0;
    std::vector<float> values;    // kernel_phases x taps
    std::vector<float> row_sums;  // each row summed in tap order, as the edge path sums it
    // Where the outputs fall repeats after period_outputs outputs, shifted by period_inputs
    // input samples: output q * period_outputs + o has its first input sample at
    // q * period_inputs + period_first[o] and the kernel row period_phase[o].
    std::size_t period_outputs = 1;
    std::size_t period_inputs = 1;
    std::vector<std::uint32_t> period_first;
    std::vector<std::uint16_t> period_phase;
};

struct Placement {
    long long first = 0;  // the input sample at or before the output's position
    int phase = 0;        // the position between it and the next, in 1/kernel_phases
};

// Output i's place from its position i * ratio in double precision: floor, and the fraction
// rounded half away from zero, exactly as std::floor and std::lround give them for a
// non-negative position, without the library calls.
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

// Positions below this many input samples get the same place from the kept pattern as from
// place().
inline constexpr long long pattern_exact_below_samples = 1LL << 33;

// Output i's place from the kept pattern.
inline Placement pattern_place(const RateKernel& k, std::size_t i) {
    const std::size_t in_period = i % k.period_outputs;
    return {static_cast<long long>(i / k.period_outputs * k.period_inputs + k.period_first[in_period]),
            k.period_phase[in_period]};
}

struct ResamplerParams {
    std::size_t kept_rates;     // kernels kept at once; the least recently used goes first
    std::size_t block_outputs;  // outputs per lane gathered into one cache-sized block
};
ResamplerParams resampler_params();

// The kernel for a rate (not 0, not 16000). The first caller for a rate builds it; the others
// wait for that and share it.
std::shared_ptr<const RateKernel> kernel_for_rate(std::uint32_t rate);

}  // namespace kelvo::dictation
