// The 16 kHz converter against a plain loop of the same arithmetic, bit for bit, and from
// several threads at once.
#include <bit>
#include <cmath>
#include <cstdint>
#include <latch>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dictation/resampler.h"
#include "dictation/resampler_kernels.h"

// The plain loop must round every product and every sum as the converter does.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace kelvo::dictation {
namespace {

// The converter's arithmetic written plainly: kernel per call, one output at a time, each
// output's taps summed in tap order in 32-bit floats, only in-range taps counting near the
// edges, the sum divided by the weight of the taps that counted.
std::vector<float> plain_convert(const std::vector<float>& x, std::uint32_t rate) {
    if (x.empty() || rate == 16000) return x;
    if (rate == 0) return {};
    const int phases = 1024;
    const double r = static_cast<double>(rate) / 16000;
    const double c = std::max(r, 1.0);
    const int half = static_cast<int>(std::ceil(8.0 * c));
    const int taps = 2 * half;
    const double h = 0.475 / c;
    std::vector<float> kernel(static_cast<std::size_t>(phases) * taps);
    for (int p = 0; p < phases; ++p)
        for (int t = 0; t < taps; ++t) {
            const double m = static_cast<double>(p) / phases - (1 - half + t);
            const double s = std::fabs(m) < 1e-9 ? 2.0 * h : std::sin(2.0 * std::numbers::pi * h * m) / (std::numbers::pi * m);
            const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * m / half);
            kernel[static_cast<std::size_t>(p) * taps + t] = static_cast<float>(w * s);
        }
    const auto len = static_cast<long long>(x.size());
    std::vector<float> out(static_cast<std::size_t>(std::floor(static_cast<double>(len) / r)));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double pos = static_cast<double>(i) * r;
        long long first = static_cast<long long>(std::floor(pos));
        long long phase = std::lround((pos - static_cast<double>(first)) * phases);
        if (phase == phases) {
            phase = 0;
            ++first;
        }
        float acc = 0.0f;
        float wsum = 0.0f;
        for (int t = 0; t < taps; ++t) {
            const long long j = first + 1 - half + t;
            if (j < 0 || j >= len) continue;
            const float k = kernel[static_cast<std::size_t>(phase) * taps + t];
            acc += x[static_cast<std::size_t>(j)] * k;
            wsum += k;
        }
        out[i] = std::fabs(wsum) > 1e-6f ? acc / wsum : 0.0f;
    }
    return out;
}

std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& s : v) s = d(gen);
    return v;
}

// The first output whose bits differ, or -1.
long long first_difference(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return static_cast<long long>(i);
    return -1;
}

TEST(Resampler, BitIdenticalToThePlainLoop) {
    // Lengths that are all edge (shorter than any kernel), around one kernel, not a multiple
    // of any lane count, and long enough for every rate's repeating pattern many times over.
    const std::uint32_t rates[] = {8000, 11025, 22050, 44100, 48000, 96000, 44101};
    for (std::uint32_t rate : rates) {
        const std::size_t lengths[] = {0, 1, 2, 3, 5, 17, 31, 47, 48, 49, 97, 1001, rate / 3 + 5, 2 * rate + 7};
        for (std::size_t n : lengths) {
            const auto in = noise(n, rate + static_cast<unsigned>(n));
            const auto expected = plain_convert(in, rate);
            const auto got = convert_to_16k(in, rate);
            ASSERT_EQ(got.size(), expected.size()) << n << " samples at " << rate;
            EXPECT_EQ(first_difference(got, expected), -1) << n << " samples at " << rate;
        }
    }
    // A rate whose pattern repeats only every 16000 outputs, over enough of them.
    const auto in = noise(9 * 44101, 3);
    EXPECT_EQ(first_difference(convert_to_16k(in, 44101), plain_convert(in, 44101)), -1);
}

TEST(Resampler, PlacesFromTheRepeatingPatternEqualTheDoublePrecisionOnesUpToTheLimit) {
    // Side by side, outputs take their first sample and phase from the rate's repeating
    // pattern; the plain loop rounds i * ratio in double precision. They must agree for every
    // output of every input long enough to be handed to the lanes, far beyond what a test can
    // convert: the first outputs, the last ones below the limit, and a spread between.
    const std::uint32_t rates[] = {1, 8000, 11025, 15999, 16001, 22050, 44100, 44101, 48000, 96000, 192000};
    for (std::uint32_t rate : rates) {
        const auto kernel = kernel_for_rate(rate);
        const double ratio = static_cast<double>(rate) / 16000;
        const auto last = static_cast<std::size_t>(static_cast<double>(pattern_exact_below_samples) / ratio);
        std::vector<std::size_t> outputs;
        for (std::size_t i = 0; i < 20000; ++i) outputs.push_back(i);
        for (std::size_t i = last - 20000; i < last; ++i) outputs.push_back(i);
        for (std::size_t j = 0; j < 200000; ++j) outputs.push_back(j * (last / 200000) + j % 7);
        int wrong = 0;
        for (std::size_t i : outputs) {
            const double pos = static_cast<double>(i) * ratio;
            auto first = static_cast<long long>(std::floor(pos));
            long long phase = std::lround((pos - static_cast<double>(first)) * 1024);
            if (phase == 1024) {
                phase = 0;
                ++first;
            }
            const Placement fast = place(i, ratio), kept = pattern_place(*kernel, i);
            if (fast.first == first && fast.phase == phase && kept.first == first && kept.phase == phase) continue;
            if (++wrong <= 3)
                ADD_FAILURE() << "output " << i << " at " << rate << ": " << first << "+" << phase << "/1024, fast "
                              << fast.first << "+" << fast.phase << ", pattern " << kept.first << "+" << kept.phase;
        }
        EXPECT_EQ(wrong, 0) << rate;
    }
}

TEST(Resampler, ThreadsAtDifferentRatesGetTheSameOutputAsOneAtATime) {
    // Rates no other test uses, so that both threads may be first to need their kernels.
    const std::uint32_t rates[] = {32000, 88200};
    const auto in = noise(88200, 11);
    std::vector<float> got[2][2];
    std::latch start(2);
    auto convert_both = [&](int who) {
        start.arrive_and_wait();
        got[who][0] = convert_to_16k(in, rates[who]);
        got[who][1] = convert_to_16k(in, rates[1 - who]);
    };
    std::thread a(convert_both, 0);
    std::thread b(convert_both, 1);
    a.join();
    b.join();
    for (int who = 0; who < 2; ++who)
        for (int which = 0; which < 2; ++which) {
            const std::uint32_t rate = rates[which == 0 ? who : 1 - who];
            const auto alone = convert_to_16k(in, rate);
            ASSERT_EQ(got[who][which].size(), alone.size()) << rate;
            EXPECT_EQ(first_difference(got[who][which], alone), -1) << rate;
        }
}

}  // namespace
}  // namespace kelvo::dictation
