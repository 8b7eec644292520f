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

// Below this input length the pattern above gives each output exactly the first sample and
// phase the converter's double-precision position gives it.
inline constexpr long long pattern_exact_below_samples = 1LL << 33;

struct ResamplerParams {
    std::size_t kept_rates;     // kernels kept at once; the least recently used goes first
    std::size_t block_outputs;  // outputs per lane gathered into one cache-sized block
};
ResamplerParams resampler_params();

// The kernel for a rate (not 0, not 16000). The first caller for a rate builds it; the others
// wait for that and share it.
std::shared_ptr<const RateKernel> kernel_for_rate(std::uint32_t rate);

}  // namespace kelvo::dictation
