#include "dictation/session.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "app/handle.h"
#include "app/log.h"
#include "app/shared_state.h"
#include "app/threads.h"
#include "dictation/capture.h"
#include "dictation/peak_normaliser.h"
#include "dictation/recogniser.h"
#include "dictation/recording_buffer.h"
#include "dictation/resampler.h"
#include "dictation/utf8_text.h"
#include "dictation/whisper_engine.h"
#include "dictation/workers.h"

namespace kelvo::dictation {
namespace {

using namespace std::chrono_literals;

struct RecogniserState {
    bool active = false;
    std::size_t fed = 0;
};

struct SessionState {
    std::atomic<bool> abort{false};
    Guarded<std::optional<std::string>> language;
    Guarded<RecogniserState> recogniser;
    Guarded<std::string> hints;

    // The English locale, read once per process.
    std::mutex locale_mutex;
    std::condition_variable locale_cv;
    enum class Lookup { not_run, running, done } lookup = Lookup::not_run;
    std::optional<std::string> english_locale;
};

SessionState& state() {
    static auto* s = new SessionState();  // outlives the detached workers
    return *s;
}

std::uint64_t generation() { return shared().session_generation.load(); }

platform::Clock* clock() { return app::handle().clock; }

void sleep_for(std::chrono::milliseconds d) {
    if (auto* c = clock()) c->sleep_for(d);
}

std::chrono::steady_clock::time_point now() {
    auto* c = clock();
    return c ? c->monotonic_now() : std::chrono::steady_clock::now();
}

long long ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now() - t).count();
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::optional<std::string> read_english_locale() {
    auto& s = state();
    std::unique_lock lock(s.locale_mutex);
    if (s.lookup == SessionState::Lookup::done) return s.english_locale;
    if (s.lookup == SessionState::Lookup::running) {
        s.locale_cv.wait(lock, [&] { return s.lookup == SessionState::Lookup::done; });
        return s.english_locale;
    }
    s.lookup = SessionState::Lookup::running;
    lock.unlock();
    std::optional<std::string> locale;
    try {
        locale = recogniser().english_locale();
    } catch (...) {
        locale.reset();
    }
    lock.lock();
    s.english_locale = locale;
    s.lookup = SessionState::Lookup::done;
    s.locale_cv.notify_all();
    lock.unlock();
    log::line("[speech] Apple on-device English: " + (locale ? *locale : std::string("none")));
    return locale;
}

std::optional<std::string> known_english_locale() {
    auto& s = state();
    std::lock_guard lock(s.locale_mutex);
    return s.lookup == SessionState::Lookup::done ? s.english_locale : std::nullopt;
}

void recogniser_feeder(std::uint64_t g) {
    auto& s = state();
    const auto locale = known_english_locale();
    if (!locale || recogniser().auth_status() != 3) return;
    if (!recogniser().start(*locale, s.hints.read())) return;
    bool current = false;
    s.recogniser.update([&](RecogniserState& r) {
        if (generation() != g) return;
        r.active = true;
        r.fed = 0;
        current = true;
    });
    if (!current) return;
    for (;;) {
        if (generation() != g) return;
        sleep_for(50ms);
        bool go_on = false;
        s.recogniser.update([&](RecogniserState& r) {
            if (generation() != g || !r.active) return;
            go_on = true;
            recording().inspect([&](const Recording& rec) {  // recogniser lock, then buffer lock
                if (rec.samples.size() > r.fed) {
                    recogniser().append(std::span(rec.samples).subspan(r.fed), rec.sample_rate);
                    r.fed = rec.samples.size();
                }
                return 0;
            });
        });
        if (!go_on) return;
    }
}

void language_probe(std::uint64_t g) {
    auto& s = state();
    float next = 2.0f;
    while (generation() == g && next <= 20.0f) {
        sleep_for(250ms);
        if (recorded_seconds() < next) continue;
        next += 1.5f;
        auto tail = tail_16k(30.0f);
        normalise_peak(tail);
        auto engine = EngineLock::try_take();
        if (!engine) continue;
        if (engine->ensure_loaded()) return;
        auto detected = engine->detect_language(tail);
        if (detected.ok() && detected.value->probability >= 0.75f) {
            s.language.update([&](std::optional<std::string>& cached) {
                if (generation() == g) cached = detected.value->code;
            });
            return;
        }
    }
}

std::optional<std::string> copy_language() { return state().language.read(); }

}  // namespace

void start_recording() {
    auto& s = state();
    stop_capture();
    clear_recording();
    s.abort.store(false);
    shared().recording_active.store(true);
    const std::uint64_t g = ++shared().session_generation;
    s.language.update([](std::optional<std::string>& l) { l.reset(); });
    start_capture(g);
    spawn_session_worker("language probe", [g] { language_probe(g); });
    s.recogniser.update([](RecogniserState& r) { r.active = false; });
    if (recogniser().auth_status() == 3 && read_english_locale())
        spawn_session_worker("recogniser feeder", [g] { recogniser_feeder(g); });
}

