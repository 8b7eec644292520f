// The local engine on the base-sized random-weight model: one encoder pass, language detection,
// a final decode of 5 s, whisper.cpp's voice-activity step on 30 s with its default 4 threads
// against ours, the stop's own work beyond the decode, resident memory with the model loaded,
// and `kelvo-flow transcribe` against whisper-cli on 5, 10 and 30 s files. The model is written
// into the build folder the first time this runs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <whisper.h>

#include "dictation/cpu_budget.h"
#include "dictation/model_files.h"
#include "dictation/transcribe_file.h"
#include "dictation/whisper_engine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace kelvo::dictation;

int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Their output would only interleave with the table.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The base-sized models, generated once per build folder.
const fs::path& base_models() {
    static const fs::path dir = [] {
        fs::path d = fs::path(KELVO_BENCH_MODELS);
        if (!fs::exists(d / speech_model_name) || !fs::exists(d / voice_detector_name)) {
            if (run({KELVO_MAKE_TEST_MODELS, d.string(), "--size", "base"}) != 0)
                std::fprintf(stderr, "make-test-models failed for %s\n", d.c_str());
        }
        return d;
    }();
    return dir;
}

// Speech-like sound: a few harmonics swept slowly, with pauses, at 16 kHz.
std::vector<float> voice_16k(double seconds) {
    std::vector<float> v(static_cast<std::size_t>(seconds * 16000));
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) / 16000.0;
        const bool voiced = std::fmod(t, 2.0) < 1.4;
        const double f = 140.0 + 30.0 * std::sin(t * 1.3);
        v[i] = voiced ? static_cast<float>(0.3 * std::sin(2 * M_PI * f * t) + 0.1 * std::sin(6 * M_PI * f * t)) : 0.0f;
    }
    return v;
}

void use_base_model() {
    static const std::string env = base_models().string();
    set_model_places_for_tests(ModelPlaces{env.c_str(), {}, {}});
}

struct Whisper {
    whisper_context* ctx = nullptr;
    whisper_state* state = nullptr;
    Whisper() {
        whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
        auto cp = whisper_context_default_params();
        cp.use_gpu = false;
        cp.flash_attn = false;
        ctx = whisper_init_from_file_with_params_no_state((base_models() / speech_model_name).c_str(), cp);
        if (ctx) state = whisper_init_state(ctx);
    }
    ~Whisper() {
        if (state) whisper_free_state(state);
        if (ctx) whisper_free(ctx);
    }
};

