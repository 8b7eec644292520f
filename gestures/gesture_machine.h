#pragma once
// The gesture machine: (gesture state, operation, now) -> what to do. Pure: no lock, no clock,
// no thread; the caller holds the gesture lock and carries out the effects in their order
// (abort, start the recording, show the Voice Bar, then send the gestures).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shared_state.h"
#include "gestures/parameters.h"

namespace kelvo::gestures {

enum class Source { dictation_key, other };

// The `source` member of the gesture state for each source.
inline constexpr std::string_view dictation_key_source = "fn";
inline constexpr std::string_view other_source = "other";

struct Gesture {
    std::string name;                 // "press", "tap", "hold_start", ...
    bool assistant = false;
    std::optional<AppContext> target;  // only "press" carries one
};

struct Effects {
    bool abort_session = false;
    bool start_recording = false;
    bool show_bar = false;
    bool arm_stop_watchdog = false;  // a press that finished a hands-free dictation
    std::vector<Gesture> gestures;   // in sending order
};

Effects on_press(GestureState& state, bool assistant, Source source, std::optional<AppContext> target,
                 bool recording_active, TimePoint now, const GestureParams& params);
Effects on_release(GestureState& state, bool assistant, Source source, TimePoint now);
Effects on_hold_tick(GestureState& state, bool assistant, bool force, TimePoint now, const GestureParams& params);
Effects on_key_during_press(GestureState& state);

// "[fn {time}] {name}{ (folder note)}{ · secure-input ON ({owner})}"
std::string gesture_log_line(std::string_view time_of_day, const Gesture& gesture,
                             const std::optional<std::string>& secure_input_owner);

}  // namespace kelvo::gestures
