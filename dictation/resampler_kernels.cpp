#include "dictation/resampler_kernels.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>

#include "dictation/resampler.h"

namespace kelvo::dictation {
namespace {

RateKernel make_kernel(std::uint32_t rate) {
    RateKernel k;
    k.rate = rate;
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