void EncoderPass(benchmark::State& s) {
    Whisper w;
    if (!w.state) return s.SkipWithError("the base model did not load");
    const auto audio = voice_16k(5.0);
    const int threads = engine_threads();
    whisper_pcm_to_mel_with_state(w.ctx, w.state, audio.data(), static_cast<int>(audio.size()), threads);
    for (auto _ : s)
        if (whisper_encode_with_state(w.ctx, w.state, 0, threads) != 0) return s.SkipWithError("encode failed");
    s.counters["threads"] = threads;
}
BENCHMARK(EncoderPass)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void DetectLanguage(benchmark::State& s) {
    use_base_model();
    const auto audio = voice_16k(5.0);
    for (auto _ : s) {
        auto engine = EngineLock::wait();
        auto r = engine.detect_language(audio);
        if (!r.ok()) return s.SkipWithError(r.error.c_str());
    }
}
BENCHMARK(DetectLanguage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void FinalDecode5s(benchmark::State& s) {
    use_base_model();
    const auto audio = voice_16k(5.0);
    for (auto _ : s) {
        auto engine = EngineLock::wait();
        auto r = engine.transcribe(audio, "Saved Messages, add to folder, create folder", "en", false);
        if (!r.ok()) return s.SkipWithError(r.error.c_str());
    }
}
BENCHMARK(FinalDecode5s)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A 10 s recording as the microphone gives it (48 kHz stereo) through the stop's whole path
// (mono mix, 16 kHz, peak normalising, the checks, detection, final decode), against the
// detection and final decode alone on the same audio already at 16 kHz: the difference is the
// stop's own work. Counter `overhead_percent` = (stop - decode) / decode.
void StopOverhead10s(benchmark::State& s) {
    use_base_model();
    const auto mono = voice_16k(10.0);
    kelvo::dictation::WavAudio recorded{{}, 2, 48000};
    recorded.interleaved.reserve(mono.size() * 6);
    for (float x : mono)
        for (int k = 0; k < 6; ++k) recorded.interleaved.push_back(x);  // 3 frames of 2 channels each
    const std::string prompt = "Saved Messages, add to folder, create folder";
    { auto warm = EngineLock::wait(); (void)warm.ensure_loaded(); }
    double stop_ms = 0, decode_ms = 0;
    for (auto _ : s) {
        auto t0 = std::chrono::steady_clock::now();
        auto stop = transcribe_audio(recorded, prompt);
        auto t1 = std::chrono::steady_clock::now();
        if (!stop.ok()) return s.SkipWithError(stop.error.c_str());
        auto engine = EngineLock::wait();
        auto decode = engine.transcribe(mono, prompt, std::nullopt, false);
        auto t2 = std::chrono::steady_clock::now();
        if (!decode.ok()) return s.SkipWithError(decode.error.c_str());
        stop_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
        decode_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    s.counters["stop_ms"] = stop_ms / static_cast<double>(s.iterations());
    s.counters["decode_ms"] = decode_ms / static_cast<double>(s.iterations());
    s.counters["overhead_percent"] = decode_ms > 0 ? 100.0 * (stop_ms - decode_ms) / decode_ms : 0;
}
BENCHMARK(StopOverhead10s)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Resident memory of this process with the base-sized model loaded, against the model file.
long resident_kib() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
    std::fclose(f);
    return kib;
}

void ResidentMemoryWithModel(benchmark::State& s) {
    use_base_model();
    for (auto _ : s) {
        auto engine = EngineLock::wait();
        if (auto error = engine.ensure_loaded()) return s.SkipWithError(error->c_str());
        auto r = engine.transcribe(voice_16k(5.0), "", "en", false);  // buffers a decode allocates
        if (!r.ok()) return s.SkipWithError(r.error.c_str());
    }
    std::error_code ec;
    s.counters["resident_mib"] = static_cast<double>(resident_kib()) / 1024.0;
    s.counters["model_file_mib"] =
        static_cast<double>(fs::file_size(base_models() / speech_model_name, ec)) / (1024.0 * 1024.0);
}
BENCHMARK(ResidentMemoryWithModel)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The step whisper_full runs first when the voice detector is set. Unpatched, its context always
// gets 4 threads; our build gives it the decode's count capped at the hardware threads.
void VoiceActivity30s(benchmark::State& s) {
    whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    auto cp = whisper_vad_default_context_params();
    cp.n_threads = static_cast<int>(s.range(0));
    cp.use_gpu = false;
    whisper_vad_context* vad =
        whisper_vad_init_from_file_with_params((base_models() / voice_detector_name).c_str(), cp);
    if (!vad) return s.SkipWithError("the voice detector did not load");
    const auto audio = voice_16k(30.0);
    auto p = whisper_vad_default_params();
    p.threshold = 0.5f;
    p.min_speech_duration_ms = 250;
    p.min_silence_duration_ms = 350;
    p.speech_pad_ms = 250;
    for (auto _ : s) {
        auto* segments = whisper_vad_segments_from_samples(vad, p, audio.data(), static_cast<int>(audio.size()));
        if (segments) whisper_vad_free_segments(segments);
    }
    whisper_vad_free(vad);
}
BENCHMARK(VoiceActivity30s)
    ->ArgName("threads")
    ->Arg(4)  // whisper.cpp's default, what an unpatched whisper_full uses
    ->Arg(std::min(engine_threads(), usable_cpus()))  // what the patched decode gives the detector
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)  // 4 threads on 2 cores take minutes a pass
    ->UseRealTime();

// `seconds` of the same sound as a 16-bit WAV file at 16 kHz.
fs::path voice_wav(int seconds) {
    const fs::path path = base_models() / ("voice-" + std::to_string(seconds) + "s.wav");
    if (fs::exists(path)) return path;
    const auto audio = voice_16k(seconds);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return path;
    auto u32 = [&](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const auto bytes = static_cast<std::uint32_t>(audio.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(16000);
    u32(32000);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    for (float x : audio) {
        const auto v = static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
        std::fwrite(&v, 2, 1, f);
    }
    std::fclose(f);
    return path;
}

// The whole `kelvo-flow transcribe` process (load, detection, final decode) against whisper-cli on
// the same file and model with the same threads, beam, prompt, language detection and voice detector.
void TranscribeCommand(benchmark::State& s) {
    const auto wav = voice_wav(static_cast<int>(s.range(0))).string();
    const auto dir = base_models().string();
    ::setenv("KELVO_WHISPER_MODELS", dir.c_str(), 1);
    for (auto _ : s)
        if (run({KELVO_FLOW_PROGRAM, "transcribe", wav}) != 0) return s.SkipWithError("kelvo-flow transcribe failed");
}
BENCHMARK(TranscribeCommand)->ArgName("seconds")->Arg(5)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

#ifdef KELVO_WHISPER_CLI
void WhisperCli(benchmark::State& s) {
    const auto wav = voice_wav(static_cast<int>(s.range(0))).string();
    const auto dir = base_models();
    const std::vector<std::string> args = {
        KELVO_WHISPER_CLI, "-m", (dir / speech_model_name).string(), "-f", wav, "-t", std::to_string(engine_threads()),
        "-bs", "5", "-l", "auto", "--prompt", "Saved Messages, add to folder, create folder", "-sns", "-ng", "-nfa",
        "-np", "-nt", "--vad", "-vm", (dir / voice_detector_name).string(), "-vt", "0.5", "-vspd", "250", "-vsd",
        "350", "-vp", "250", "-vo", "0.1"};
    for (auto _ : s)
        if (run(args) != 0) return s.SkipWithError("whisper-cli failed");
}
BENCHMARK(WhisperCli)->ArgName("seconds")->Arg(5)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
#endif

}  // namespace
