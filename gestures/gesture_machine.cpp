/*
 * Pure transition functions of the gesture machine: each takes the gesture state and the current
 * time, updates the state in place and returns the effects and gestures for the caller to carry
 * out. Press and release share the timestamps press_at, last_tap_at, last_finish_at and
 * last_source_release_at, which the guard windows compare with now. Hold ticks turn a long enough
 * press into a hold, and a key pressed during the press cancels it.
 */
#include "gestures/gesture_machine.h"

namespace kelvo::gestures {

GestureParams gesture_parameters() { return {}; }

namespace {

bool from_dictation_key(const GestureState& state) { return state.source == dictation_key_source; }

// An empty timestamp is never within the window. With a 500 ms window, a press 499 ms after the
// timestamp is within it and one 500 ms after is not.
bool within(const std::optional<TimePoint>& since, TimePoint now, std::chrono::milliseconds window) {
    return since && now - *since < window;
}

Gesture tap_gesture(bool assistant) { return {assistant ? "tap_assistant" : "tap", assistant, std::nullopt}; }

}  // namespace

Effects on_press(GestureState& state, bool assistant, Source source, std::optional<AppContext> target,
                 bool recording_active, TimePoint now, const GestureParams& params) {
    Effects fx;
    state.press_at = now;
    state.hold_started = false;
    state.source = std::string(source == Source::dictation_key ? dictation_key_source : other_source);

    // Every press during a recording sets ignore_release, so its release sends nothing.
    if (recording_active) {
        state.ignore_release = true;
        // A second press of the key right after a tap is the tap's own bounce: swallowed.
        if (source != Source::dictation_key || !within(state.last_tap_at, now, params.finish_guard_ms)) {
            state.last_tap_at.reset();
            state.last_finish_at = now;
            fx.gestures.push_back({"finish", state.assistant, std::nullopt});
            fx.arm_stop_watchdog = true;
        }
        return fx;
    }
    // A press within bounce_guard_ms of a finish is swallowed whole: it starts no recording, sends
    // no gesture, and its release is ignored.
    if (within(state.last_finish_at, now, params.bounce_guard_ms)) {
        state.ignore_release = true;
        return fx;
    }

    state.ignore_release = false;
    state.last_tap_at.reset();
    // Only a source other than the dictation key can join. Its release came first, so a release at
    // t followed by this press at t+300 ms (under join_window_ms) is turned into a tap.
    const bool quick_tap = source != Source::dictation_key && within(state.last_source_release_at, now, params.join_window_ms);
    state.last_source_release_at.reset();
    state.assistant = assistant;
    fx.start_recording = true;
    if (source != Source::dictation_key) {
        fx.show_bar = true;
        fx.gestures.push_back({"press", state.assistant, std::move(target)});
    }
    if (quick_tap) {
        // The release overtook its press: join them into the tap they were.
        state.press_at.reset();
        // press_at was cleared just above, so the release still to come for this press counts as
        // an unpaired one and sends no second tap.
        state.last_tap_at = now;
        fx.gestures.push_back(tap_gesture(state.assistant));
    }
    return fx;
}

Effects on_release(GestureState& state, bool assistant, Source source, TimePoint now) {
    Effects fx;
    // Copied before the reset, so every release clears the press whichever branch it then takes.
    const auto pressed = state.press_at;
    state.press_at.reset();
    if (pressed) {
        if (state.ignore_release) {
            state.ignore_release = false;
        } else if (state.hold_started) {
            state.hold_started = false;
            fx.gestures.push_back({"hold_end", state.assistant, std::nullopt});
        } else {
            // A release that never became a hold is a tap; its assistant flag is set when either
            // the press or the release asked for it.
            state.last_tap_at = now;
            state.assistant = state.assistant || assistant;
            fx.show_bar = from_dictation_key(state);
            fx.gestures.push_back(tap_gesture(state.assistant));
        }
    } else if (source != Source::dictation_key) {
        state.last_source_release_at = now;
    }
    return fx;
}

Effects on_hold_tick(GestureState& state, bool assistant, bool force, TimePoint now, const GestureParams& params) {
    Effects fx;
    // force skips the threshold. Otherwise, with a press at 0 ms and a 380 ms threshold, a tick at
    // 379 ms does nothing and a tick at 380 ms starts the hold; a hold starts once per press.
    const bool starts = state.press_at && !state.ignore_release && !state.hold_started &&
                        (force || now - *state.press_at >= params.hold_threshold_ms);
    if (!starts) return fx;
    state.hold_started = true;
    state.assistant = state.assistant || assistant;
    fx.show_bar = true;
    fx.gestures.push_back({state.assistant ? "hold_start_assistant" : "hold_start", state.assistant, std::nullopt});
    return fx;
}

Effects on_key_during_press(GestureState& state) {
    Effects fx;
    // There is nothing to cancel without a live press, or when the press was already swallowed or
    // cancelled.
    if (!state.press_at || state.ignore_release) return fx;
    const bool was_holding = state.hold_started;
    state.hold_started = false;
    const bool other = !from_dictation_key(state);
    // For another source the press is dropped at once; for the dictation key it stays until its
    // release, which is then ignored.
    if (other) {
        state.press_at.reset();
        state.ignore_release = false;
    } else {
        state.ignore_release = true;  // the coming key release sends nothing
    }
    fx.abort_session = true;
    // A key combination caught before the hold began: the page never heard of that press.
    if (other || was_holding) fx.gestures.push_back({"press_cancel", state.assistant, std::nullopt});
    return fx;
}

std::string gesture_log_line(std::string_view time_of_day, const Gesture& gesture,
                             const std::optional<std::string>& secure_input_owner) {
    // The time of day and the owner are inserted exactly as given.
    std::string line = "[fn " + std::string(time_of_day) + "] " + gesture.name;
    if (gesture.assistant) line += " (folder note)";
    if (secure_input_owner) line += " \u00b7 secure-input ON (" + *secure_input_owner + ")";
    return line + "\n";
}

}  // namespace kelvo::gestures
