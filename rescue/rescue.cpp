/*
 * Keeps dictation from getting stuck, with shared().voice and the recording_active flag as its
 * shared state. A stop request sends "cancel" to the page and, unless the phase is idle, arms a
 * one-shot check. That check rescues when the same run is still in the same phase. A rescue aborts
 * the recording, forces the record to idle, drops the Esc grab, resets the bar and emits
 * voice-rescue. A long-running watchdog reads the record under its lock and acts only after the
 * lock is released.
 */
#include "rescue/rescue.h"

#include <atomic>

#include "app/events.h"
#include "app/exit_guard.h"
#include "app/handle.h"
#include "app/log.h"
#include "app/threads.h"
#include "dictation/session.h"
#include "gestures/gestures.h"
#include "platform/text/log_text.h"
#include "rescue/system_watch.h"
#include "voice_bar/bar.h"

namespace kelvo::rescue {
namespace {

// Falls back to steady_clock when no clock is installed in the handle.
TimePoint rescue_now() {
    auto* clock = app::handle().clock;
    return clock ? clock->monotonic_now() : std::chrono::steady_clock::now();
}

bool recording_active() { return shared().recording_active.load(); }

// Counts stop checks that are armed and not yet finished.
std::atomic<int> pending_stop_checks{0};

}  // namespace

VoiceReading read_voice() {
    return shared().voice.inspect([](const VoiceState& v) { return VoiceReading{phase_from_text(v.phase), v.run}; });
}

void stop_request(const std::string& reason) {
    const auto voice = read_voice();
    log::line("[rescue] stop asked (" + reason + ") while " + std::string(phase_log_name(voice.phase)) + "\n");
    events::emit("pill-action", "cancel");
    // When the phase is not idle, it is checked again later. When it is idle but the microphone is
    // still open, the rescue happens now. When nothing is recording, only bar and menu requests
    // reset the bar; Esc does nothing beyond the cancel.
    if (voice.phase != Phase::idle) {
        arm_stop_watchdog(voice.phase, voice.run, reason);
    } else if (recording_active()) {
        rescue(reason);
    } else if (reason == "bar" || reason == "menu") {
        voice_bar::reset_bar();
    }
}

void arm_stop_watchdog(Phase phase, std::uint64_t run, const std::string& reason) {
    auto* clock = app::handle().clock;
    if (!clock) return;
    // The count rises before the thread starts, and Done's destructor lowers it when the thread
    // body ends, so a check in flight is always counted.
    ++pending_stop_checks;
    threads::start_one_shot("stop watchdog", [clock, phase, run, reason] {
        struct Done {
            ~Done() { --pending_stop_checks; }
        } done;
        clock->sleep_for(rescue_parameters().stop_check_after_ms);
        check_stop(phase, run, reason);
    });
}

int stop_checks_pending() { return pending_stop_checks.load(); }

void check_stop(Phase armed_phase, std::uint64_t armed_run, const std::string& reason) {
    const auto now = read_voice();
    // Example: a check armed in listening for run 7 rescues only if the record still reads
    // listening, run 7. Processing for run 7, or any phase for run 8, means the page moved on.
    if (now.run == armed_run && armed_phase != Phase::idle && now.phase == armed_phase) {
        rescue(reason);  // the page did not move on: stuck
        return;
    }
    // The page went idle but left the microphone open.
    if (now.phase == Phase::idle && recording_active()) rescue("orphan");
}

void rescue(const std::string& reason) {
    log::line("[rescue] " + reason + ": microphone closed, dictation stopped, Voice Bar reset\n");
    dictation::abort_recording();
    gestures::reset_if_free();  // never waits: the gesture engine may hold it on this very path
    std::uint64_t run = 0;
    shared().voice.update([&](VoiceState& v) {
        const auto now = rescue_now();
        // The listening time is kept before the record goes idle, so it is not lost.
        if (phase_from_text(v.phase) == Phase::listening && v.phase_started)
            v.last_listening_secs = std::chrono::duration<double>(now - *v.phase_started).count();
        v.phase = std::string(phase_text(Phase::idle));
        // Restarting phase_started makes the watchdog measure the idle phase from the rescue.
        v.phase_started = now;
        v.finishing = false;
        run = v.run;
    });
    set_escape_registration(false);
    voice_bar::reset_bar();
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["reason"] = reason;
    payload["run"] = run;
    events::emit("voice-rescue", payload);
}

void watchdog_tick() {
    const auto params = rescue_parameters();
    const bool active = recording_active();
    WatchdogView view;
    // The decision is taken inside the update, and the actions run after it returns, because
    // rescue updates the same record. When the update reports failure, the tick does nothing.
    if (!shared().voice.update([&](VoiceState& v) { view = watch_voice(v, active, rescue_now()); })) return;
    switch (watchdog_step(view, params)) {
        case WatchdogStep::nothing: return;
        case WatchdogStep::rescue_orphan: rescue("orphan"); return;
        case WatchdogStep::rescue_limit: rescue("limit"); return;
        case WatchdogStep::rescue_mic_lost: rescue("mic_lost"); return;
        case WatchdogStep::rescue_no_answer: rescue("no_answer"); return;
        case WatchdogStep::finish_listening:
            log::line("[rescue] past the time limit: finishing\n");
            // With finishing set, later ticks return nothing until the rescue deadline, instead of
            // sending "confirm" every period.
            shared().voice.update([](VoiceState& v) { v.finishing = true; });
            events::emit("pill-action", "confirm");
            return;
    }
}

void set_escape_registration(bool on) {
    bool change = false;
    shared().voice.update([&](VoiceState& v) {
        // Only a real change reaches grab_escape, so repeated reports of the same idle or non-idle
        // state do not grab Esc again.
        change = v.esc_registered != on;
        v.esc_registered = on;
    });
    if (!change) return;
    auto* keys = app::handle().desktop.key_watch;
    if (!keys) {
        if (on) log::line("[rescue] Esc not available: no key facility\n");
        return;
    }
    // The handler must not wait on a dictation lock: the stop runs on a thread of its own.
    auto error = keys->grab_escape(on, [] { threads::start_one_shot("esc stop", [] { stop_request("esc"); }); });
    if (error) log::line("[rescue] Esc not available: " + text::for_log(*error, log::limits().name_bytes) + "\n");
}

void speak_a_note(const std::string& reason) {
    const auto voice = read_voice();
    log::line("[note] Speak a note (" + reason + ") while " + std::string(phase_log_name(voice.phase)) + "\n");
    // A note is ignored while processing. A listening display with no recording behind it is
    // stopped, and in every other case a press and release are sent for the remembered
    // application.
    if (voice.phase == Phase::processing) return;
    if (voice.phase == Phase::listening && !recording_active()) {
        stop_request("bar");  // a stuck display
        return;
    }
    gestures::press(true, gestures::Source::other, shared().remembered_app.read());
    gestures::release(true, gestures::Source::other);
}

void quit(std::function<void()> end_process) {
    log::line("[rescue] Quit from the menu bar\n");
    dictation::abort_recording();
    // Without a clock only the recording is aborted; end_process is not called.
    if (auto* clock = app::handle().clock) exit_guard::quit_from_menu(*clock, std::move(end_process));
}

void report_voice_state(const VoiceReport& report) {
    bool applied = false;
    shared().voice.update([&](VoiceState& v) { applied = apply_voice_report(v, report, rescue_now(), rescue_parameters()); });
    // Esc is grabbed for listening and processing and released for idle, but only when the report
    // was applied and not dropped as belonging to an older run.
    if (applied) set_escape_registration(report.phase != Phase::idle);
}

void start_watchdogs() {
    auto* clock = app::handle().clock;
    if (!clock) return;
    const auto params = rescue_parameters();
    start_system_watch(*clock, params.system_watch_period_ms);
    // Without a clock neither the system watch nor the watchdog starts.
    threads::start_long_running("watchdog", params.watchdog_period_ms, *clock, watchdog_tick);
}

}  // namespace kelvo::rescue
