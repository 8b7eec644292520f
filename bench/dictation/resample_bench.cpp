// 60 s of mono at 48 kHz and at 44.1 kHz to 16 kHz: our windowed-sinc converter against libsoxr's
// high quality, in one run. ConverterVsSoxr runs both on the same input in every iteration and
// reports each one's milliseconds and their ratio (ours / libsoxr: below 1 is faster), in
// processor time, so that other work on a busy machine weighs on neither side. Those figures
// also go into bench/run.sh's table, libsoxr as their anchor.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <soxr.h>

#include "bench/table_rows.h"
#include "dictation/resampler.h"

namespace {

constexpr int seconds = 60;

std::vector<float> one_minute(std::uint32_t rate) {
    std::vector<float> v(static_cast<std::size_t>(rate) * seconds);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = 0.3f * static_cast<float>(std::sin(0.0523 * static_cast<double>(i)) + 0.2 * std::sin(0.91 * static_cast<double>(i)));
    return v;
}

std::uint32_t rate_of(const benchmark::State& state) { return static_cast<std::uint32_t>(state.range(0)); }

void ours(const std::vector<float>& in, std::uint32_t rate) {
    benchmark::DoNotOptimize(kelvo::dictation::convert_to_16k(in, rate));
}

void soxr_high_quality(const std::vector<float>& in, std::uint32_t rate, std::vector<float>& out) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    size_t done = 0;
    soxr_oneshot(rate, 16000, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &done, &io, &quality, nullptr);
    benchmark::DoNotOptimize(out.data());
}

std::vector<float> soxr_output_for(const std::vector<float>& in, std::uint32_t rate) {
    return std::vector<float>(static_cast<std::size_t>(static_cast<double>(in.size()) * 16000 / rate) + 16);
}

void Converter(benchmark::State& state) {
    const auto in = one_minute(rate_of(state));
    for (auto _ : state) ours(in, rate_of(state));
}
BENCHMARK(Converter)->Arg(48000)->Arg(44100)->Unit(benchmark::kMillisecond);

void SoxrHighQuality(benchmark::State& state) {
    const auto in = one_minute(rate_of(state));
    auto out = soxr_output_for(in, rate_of(state));
    for (auto _ : state) soxr_high_quality(in, rate_of(state), out);
}
BENCHMARK(SoxrHighQuality)->Arg(48000)->Arg(44100)->Unit(benchmark::kMillisecond);

void ConverterVsSoxr(benchmark::State& state) {
    const auto in = one_minute(rate_of(state));
    auto out = soxr_output_for(in, rate_of(state));
    std::clock_t ours_total = 0, soxr_total = 0;
    for (auto _ : state) {
        const std::clock_t a = std::clock();
        ours(in, rate_of(state));
        const std::clock_t b = std::clock();
        soxr_high_quality(in, rate_of(state), out);
        const std::clock_t c = std::clock();
        ours_total += b - a;
        soxr_total += c - b;
    }
    const auto ms = [&](std::clock_t total) {
        return 1000.0 * static_cast<double>(total) / CLOCKS_PER_SEC / static_cast<double>(state.iterations());
    };
    state.counters["ours_ms"] = ms(ours_total);
    state.counters["soxr_ms"] = ms(soxr_total);
    state.counters["ours_over_soxr"] = ms(ours_total) / ms(soxr_total);
    char khz[16];
    std::snprintf(khz, sizeof khz, "%g", rate_of(state) / 1000.0);
    kelvo::bench::keep_row({std::string("converter, 60 s of ") + khz + " kHz mono (ms of CPU)", ms(ours_total),
                            "libsoxr HQ", ms(soxr_total), "", std::nullopt, 1});
}
BENCHMARK(ConverterVsSoxr)->Arg(48000)->Arg(44100)->Unit(benchmark::kMillisecond);

}  // namespace
