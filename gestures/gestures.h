#pragma once
// The gesture engine of the process: the gesture machine under the gesture lock, carried out
// (recording start, abort, Voice Bar) and sent to the page as `voice-gesture` with one log line
// each. Callers: the dictation key, the Voice Bar's pointer, Speak a note.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/shared_state.h"
#include "gestures/gesture_machine.h"
#include "platform/key_watch.h"

namespace kelvo::gestures {

void press(bool assistant, Source source, std::optional<AppContext> target);
void release(bool assistant, Source source);
void hold_tick(bool assistant, bool force);
void key_during_press();

// Back to the initial gesture state, unless another thread holds the gesture lock (then
// nothing: a rescue never waits for it). True when it was reset.
bool reset_if_free();

// The dictation key: one raw key change, and one poll period's tick (hold ticks while held).
void on_key_change(const platform::KeyChange& change);
void on_poll_tick();

// Starts reading the keys (the desktop's key watch) and the 14 ms hold-tick thread.
void start_key_gestures();

// {"name", "assistant", "target"}: the `voice-gesture` payload.
nlohmann::ordered_json to_json(const Gesture& gesture);

// Tests only: forgets the key tracker's state.
void reset_key_tracker_for_tests();

}  // namespace kelvo::gestures