Outcome<std::string> stop_and_transcribe(const std::optional<std::string>& prompt) {
    using R = Outcome<std::string>;
    auto& s = state();
    const auto t0 = now();
    s.abort.store(true);
    ++shared().session_generation;
    shared().recording_active.store(false);
    stop_capture();  // waits until the stream is released, so the last buffer has landed

    Recording rec = take_recording();
    bool recogniser_in_play = false;
    s.recogniser.update([&](RecogniserState& r) {
        if (!r.active) return;
        r.active = false;
        if (r.fed < rec.samples.size())
            recogniser().append(std::span(rec.samples).subspan(r.fed), rec.sample_rate);
        recogniser().end_audio();
        recogniser_in_play = true;
    });
    const double secs = static_cast<double>(rec.samples.size()) / (rec.sample_rate == 0 ? 1 : rec.sample_rate);
    auto cancel_recogniser = [&] {
        if (recogniser_in_play) recogniser().cancel();
    };
    if (rec.samples.empty()) {
        cancel_recogniser();
        log::line("[rec] stopped: nothing recorded");
        return R::failure("MIC_SILENT");
    }
    if (secs < 0.05) {
        cancel_recogniser();
        log::line("[rec] stopped: too short (" + fixed(secs, 2) + " s)");
        return R::success("");
    }
    if (std::all_of(rec.samples.begin(), rec.samples.end(), [](float x) { return x == 0.0f; })) {
        cancel_recogniser();
        log::line("[rec] stopped: only silence (" + fixed(secs, 1) + " s)");
        return R::failure("MIC_SILENT");
    }

    auto samples = convert_to_16k(rec.samples, rec.sample_rate);
    rec.samples = {};
    normalise_peak(samples);
    const std::string used_prompt = prompt ? *prompt : default_final_prompt;
    std::optional<std::string> language = copy_language();
    std::optional<EngineLock> engine;

    if (recogniser_in_play) {
        if (!language) {
            engine.emplace(EngineLock::wait());
            if (auto error = engine->ensure_loaded()) {
                cancel_recogniser();
                return R::failure(*error);
            }
            auto detected = engine->detect_language(samples);
            if (detected.ok()) language = detected.value->code;
        }
        if (language == "en") {
            auto text = recogniser().finish(3000);
            if (text && !trim(*text).empty()) {
                s.language.update([](std::optional<std::string>& l) { l.reset(); });
                log::line("[rec] " + fixed(secs, 1) + " s of audio → " + std::to_string(count_characters(*text)) +
                          " chars (en, Apple on-device) ready " + std::to_string(ms_since(t0)) + " ms after the stop");
                return R::success(*text);
            }
            log::line("[rec] Apple's recogniser gave no text: Whisper instead");
        } else {
            cancel_recogniser();
        }
    }

    if (!engine) engine.emplace(EngineLock::wait());
    s.language.update([&](std::optional<std::string>& cached) {
        if (cached) language = std::move(cached);
        cached.reset();
    });
    if (auto error = engine->ensure_loaded()) return R::failure(*error);
    const auto t1 = now();
    auto result = engine->transcribe(samples, used_prompt, language, /*quick=*/false);
    if (!result.ok()) return R::failure(result.error);
    log::line("[rec] " + fixed(secs, 1) + " s of audio → " + std::to_string(count_characters(result.value->text)) +
              " chars (" + result.value->language + ") in " + std::to_string(ms_since(t1)) + " ms");
    return R::success(std::move(result.value->text));
}

Outcome<std::string> live_partial(const std::optional<std::string>& prompt) {
    using R = Outcome<std::string>;
    auto& s = state();
    if (recorded_seconds() < 0.25f) return R::success("");
    auto language = copy_language();
    const bool recogniser_active = s.recogniser.read().active;
    if (recogniser_active && (!language || *language == "en")) return R::success(recogniser().partial());
    auto tail = tail_16k(8.0f);
    normalise_peak(tail);
    auto engine = EngineLock::try_take();
    if (!engine) return R::success("");
    language = copy_language();
    if (auto error = engine->ensure_loaded()) return R::failure(*error);
    auto result = engine->transcribe(tail, prompt ? *prompt : default_live_prompt, language, /*quick=*/true, &s.abort);
    return R::success(result.ok() ? result.value->text : "");
}

void abort_recording() {
    auto& s = state();
    s.abort.store(true);
    ++shared().session_generation;
    shared().recording_active.store(false);
    stop_capture();
    s.recogniser.update([](RecogniserState& r) {
        if (!r.active) return;
        r.active = false;
        recogniser().cancel();
    });
    clear_recording();
}

std::string clean_speech_hints(const std::vector<std::string>& words) {
    std::string joined;
    for (std::string word : words) {
        std::replace(word.begin(), word.end(), '\n', ' ');
        const auto t = trim(word);
        if (t.empty()) continue;
        if (!joined.empty()) joined += '\n';
        joined += t;
    }
    return joined;
}

void set_speech_hints(const std::vector<std::string>& words) {
    auto cleaned = clean_speech_hints(words);
    state().hints.update([&](std::string& h) { h = std::move(cleaned); });
}

std::string speech_hints() { return state().hints.read(); }

void start_english_locale_lookup() {
    threads::start_one_shot("english recogniser lookup", [] { read_english_locale(); });
}

void reset_session_for_tests() {
    auto& s = state();
    s.language.update([](std::optional<std::string>& l) { l.reset(); });
    s.recogniser.update([](RecogniserState& r) { r = {}; });
    s.hints.update([](std::string& h) { h.clear(); });
    std::lock_guard lock(s.locale_mutex);
    s.lookup = SessionState::Lookup::not_run;
    s.english_locale.reset();
}

}  // namespace kelvo::dictation
