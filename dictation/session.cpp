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
#include "dictation/parameters.h"
#include "dictation/peak_normaliser.h"
#include "dictation/recogniser.h"
#include "dictation/recording_buffer.h"
#include "dictation/resampler.h"
#include "dictation/utf8_text.h"
#include "dictation/workers.h"
#include "platform/speech_facility.h"

namespace kelvo::dictation {
namespace {

using std::chrono::milliseconds;

struct RecogniserState {
    bool active = false;           // a recognition of `generation` is open and being fed
    std::size_t fed = 0;           // samples of that session's audio handed to it
    std::uint64_t generation = 0;
    bool finishing = false;        // a stop collects its recognition's text: no new one starts
    bool stopping = false;         // a stop has claimed this recognition before ending its session
};

// The early language probe's confident guess, for the session that made it.
struct LanguageGuess {
    std::uint64_t generation = 0;
    std::string code;
};

// Locks: the recogniser lock is taken before the buffer lock (the feeder), the engine lock
// before the language lock (the probe, the stop); the hints, locale and hooks locks are leaves.
// The stop takes the buffer lock and the recogniser lock one after the other. Calls into the
// recogniser made under the recogniser lock take only the bridge's own locks.
struct SessionState {
    std::atomic<bool> abort{false};
    Guarded<std::optional<LanguageGuess>> language;
    Guarded<RecogniserState> recogniser;
    Guarded<std::string> hints;

    // The English locale, read once per process.
    std::mutex locale_mutex;
    std::condition_variable locale_cv;
    enum class Lookup { not_run, running, done } lookup = Lookup::not_run;
    std::optional<std::string> english_locale;

