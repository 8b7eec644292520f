/*
 * Pure rules for the voice record: converting between phase text and Phase, applying the page's
 * reports, and choosing the watchdog's step. apply_voice_report drops reports of older runs and
 * keeps the listening duration when listening ends. watch_voice mirrors the microphone flag
 * together with the time it last changed. watchdog_step turns that view and the parameters into
 * one action.
 */
#include "rescue/voice_state.h"

#include <cmath>

namespace kelvo::rescue {

// The parameters are RescueParams' defaults.
RescueParams rescue_parameters() { return {}; }

Phase phase_from_text(std::string_view text) {
    if (text == "listening") return Phase::listening;
    if (text == "processing") return Phase::processing;
    return Phase::idle;
}

std::string_view phase_text(Phase phase) {
    switch (phase) {
        case Phase::listening: return "listening";
        case Phase::processing: return "processing";
        case Phase::idle: break;
    }
    return "idle";
}

std::string_view phase_log_name(Phase phase) {
    switch (phase) {
        case Phase::listening: return "Listening";
        case Phase::processing: return "Processing";
        case Phase::idle: break;
    }
    return "Idle";
}

namespace {

double seconds_since(const std::optional<TimePoint>& since, TimePoint now) {
    // A missing start, or a start later than now, counts as 0 seconds.
    if (!since || now < *since) return 0;
    return std::chrono::duration<double>(now - *since).count();
}

// Whole seconds, at most the longest limit; a negative or missing limit reads as 0 or the longest.
double limit_of(const std::optional<double>& asked, const RescueParams& params) {
    const double longest = static_cast<double>(params.max_limit_secs);
    // With the longest limit at 300: a missing limit, NaN, or 400 gives 300; -2 gives 0; 12.7
    // gives 12.
    if (!asked || !std::isfinite(*asked) || *asked >= longest) return longest;
    if (*asked <= 0) return 0;
    return std::floor(*asked);
}

}  // namespace

bool apply_voice_report(VoiceState& state, const VoiceReport& report, TimePoint now, const RescueParams& params) {
    // A report for the same run is applied.
    if (report.run < state.run) return false;  // a late report of an older recording
    const Phase stored = phase_from_text(state.phase);
    // Staying in listening for the same run keeps finishing and the duration. A new run clears
    // them. Leaving listening stores the elapsed time: started at 10 s and reported as processing
    // at 14.5 s, it stores 4.5.
    if (stored == Phase::listening) {
        if (report.phase == Phase::listening) {
            if (report.run != state.run) {
                state.last_listening_secs = 0;
                state.finishing = false;
            }
        } else {
            state.last_listening_secs = seconds_since(state.phase_started, now);
        }
    } else if (report.phase == Phase::listening) {
        state.last_listening_secs = 0;
        state.finishing = false;
    }
    // The start time moves only on a new phase, a new run, or when it was never set. Repeated
    // listening reports of one run therefore let the age grow toward the limit.
    if (report.phase != stored || report.run != state.run || !state.phase_started) state.phase_started = now;
    state.phase = std::string(phase_text(report.phase));
    state.run = report.run;
    state.limit_secs = limit_of(report.limit_secs, params);
    return true;
}

WatchdogView watch_voice(VoiceState& state, bool recording_active, TimePoint now) {
    // The change time moves only when the mirror flips, so mic_age measures how long the
    // microphone has been as it is.
    if (recording_active != state.mic_open) {
        state.mic_open = recording_active;
        state.mic_open_changed = now;
    }
    WatchdogView view;
    view.phase = phase_from_text(state.phase);
    view.phase_age = state.phase_started && now > *state.phase_started ? now - *state.phase_started
                                                                       : std::chrono::nanoseconds(0);
    view.limit_secs = state.limit_secs;
    view.listen_secs = state.last_listening_secs;
    view.finishing = state.finishing;
    view.mic_open = state.mic_open;
    // A mirror that never changed has been as it is since launch.
    view.mic_age = !state.mic_open_changed ? std::chrono::nanoseconds::max()
                   : now > *state.mic_open_changed ? now - *state.mic_open_changed
                                                   : std::chrono::nanoseconds(0);
    return view;
}

WatchdogStep watchdog_step(const WatchdogView& v, const RescueParams& p) {
    using std::chrono::duration;
    // The limit becomes nanoseconds so it can be added to the millisecond margins.
    const auto limit = std::chrono::duration_cast<std::chrono::nanoseconds>(duration<double>(v.limit_secs));
    switch (v.phase) {
        case Phase::idle:
            // Idle rescues only when the microphone has stayed open for at least orphan_after_ms
            // (5 s by default).
            return v.mic_open && v.mic_age >= p.orphan_after_ms ? WatchdogStep::rescue_orphan : WatchdogStep::nothing;
        case Phase::listening:
            // The rescue check comes first so that finishing cannot hide it. With a 60 s limit,
            // "finish" is sent once at 65 s and the rescue comes at 80 s.
            if (v.phase_age >= limit + p.limit_rescue_after_ms) return WatchdogStep::rescue_limit;
            if (v.phase_age >= limit + p.limit_finish_after_ms) {
                return v.finishing ? WatchdogStep::nothing : WatchdogStep::finish_listening;
            }
            // Both the phase and the closed microphone must be at least 3 s old. A phase begun 1 s
            // ago with the microphone closed for 10 s waits.
            if (!v.mic_open && std::min(v.phase_age, v.mic_age) >= p.mic_lost_after_ms) return WatchdogStep::rescue_mic_lost;
            return WatchdogStep::nothing;
        case Phase::processing: {
            const auto listened = std::chrono::duration_cast<std::chrono::nanoseconds>(duration<double>(v.listen_secs));
            // A 20 s recording gets 20 + 90 = 110 s of processing before the rescue.
            return v.phase_age >= listened + p.no_answer_after_ms ? WatchdogStep::rescue_no_answer : WatchdogStep::nothing;
        }
    }
    return WatchdogStep::nothing;
}

}  // namespace kelvo::rescue
