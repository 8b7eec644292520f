// The local engine on the base-sized random-weight model (its decode writes about 3 tokens per
// second of audio, as real dictation does): the encoder, the beam decode and the voice-activity
// step at 1, 2 and 4 threads; language detection; the stop's own work beyond the decode; how long
// a stop waits for an encoder pass of the recording's work and what live partials cost; and the
// release-to-text path against whisper-cli from the same source, with both programs' peak
// memory. A table of the figures that matter, with their aims, is printed at the end, and its
// rows go into bench/run.sh's table too. The model is written into the build folder the first
// time this runs.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <whisper.h>

#include "bench/dictation/child_runner.h"
#include "bench/table_rows.h"
#include "dictation/cpu_budget.h"
#include "dictation/model_files.h"
#include "dictation/peak_normaliser.h"
#include "dictation/transcribe_file.h"
#include "dictation/whisper_engine.h"


namespace {

namespace fs = std::filesystem;
using namespace kelvo::dictation;
using Clock = std::chrono::steady_clock;

const std::string final_prompt = "Saved Messages, add to folder, create folder";

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The figures for the closing table, filled in by the benchmarks that measure them.
struct Figures {
    std::mutex mutex;
    std::map<std::string, double> values;
    void set(const std::string& name, double value) {
        std::lock_guard lock(mutex);
        values[name] = value;
    }
    std::optional<double> get(const std::string& name) {
        std::lock_guard lock(mutex);
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
};
Figures& figures() {
    static Figures f;
    return f;
}

using Finished = kelvo::bench::ChildResult;

Finished run(const std::vector<std::string>& args) { return kelvo::bench::run_child(args); }

// The base-sized models, generated once per build folder.
const fs::path& base_models() {
    static const fs::path dir = [] {
        fs::path d = fs::path(KELVO_BENCH_MODELS);
        // A model from before the decode wrote realistic token counts is written again.
        const auto stamp = d / "speech-decode";
        if (!fs::exists(d / speech_model_name) || !fs::exists(d / voice_detector_name) || !fs::exists(stamp)) {
            if (run({KELVO_MAKE_TEST_MODELS, d.string(), "--size", "base", "--decode", "speech"}).exit_code != 0)
                std::fprintf(stderr, "make-test-models failed for %s\n", d.c_str());
            else if (std::FILE* f = std::fopen(stamp.c_str(), "w"))
                std::fclose(f);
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

// The same sound as the microphone gives it: 48 kHz stereo (each 16 kHz sample held for 3 frames).
WavAudio voice_48k_stereo(double seconds) {
    const auto mono = voice_16k(seconds);
    WavAudio recorded{{}, 2, 48000};
    recorded.interleaved.reserve(mono.size() * 6);
    for (float x : mono)
        for (int k = 0; k < 6; ++k) recorded.interleaved.push_back(x);
    return recorded;
}

void use_base_model() {
    static const std::string env = base_models().string();
    set_model_places_for_tests(ModelPlaces{env.c_str(), {}, {}});
}

void warm_engine() {
    use_base_model();
    auto engine = EngineLock::wait();
    (void)engine.ensure_loaded();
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

std::string threads_name(int threads) { return std::to_string(threads) + (threads == 1 ? " thread" : " threads"); }

// One encoder pass (always a 30 s window) at 1, 2 and 4 threads.
void EncoderPass(benchmark::State& s) {
    Whisper w;
    if (!w.state) return s.SkipWithError("the base model did not load");
    const auto audio = voice_16k(5.0);
    const int threads = static_cast<int>(s.range(0));
    whisper_pcm_to_mel_with_state(w.ctx, w.state, audio.data(), static_cast<int>(audio.size()), threads);
    double total = 0;
    for (auto _ : s) {
        const auto t0 = Clock::now();
        if (whisper_encode_with_state(w.ctx, w.state, 0, threads) != 0) return s.SkipWithError("encode failed");
        total += ms_between(t0, Clock::now());
    }
    figures().set("encoder pass, " + threads_name(threads), total / static_cast<double>(s.iterations()));
}
BENCHMARK(EncoderPass)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// whisper_full with beam 5 on 5 s, language given, no voice detector: the whole pass, and the
// decode alone (the pass without its one encoder pass, timed separately on the same state).
void BeamDecode(benchmark::State& s) {
    Whisper w;
    if (!w.state) return s.SkipWithError("the base model did not load");
    const auto audio = voice_16k(5.0);
    const int threads = static_cast<int>(s.range(0));
    auto p = whisper_full_default_params(WHISPER_SAMPLING_BEAM_SEARCH);
    p.beam_search.beam_size = 5;
    p.n_threads = threads;
    p.language = "en";
    p.no_context = true;
    p.print_progress = false;
    p.print_realtime = false;
    p.print_timestamps = false;
    p.suppress_nst = true;
    double full_ms = 0, encoder_ms = 0;
    int tokens = 0;
    for (auto _ : s) {
        const auto t0 = Clock::now();
        if (whisper_full_with_state(w.ctx, w.state, p, audio.data(), static_cast<int>(audio.size())) != 0)
            return s.SkipWithError("decode failed");
        const auto t1 = Clock::now();
        if (whisper_encode_with_state(w.ctx, w.state, 0, threads) != 0) return s.SkipWithError("encode failed");
        const auto t2 = Clock::now();
        full_ms += ms_between(t0, t1);
        encoder_ms += ms_between(t1, t2);
        // A segment's tokens leave out the timestamp that begins it after the first one.
        const int segments = whisper_full_n_segments_from_state(w.state);
        tokens = std::max(segments - 1, 0);
        for (int i = 0; i < segments; ++i) tokens += whisper_full_n_tokens_from_state(w.state, i);
    }
    const double n = static_cast<double>(s.iterations());
    s.counters["full_ms"] = full_ms / n;
    s.counters["decode_ms"] = (full_ms - encoder_ms) / n;
    s.counters["tokens"] = tokens;
    figures().set("beam decode 5 s, " + threads_name(threads), (full_ms - encoder_ms) / n);
    figures().set("beam decode 5 s, tokens", tokens);
}
BENCHMARK(BeamDecode)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The step whisper_full runs first when the voice detector is set, on 30 s. Unpatched its context
// always gets 4 threads; ours gets voice_detector_threads_for(the decode's).
void VoiceActivity30s(benchmark::State& s) {
    whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    auto cp = whisper_vad_default_context_params();
    const int threads = static_cast<int>(s.range(0));
    cp.n_threads = threads;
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
    double total = 0;
    for (auto _ : s) {
        const auto t0 = Clock::now();
        auto* segments = whisper_vad_segments_from_samples(vad, p, audio.data(), static_cast<int>(audio.size()));
        total += ms_between(t0, Clock::now());
        if (segments) whisper_vad_free_segments(segments);
    }
    whisper_vad_free(vad);
    figures().set("voice activity 30 s, " + threads_name(threads), total / static_cast<double>(s.iterations()));
}
BENCHMARK(VoiceActivity30s)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)  // whisper.cpp's default, what an unpatched whisper_full uses: minutes a pass on 2 cores
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void DetectLanguage(benchmark::State& s) {
    warm_engine();
    const auto audio = voice_16k(5.0);
    for (auto _ : s) {
        auto engine = EngineLock::wait();
        auto r = engine.detect_language(audio);
        if (!r.ok()) return s.SkipWithError(r.error.c_str());
    }
}
BENCHMARK(DetectLanguage)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A 10 s recording through the stop's whole path (mono mix, 16 kHz, peak normalising, the checks,
// detection, final decode), against the detection and final decode alone on the same audio
// already at 16 kHz: the difference is the stop's own work. `overhead_percent` = (stop - decode) / decode.
void StopOverhead10s(benchmark::State& s) {
    warm_engine();
    const auto mono = voice_16k(10.0);
    const auto recorded = voice_48k_stereo(10.0);
    double stop_ms = 0, decode_ms = 0;
    for (auto _ : s) {
        auto t0 = Clock::now();
        auto stop = transcribe_audio(recorded, final_prompt);
        auto t1 = Clock::now();
        if (!stop.ok()) return s.SkipWithError(stop.error.c_str());
        auto engine = EngineLock::wait();
        auto decode = engine.transcribe(mono, final_prompt, std::nullopt, false);
        auto t2 = Clock::now();
        if (!decode.ok()) return s.SkipWithError(decode.error.c_str());
        stop_ms += ms_between(t0, t1);
        decode_ms += ms_between(t1, t2);
    }
    s.counters["stop_ms"] = stop_ms / static_cast<double>(s.iterations());
    s.counters["decode_ms"] = decode_ms / static_cast<double>(s.iterations());
    s.counters["overhead_percent"] = decode_ms > 0 ? 100.0 * (stop_ms - decode_ms) / decode_ms : 0;
}
BENCHMARK(StopOverhead10s)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// How long a stop waits for the engine when it comes while the recording's work holds it: the
// language probe's detection on 30 s (its longest), with the stop arriving as the pass begins
// (the spectrogram, which cannot be ended early) and inside its encoder; against the whole pass.
void StopWaitDuringAnEncoderPass(benchmark::State& s) {
    warm_engine();
    auto tail = voice_16k(30.0);
    normalise_peak(tail);
    double worst_ms = 0, pass_ms = 0;
    for (auto _ : s) {
        {
            std::atomic<bool> abort{false};
            const auto t0 = Clock::now();
            auto engine = EngineLock::wait();
            auto r = engine.detect_language(tail, &abort);
            pass_ms = std::max(pass_ms, ms_between(t0, Clock::now()));
            if (!r.ok()) return s.SkipWithError(r.error.c_str());
        }
        for (const bool at_start : {true, false}) {
            std::atomic<bool> abort{false};
            std::mutex m;
            std::condition_variable cv;
            bool inside = false, began = false;
            set_abort_check_hook_for_tests([&] {
                std::lock_guard lock(m);
                inside = true;
                cv.notify_all();
            });
            std::thread probe([&] {
                auto engine = EngineLock::wait();
                {
                    std::lock_guard lock(m);
                    began = true;
                    cv.notify_all();
                }
                (void)engine.detect_language(tail, &abort);
            });
            {
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return at_start ? began : inside; });
            }
            const auto t0 = Clock::now();
            abort = true;  // the stop: the flag first, then it waits for the engine
            { auto engine = EngineLock::wait(); }
            worst_ms = std::max(worst_ms, ms_between(t0, Clock::now()));
            probe.join();
            set_abort_check_hook_for_tests(nullptr);
        }
    }
    s.counters["worst_wait_ms"] = worst_ms;
    s.counters["whole_pass_ms"] = pass_ms;
    figures().set("stop wait, worst", worst_ms);
    figures().set("stop wait, whole pass", pass_ms);
}
BENCHMARK(StopWaitDuringAnEncoderPass)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The CPU that live partials take while recording: the page asks every 1.2 s; a partial decodes
// the last 8 s greedily in the probe's language and is skipped while the engine is busy, as the
// session does. 12 s of recording in real time; CPU seconds of this process per second.
void LivePartialsCpu(benchmark::State& s) {
    warm_engine();
    auto tail = voice_16k(8.0);
    normalise_peak(tail);
    const auto period = std::chrono::milliseconds(1200);
    const auto recording = std::chrono::seconds(12);
    double per_second = 0;
    auto cpu_s = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    for (auto _ : s) {
        std::atomic<bool> abort{false};
        std::vector<std::thread> asks;
        const double cpu0 = cpu_s();
        const auto start = Clock::now();
        for (auto at = start; at < start + recording; at += period) {
            std::this_thread::sleep_until(at);
            asks.emplace_back([&] {
                auto engine = EngineLock::try_take();
                if (!engine) return;  // busy: answered "" at once
                (void)engine->transcribe(tail, "Saved Messages, add to folder", "en", true, &abort);
            });
        }
        std::this_thread::sleep_until(start + recording);
        abort = true;  // the stop
        for (auto& t : asks) t.join();
        per_second = (cpu_s() - cpu0) / std::chrono::duration<double>(recording).count();
    }
    s.counters["cpu_s_per_s"] = per_second;
    figures().set("live partials, CPU s per s", per_second);
}
BENCHMARK(LivePartialsCpu)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// `seconds` of the voice as a 16-bit WAV file at 16 kHz.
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

#ifdef KELVO_WHISPER_CLI
std::vector<std::string> whisper_cli_args(const std::string& wav, const std::string& language) {
    const auto dir = base_models();
    return {KELVO_WHISPER_CLI, "-m", (dir / speech_model_name).string(), "-f", wav, "-t", std::to_string(engine_threads()),
            "-bs", "5", "-l", language, "--prompt", final_prompt, "-sns", "-ng", "-nfa",
            "-np", "--vad", "-vm", (dir / voice_detector_name).string(), "-vt", "0.5", "-vspd", "250", "-vsd",
            "350", "-vp", "250", "-vo", "0.1"};
}
#endif

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Release to text: from the stop's 48 kHz stereo recording to the text, through the functions
// the stop uses (mix, 16 kHz, normalise, the checks, the final decode in the language the probe
// found), with the model loaded at start-up as the application does. whisper-cli runs on the same
// audio already at 16 kHz, same model, threads, beam, language and voice detector, loading the
// model each time (not "-nt": that decodes without the timestamp tokens the engine keeps).
// The two take turns and each figure is a median: one encoder pass varies by 15 % or more from
// one run to the next on a shared machine, so runs of one program after the other's would
// measure the machine's moods as much as the programs.
void ReleaseToText(benchmark::State& s) {
    warm_engine();
    const int seconds = static_cast<int>(s.range(0));
    const auto recorded = voice_48k_stereo(seconds);
#ifdef KELVO_WHISPER_CLI
    const auto args = whisper_cli_args(voice_wav(seconds).string(), "en");
#endif
    std::vector<double> ours, theirs;
    double peak = 0;
    for (auto _ : s) {
        const auto t0 = Clock::now();
        auto text = transcribe_audio(recorded, final_prompt, "en");
        ours.push_back(ms_between(t0, Clock::now()));
        if (!text.ok()) return s.SkipWithError(text.error.c_str());
#ifdef KELVO_WHISPER_CLI
        const auto t1 = Clock::now();
        const auto f = run(args);
        theirs.push_back(ms_between(t1, Clock::now()));
        if (f.exit_code != 0) return s.SkipWithError("whisper-cli failed");
        peak = std::max(peak, f.peak_mib);
#endif
    }
    const std::string length = std::to_string(seconds) + " s";
    s.counters["ours_median_ms"] = median(ours);
    figures().set("release to text " + length, median(ours));
    if (theirs.empty()) return;
    s.counters["whisper_cli_median_ms"] = median(theirs);
    s.counters["peak_mib"] = peak;
    figures().set("whisper-cli release to text " + length, median(theirs));
    figures().set("whisper-cli peak MiB " + length, peak);
}
BENCHMARK(ReleaseToText)->ArgName("seconds")->Arg(5)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The whole `kelvo-flow transcribe` process (load, detection, final decode) with its peak memory,
// against whisper-cli detecting the language too.
void TranscribeCommand(benchmark::State& s) {
    const int seconds = static_cast<int>(s.range(0));
    const auto wav = voice_wav(seconds).string();
    const auto dir = base_models().string();
    ::setenv("KELVO_WHISPER_MODELS", dir.c_str(), 1);
    double total = 0, peak = 0;
    for (auto _ : s) {
        const auto t0 = Clock::now();
        const auto f = run({KELVO_FLOW_PROGRAM, "transcribe", wav});
        total += ms_between(t0, Clock::now());
        if (f.exit_code != 0) return s.SkipWithError("kelvo-flow transcribe failed");
        peak = std::max(peak, f.peak_mib);
    }
    s.counters["peak_mib"] = peak;
    figures().set("kelvo-flow transcribe " + std::to_string(seconds) + " s", total / static_cast<double>(s.iterations()));
    figures().set("kelvo-flow transcribe peak MiB " + std::to_string(seconds) + " s", peak);
}
BENCHMARK(TranscribeCommand)->ArgName("seconds")->Arg(5)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

#ifdef KELVO_WHISPER_CLI
void WhisperCliDetecting(benchmark::State& s) {
    const int seconds = static_cast<int>(s.range(0));
    const auto args = whisper_cli_args(voice_wav(seconds).string(), "auto");
    double total = 0, peak = 0;
    for (auto _ : s) {
        const auto t0 = Clock::now();
        const auto f = run(args);
        total += ms_between(t0, Clock::now());
        if (f.exit_code != 0) return s.SkipWithError("whisper-cli failed");
        peak = std::max(peak, f.peak_mib);
    }
    s.counters["peak_mib"] = peak;
    figures().set("whisper-cli detecting " + std::to_string(seconds) + " s", total / static_cast<double>(s.iterations()));
    figures().set("whisper-cli detecting peak MiB " + std::to_string(seconds) + " s", peak);
}
BENCHMARK(WhisperCliDetecting)->ArgName("seconds")->Arg(5)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
#endif

// The closing table's rows: figure, ours, whisper-cli where it is the anchor, aim, met or missed.
std::vector<kelvo::bench::Row> table_rows() {
    using kelvo::bench::Row;
    auto& f = figures();
    std::vector<Row> rows;
    auto against_cli = [&](const std::string& name, std::optional<double> ours, const std::string& cli_name,
                           std::optional<double> cli) {
        std::optional<bool> met;
        if (ours && cli) met = *ours <= *cli;
        rows.push_back(Row{name, ours, cli_name, cli, "ratio <= 1.0", met, 0});
    };
    auto alone = [&](const std::string& name, std::optional<double> ours, const std::string& aim, std::optional<bool> met,
                     int decimals = 0) {
        rows.push_back(Row{name, ours, "", std::nullopt, aim, met, decimals});
    };
    for (int seconds : {5, 10, 30})
        against_cli("release to text " + std::to_string(seconds) + " s (ms)", f.get("release to text " + std::to_string(seconds) + " s"),
                    "whisper-cli", f.get("whisper-cli release to text " + std::to_string(seconds) + " s"));
    {
        const auto ours = f.get("release to text 5 s");
        alone("release to text 5 s, language known (ms)", ours, "<= 1500", ours ? std::optional<bool>(*ours <= 1500) : std::nullopt);
    }
    for (int seconds : {5, 30})
        against_cli("peak memory transcribing " + std::to_string(seconds) + " s (MiB)",
                    f.get("kelvo-flow transcribe peak MiB " + std::to_string(seconds) + " s"), "whisper-cli",
                    f.get("whisper-cli peak MiB " + std::to_string(seconds) + " s"));
    for (int seconds : {5, 30}) {
        const std::string s = std::to_string(seconds) + " s";
        against_cli("kelvo-flow transcribe " + s + ", detecting (ms)", f.get("kelvo-flow transcribe " + s), "whisper-cli detecting",
                    f.get("whisper-cli detecting " + s));
        against_cli("  its peak memory (MiB)", f.get("kelvo-flow transcribe peak MiB " + s), "whisper-cli detecting",
                    f.get("whisper-cli detecting peak MiB " + s));
    }
    {
        const auto worst = f.get("stop wait, worst");
        const auto pass = f.get("stop wait, whole pass");
        alone("stop wait in an encoder pass (ms)", worst, "< pass", worst && pass ? std::optional<bool>(*worst < *pass) : std::nullopt);
        alone("  the whole pass it no longer waits for (ms)", pass, "", std::nullopt);
    }
    alone("live partials while recording (CPU s per s)", f.get("live partials, CPU s per s"), "", std::nullopt, 2);
    alone("beam decode 5 s, tokens", f.get("beam decode 5 s, tokens"), "about 15", std::nullopt);
    for (const char* what : {"encoder pass", "beam decode 5 s", "voice activity 30 s"})
        for (int threads : {1, 2, 4})
            alone(std::string(what) + ", " + threads_name(threads) + " (ms)", f.get(std::string(what) + ", " + threads_name(threads)),
                  "", std::nullopt);
    return rows;
}

// The closing table: every row, "-" for what this run did not measure.
void print_table(const std::vector<kelvo::bench::Row>& rows) {
    auto cell = [](std::optional<double> v, int decimals) {
        if (!v) return std::string("-");
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", decimals, *v);
        return std::string(text);
    };
    std::printf("\n%-44s %12s %12s %7s %12s %7s\n", "figure", "ours", "whisper-cli", "ratio", "aim", "");
    for (const auto& r : rows) {
        std::optional<double> ratio;
        if (r.ours && r.anchor && *r.anchor > 0) ratio = *r.ours / *r.anchor;
        std::printf("%-44s %12s %12s %7s %12s %7s\n", r.figure.c_str(), cell(r.ours, r.decimals).c_str(), cell(r.anchor, r.decimals).c_str(),
                    cell(ratio, 2).c_str(), r.aim.c_str(), r.met ? (*r.met ? "met" : "missed") : "");
    }
    std::printf("engine threads here: %d of %d usable CPUs; voice detector threads: %d\n", engine_threads(), usable_cpus(),
                voice_detector_threads_for(engine_threads()));
}

// What this run measured, for bench/run.sh's table; rows with no figure at all are left out.
bool append_measured_rows(const std::vector<kelvo::bench::Row>& rows) {
    std::vector<kelvo::bench::Row> measured;
    for (const auto& r : rows)
        if (r.ours || r.anchor) measured.push_back(r);
    return kelvo::bench::append_rows(measured);
}

}  // namespace

int main(int argc, char** argv) {
    kelvo::bench::start_child_runner();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto rows = table_rows();
    print_table(rows);
    return append_measured_rows(rows) ? 0 : 1;
}
