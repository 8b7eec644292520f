#include "dictation/resampler_kernels.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <numeric>
#include <utility>

#include "dictation/resampler.h"

namespace kelvo::dictation {
namespace {

RateKernel make_kernel(std::uint32_t rate) {
    RateKernel k;
    k.ratio = static_cast<double>(rate) / recogniser_rate;
    const double c = std::max(k.ratio, 1.0);
    k.half = static_cast<int>(std::ceil(8.0 * c));
    k.taps = 2 * k.half;
    k.values.resize(static_cast<std::size_t>(kernel_phases) * k.taps);
    k.row_sums.resize(kernel_phases);
    const double h = 0.475 / c;
    for (int p = 0; p < kernel_phases; ++p) {
        float sum = 0.0f;
        for (int t = 0; t < k.taps; ++t) {
            const double m = static_cast<double>(p) / kernel_phases - (1 - k.half + t);
            const double s = std::fabs(m) < 1e-9 ? 2.0 * h : std::sin(2.0 * std::numbers::pi * h * m) / (std::numbers::pi * m);
            const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * m / k.half);
            const float v = static_cast<float>(w * s);
            k.values[static_cast<std::size_t>(p) * k.taps + t] = v;
            sum += v;
        }
        k.row_sums[p] = sum;
    }
    // Output o sits at o * rate / 16000 input samples, a fraction a / 16000 past a sample (a an
    // integer). In steps of 1/1024 that is 8a / 125: never exactly half-way between two steps,
    // and at least 1/250 of a step away from half-way. The double-precision position place()
    // computes is off by at most pos * 2^-52 samples, below 2^33 samples at most 1/512 of a
    // step: too little to cross a half-way point or a whole sample. So below that, exact
    // integer arithmetic here picks the same first sample and phase as the rounding there.
    const std::uint32_t common = std::gcd(rate, recogniser_rate);
    k.period_outputs = recogniser_rate / common;
    k.period_inputs = rate / common;
    k.period_first.resize(k.period_outputs);
    k.period_phase.resize(k.period_outputs);
    for (std::size_t o = 0; o < k.period_outputs; ++o) {
        const std::uint64_t at = o * std::uint64_t{rate};
        std::uint64_t first = at / recogniser_rate;
        const std::uint64_t fraction = at % recogniser_rate;
        // round(fraction * 1024 / 16000), with no exact halves to break
        std::uint64_t phase = (fraction * 2 * kernel_phases + recogniser_rate) / (2 * std::uint64_t{recogniser_rate});
        if (phase == kernel_phases) {
            phase = 0;
            ++first;
        }
        k.period_first[o] = static_cast<std::uint32_t>(first);
        k.period_phase[o] = static_cast<std::uint16_t>(phase);
    }
    return k;
}

struct Slot {
    std::once_flag built;
    std::shared_ptr<const RateKernel> kernel;
};

struct Kept {
    std::mutex lock;
    std::vector<std::pair<std::uint32_t, std::shared_ptr<Slot>>> slots;  // least recently used first
};

Kept& kept() {
    static Kept* k = new Kept;  // never destroyed: a converting thread may outlive static destruction
    return *k;
}

}  // namespace

ResamplerParams resampler_params() {
    return {
        .kept_rates = 4,
        .block_outputs = 128,
    };
}

std::shared_ptr<const RateKernel> kernel_for_rate(std::uint32_t rate) {
    std::shared_ptr<Slot> slot;
    {
        Kept& k = kept();
        const std::lock_guard guard(k.lock);
        auto it = std::find_if(k.slots.begin(), k.slots.end(), [&](const auto& s) { return s.first == rate; });
        if (it != k.slots.end()) {
            slot = it->second;
            k.slots.erase(it);
        } else {
            slot = std::make_shared<Slot>();
            const std::size_t keep = std::max<std::size_t>(resampler_params().kept_rates, 1);
            if (k.slots.size() >= keep) k.slots.erase(k.slots.begin(), k.slots.end() - static_cast<long>(keep - 1));
        }
        k.slots.emplace_back(rate, slot);
    }
    // Built outside the list's lock: a slow build for one rate does not hold up the others.
    std::call_once(slot->built, [&] { slot->kernel = std::make_shared<const RateKernel>(make_kernel(rate)); });
    return slot->kernel;
}

}  // namespace kelvo::dictation
