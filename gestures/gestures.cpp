#include "gestures/gestures.h"

#include <mutex>

#include "app/events.h"
#include "app/handle.h"
#include "app/log.h"
#include "app/threads.h"
#include "dictation/session.h"
#include "gestures/key_tracker.h"
#include "insertion/app_context.h"
#include "platform/text/log_text.h"
#include "rescue/rescue.h"
#include "rescue/system_watch.h"
#include "system/dictation_key.h"
#include "voice_bar/bar.h"

namespace kelvo::gestures {
namespace {

struct StopArming {
    rescue::Phase phase = rescue::Phase::idle;
    std::uint64_t run = 0;
};

TimePoint gesture_now() {
    auto* clock = app::handle().clock;
    return clock ? clock->monotonic_now() : std::chrono::steady_clock::now();
}

// Work done while the gesture lock is held: the recording, the abort and the bar take their
// own locks and never the gesture lock.
std::optional<StopArming> carry_out_locked(const Effects& fx) {
    if (fx.abort_session) dictation::abort_recording();
    if (fx.start_recording) {
        // The session logs "[rec] couldn't start: ..." itself; the gesture goes on.
        (void)dictation::start_recording();
    }
    if (fx.show_bar) voice_bar::show_bar();
    if (!fx.arm_stop_watchdog) return std::nullopt;
    const auto voice = rescue::read_voice();  // gesture lock -> voice-state lock, never the reverse
    return StopArming{voice.phase, voice.run};
}

void send(const Effects& fx, const std::optional<StopArming>& arming) {
    if (!fx.gestures.empty()) {
        auto* clock = app::handle().clock;
        const std::string time = log::time_of_day(clock ? clock->wall_now() : std::chrono::system_clock::now());
        const auto owner = rescue::last_or_measured_status().secure_input_app;
        const std::optional<std::string> safe_owner =
            owner ? std::optional<std::string>(text::for_log(*owner, log::limits().name_bytes)) : std::nullopt;
        for (const Gesture& g : fx.gestures) {
            log::line(gesture_log_line(time, g, safe_owner));
            events::emit("voice-gesture", to_json(g));
        }
    }
    if (arming) rescue::arm_stop_watchdog(arming->phase, arming->run, "fn");
}

// Runs one operation of the machine under the gesture lock; a broken lock does nothing.
template <class Step>
void run_operation(Step step) {
    Effects fx;
    std::optional<StopArming> arming;
    const bool ran = shared().gesture.update([&](GestureState& state) {
        fx = step(state);
        arming = carry_out_locked(fx);
    });
    if (ran) send(fx, arming);
}

std::mutex tracker_mutex;
KeyTracker tracker;

void call(const OperationCall& op) {
    switch (op.operation) {
        case Operation::press: press(op.assistant, Source::dictation_key, std::nullopt); break;
        case Operation::release: release(op.assistant, Source::dictation_key); break;
        case Operation::hold_tick: hold_tick(op.assistant, false); break;
        case Operation::key_during_press: key_during_press(); break;
    }
}

}  // namespace

nlohmann::ordered_json to_json(const Gesture& g) {
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["name"] = g.name;
    payload["assistant"] = g.assistant;
    payload["target"] = g.target ? insertion::to_json(*g.target) : nlohmann::ordered_json(nullptr);
    return payload;
}

void press(bool assistant, Source source, std::optional<AppContext> target) {
    const auto params = gesture_parameters();
    run_operation([&](GestureState& state) {
        const bool recording = shared().recording_active.load();
        return on_press(state, assistant, source, std::move(target), recording, gesture_now(), params);
    });
}

void release(bool assistant, Source source) {
    run_operation([&](GestureState& state) { return on_release(state, assistant, source, gesture_now()); });
}

void hold_tick(bool assistant, bool force) {
    const auto params = gesture_parameters();
    run_operation([&](GestureState& state) { return on_hold_tick(state, assistant, force, gesture_now(), params); });
}

void key_during_press() {
    run_operation([](GestureState& state) { return on_key_during_press(state); });
}

bool reset_if_free() {
    return shared().gesture.try_update([](GestureState& state) { state = GestureState{}; });
}

// The tracker's lock is held across the engine call, so changes from the key thread and ticks
// from the poll thread reach the machine in the order the tracker saw them.
void on_key_change(const platform::KeyChange& change) {
    std::lock_guard lock(tracker_mutex);
    for (const auto& op : track_key_change(tracker, change)) call(op);
}

void on_poll_tick() {
    std::lock_guard lock(tracker_mutex);
    if (auto op = track_tick(tracker)) call(*op);
}

// Ticks are due only while a press may still become a hold.
std::chrono::milliseconds next_poll_sleep() {
    const auto& p = gesture_parameters();
    std::lock_guard lock(tracker_mutex);
    return track_tick(tracker) ? p.poll_period_ms : p.idle_poll_period_ms;
}

void start_key_gestures() {
    const auto handle = app::handle();
    auto* watch = handle.desktop.key_watch;
    if (!watch || !handle.clock) {
        log::line("[fn] the dictation key is not available here");
        return;
    }
    if (auto error = watch->start(system::dictation_key().keysym, on_key_change)) {
        log::line("[fn] the dictation key cannot be read: " + text::for_log(*error, log::limits().name_bytes));
        return;
    }
    log::line("[fn] the dictation key is " + system::dictation_key().label);
    threads::start_long_running("fn poller", gesture_parameters().poll_period_ms, *handle.clock, on_poll_tick,
                                next_poll_sleep);
}

void reset_key_tracker_for_tests() {
    std::lock_guard lock(tracker_mutex);
    tracker = KeyTracker{};
}

}  // namespace kelvo::gestures