    std::mutex hooks_mutex;
    LanguageProbeHooks probe_hooks;  // tests only
    StopHooks stop_hooks;            // tests only
};

SessionState& state() {
    static auto* s = new SessionState();  // outlives the detached workers
    return *s;
}

const SessionParameters& session_parameters() {
    static const SessionParameters p = default_session_parameters();
    return p;
}

std::uint64_t generation() { return shared().session_generation.load(); }

platform::Clock* clock() { return app::handle().clock; }

void sleep_for(milliseconds d) {
    if (auto* c = clock()) c->sleep_for(d);
}

std::chrono::steady_clock::time_point now() {
    auto* c = clock();
    return c ? c->monotonic_now() : std::chrono::steady_clock::now();
}

long long ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<milliseconds>(now() - t).count();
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

// The guess of session `g`, if the probe made one for it.
std::optional<std::string> language_of(std::uint64_t g) {
    auto guess = state().language.read();
    if (guess && guess->generation == g) return guess->code;
    return std::nullopt;
}

// Under the recogniser lock: hands the new audio of session `g` to its recognition. False once
// the feeder should end; a recognition whose session ended without a stop or an abort taking
// it (a new start came first) is closed here.
bool feed(std::uint64_t g) {
    bool go_on = false;
    state().recogniser.update([&](RecogniserState& r) {
        if (!r.active || r.generation != g) return;
        if (generation() != g) {
            if (r.stopping) return;  // the stop takes it and collects its text
            r.active = false;
            recogniser().cancel();
            return;
        }
        go_on = true;
        recordings().inspect([&](const Recordings& b) {  // recogniser lock, then buffer lock
            const Recording& rec = b.current;
            if (rec.generation == g && rec.samples.size() > r.fed) {
                recogniser().append(std::span(rec.samples).subspan(r.fed), rec.sample_rate);
                r.fed = rec.samples.size();
            }
            return 0;
        });
    });
    return go_on;
}

void recogniser_feeder(std::uint64_t g) {
    auto& s = state();
    const auto period = milliseconds(session_parameters().feeder_period_ms);
    const auto locale = read_english_locale();  // waits for the launch-time look-up when it runs
    if (!locale || recogniser().auth_status() != platform::speech_status::authorised) return;
    const std::string hints = s.hints.read();
    // The recognition starts under the recogniser lock, with the session checked before and
    // after: a feeder that comes late never replaces a newer session's recognition, and one
    // whose session ends while it starts closes what it opened.
    for (;;) {
        enum class Step { end, wait, started } step = Step::end;
        s.recogniser.update([&](RecogniserState& r) {
            if (generation() != g) return;
            if (r.finishing) {
                step = Step::wait;
                return;
            }
            if (!recogniser().start(*locale, hints)) return;
            if (generation() != g) {
                recogniser().cancel();
                return;
            }
            r = RecogniserState{true, 0, g, false};
            step = Step::started;
        });
        if (step == Step::started) break;
        if (step == Step::end) return;
        sleep_for(period);
    }
    for (;;) {
        if (generation() != g) {
            feed(g);  // closes the recognition if nobody took it
            return;
        }
        sleep_for(period);
        if (!feed(g)) return;
    }
}

LanguageProbeHooks probe_hooks() {
    auto& s = state();
    std::lock_guard lock(s.hooks_mutex);
    return s.probe_hooks;
}

void language_probe(std::uint64_t g) {
    auto& s = state();
    const auto& p = session_parameters();
    const auto hooks = probe_hooks();
    float next = p.language_probe_first_s;
    while (generation() == g && next <= p.language_probe_last_s) {
        sleep_for(milliseconds(p.language_probe_tick_ms));
        const float recorded = recorded_seconds();
        if (hooks.on_tick) hooks.on_tick(recorded);
        if (recorded < next) continue;
        next += p.language_probe_step_s;
        auto tail = tail_16k(p.language_probe_tail_s);
        normalise_peak(tail);
        std::optional<EngineLock> engine;
        auto detected = Outcome<DetectedLanguage>::failure("");
        if (hooks.detect) {
            detected = hooks.detect(tail);
        } else {
            engine = EngineLock::try_take();
            if (!engine) continue;  // a decode runs: try at the next step
            if (engine->ensure_loaded()) return;
            detected = engine->detect_language(tail, &s.abort);  // a stop ends it between graph nodes
        }
        if (detected.ok() && detected.value->probability >= p.confident_probability) {
            s.language.update([&](std::optional<LanguageGuess>& cached) {  // engine lock, then language lock
                if (generation() == g) cached = LanguageGuess{g, detected.value->code};
            });
            return;
        }
    }
}

}  // namespace

std::optional<std::string> start_recording() {
    auto& s = state();
    s.abort.store(false);
    std::optional<std::string> error;
    const std::uint64_t g = begin_capture(error);
    s.language.update([](std::optional<LanguageGuess>& l) { l.reset(); });
    if (!error) error = spawn_session_worker("language probe", [g] { language_probe(g); });
    // The feeder itself waits for the English locale when the launch-time look-up still runs,
    // so that nothing here waits.
    if (!error && recogniser().auth_status() == platform::speech_status::authorised)
        error = spawn_session_worker("recogniser feeder", [g] { recogniser_feeder(g); });
    if (error) {
        s.abort.store(true);
        end_capture_dropping_audio(g);  // the threads that did start end with the session
        log::line("[rec] couldn't start: " + *error);
    }
    return error;
}

Outcome<std::string> stop_and_transcribe(const std::optional<std::string>& prompt) {
    using R = Outcome<std::string>;
    auto& s = state();
    const auto& p = session_parameters();
    const auto t0 = now();
    s.abort.store(true);
    // Claimed before the session ends: its feeder, seeing the session over, must not close the
    // recognition this stop is about to finish.
    s.recogniser.update([&](RecogniserState& r) {
        if (r.active && r.generation == generation()) r.stopping = true;
    });
    const std::uint64_t g = end_capture_for_stop();  // the last buffers of its stream have landed
    {
        StopHooks hooks;
        {
            std::lock_guard lock(s.hooks_mutex);
            hooks = s.stop_hooks;
        }
        if (hooks.after_session_ends) hooks.after_session_ends();
    }
    Recording rec = take_recording(g);
    const auto released = now();

    bool in_play = false;
    s.recogniser.update([&](RecogniserState& r) {
        if (r.active && r.stopping && r.generation != g) {
            // Claimed for a session that a start ended first: nobody else will close it.
            r.active = false;
            r.stopping = false;
            recogniser().cancel();
            return;
        }
        if (!r.active || r.generation != g) return;
        r.active = false;
        r.stopping = false;
        r.finishing = true;
        if (r.fed < rec.samples.size())
            recogniser().append(std::span(rec.samples).subspan(r.fed), rec.sample_rate);
        recogniser().end_audio();
        in_play = true;
    });
    // While this stop is finishing, no new session's feeder starts a recognition, so the one
    // open is this session's own when it is finished or cancelled.
    struct Finishing {
        bool& in_play;
        ~Finishing() {
            if (in_play) state().recogniser.update([](RecogniserState& r) { r.finishing = false; });
        }
    } finishing{in_play};
    auto cancel_recogniser = [&] {
        if (in_play) recogniser().cancel();
    };

    const double secs = static_cast<double>(rec.samples.size()) / (rec.sample_rate == 0 ? 1 : rec.sample_rate);
    if (rec.samples.empty()) {
        cancel_recogniser();
        log::line("[rec] stopped: nothing recorded");
        return R::failure("MIC_SILENT");
    }
    if (secs < p.too_short_s) {
        cancel_recogniser();
        log::line("[rec] stopped: too short (" + fixed(secs, 2) + " s)");
        return R::success("");
    }
    if (std::all_of(rec.samples.begin(), rec.samples.end(), [](float x) { return x == 0.0f; })) {
        cancel_recogniser();
        log::line("[rec] stopped: only silence (" + fixed(secs, 1) + " s)");
        return R::failure("MIC_SILENT");
    }

    // A --sim run may have the answer written in advance: given once the recording is checked.
    if (auto* script = app::handle().transcripts)
        if (auto scripted = script->take_final()) {
            cancel_recogniser();
            log::line("[rec] " + fixed(secs, 1) + " s of audio → " +
                      (scripted->ok ? std::to_string(count_characters(scripted->text)) + " chars (scripted)" : "a scripted error"));
            return scripted->ok ? R::success(std::move(scripted->text)) : R::failure(std::move(scripted->text));
        }

    auto samples = convert_to_16k(rec.samples, rec.sample_rate);
    rec.samples = {};
    normalise_peak(samples);
    const std::string used_prompt = prompt ? *prompt : default_final_prompt;
    std::optional<std::string> language = language_of(g);
    std::optional<EngineLock> engine;

    if (in_play) {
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
            auto text = recogniser().finish(p.recogniser_wait_ms);
            if (text && !trim(*text).empty()) {
                s.language.update([&](std::optional<LanguageGuess>& l) {
                    if (l && l->generation == g) l.reset();
                });
                log::line("[rec] " + fixed(secs, 1) + " s of audio → " + std::to_string(count_characters(*text)) +
                          " chars (en, Apple on-device) ready " + std::to_string(ms_since(t0)) + " ms after the stop");
                return R::success(*text);
            }
            log::line("[rec] Apple's recogniser gave no text: Whisper instead");
        } else {
            cancel_recogniser();
        }
    }

