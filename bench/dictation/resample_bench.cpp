// 60 s of 48 kHz mono to 16 kHz: our windowed-sinc converter against libsoxr's high quality.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>
#include <soxr.h>

#include "dictation/resampler.h"

namespace {

std::vector<float> one_minute_at_48k() {
    std::vector<float> v(48000 * 60);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = 0.3f * static_cast<float>(std::sin(0.0523 * static_cast<double>(i)) + 0.2 * std::sin(0.91 * static_cast<double>(i)));
    return v;
}

void Converter(benchmark::State& state) {
    const auto in = one_minute_at_48k();
    for (auto _ : state) benchmark::DoNotOptimize(kelvo::dictation::convert_to_16k(in, 48000));
}
BENCHMARK(Converter)->Unit(benchmark::kMillisecond);

void SoxrHighQuality(benchmark::State& state) {
    const auto in = one_minute_at_48k();
    std::vector<float> out(in.size() / 3 + 16);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    for (auto _ : state) {
        size_t done = 0;
        soxr_oneshot(48000, 16000, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &done, &io, &quality,
                     nullptr);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(SoxrHighQuality)->Unit(benchmark::kMillisecond);

}  // namespace