    const auto asked = now();
    if (!engine) engine.emplace(EngineLock::wait());
    // What the stop waited for besides the decode: the microphone's last buffers, and a pass of
    // the language probe or of a live partial ending at its next step.
    log::line("[rec] stop waited " + std::to_string(std::chrono::duration_cast<milliseconds>(released - t0).count()) +
              " ms for the microphone and " + std::to_string(ms_since(asked)) + " ms for the engine");
    s.language.update([&](std::optional<LanguageGuess>& cached) {  // engine lock, then language lock
        if (!cached || cached->generation != g) return;  // a newer session's guess stays
        language = std::move(cached->code);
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
    const auto& p = session_parameters();
    if (recorded_seconds() < p.live_min_s) return R::success("");
    if (auto* script = app::handle().transcripts)
        if (auto scripted = script->partial()) return R::success(std::move(*scripted));
    const std::uint64_t g = generation();
    auto language = language_of(g);
    const bool recogniser_active =
        s.recogniser.inspect([&](const RecogniserState& r) { return r.active && r.generation == g; });
    if (recogniser_active && (!language || *language == "en")) return R::success(recogniser().partial());
    auto tail = tail_16k(p.live_tail_s);
    normalise_peak(tail);
    auto engine = EngineLock::try_take();
    if (!engine) return R::success("");
    language = language_of(g);
    if (auto error = engine->ensure_loaded()) return R::failure(*error);
    auto result = engine->transcribe(tail, prompt ? *prompt : default_live_prompt, language, /*quick=*/true, &s.abort);
    return R::success(result.ok() ? result.value->text : "");
}

void abort_recording() {
    auto& s = state();
    s.abort.store(true);
    const auto ended = end_capture_dropping_audio();
    if (!ended) return;
    s.recogniser.update([&](RecogniserState& r) {
        if (!r.active || r.generation != *ended) return;
        r.active = false;
        recogniser().cancel();
    });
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
    s.language.update([](std::optional<LanguageGuess>& l) { l.reset(); });
    s.recogniser.update([](RecogniserState& r) { r = {}; });
    s.hints.update([](std::string& h) { h.clear(); });
    {
        std::lock_guard lock(s.hooks_mutex);
        s.probe_hooks = {};
        s.stop_hooks = {};
    }
    std::lock_guard lock(s.locale_mutex);
    s.lookup = SessionState::Lookup::not_run;
    s.english_locale.reset();
}

void set_stop_hooks_for_tests(StopHooks hooks) {
    auto& s = state();
    std::lock_guard lock(s.hooks_mutex);
    s.stop_hooks = std::move(hooks);
}

void set_language_probe_hooks_for_tests(LanguageProbeHooks hooks) {
    auto& s = state();
    std::lock_guard lock(s.hooks_mutex);
    s.probe_hooks = std::move(hooks);
}

}  // namespace kelvo::dictation
