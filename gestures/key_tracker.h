#pragma once
// Turns raw key changes of the dictation key, Control and other keys into the gesture
// machine's operations: a press and its release, hold ticks while held, and one "key during
// press" for the first other key that goes down while the dictation key is held. Pure.
#include <optional>
#include <vector>

#include "platform/key_watch.h"

namespace kelvo::gestures {

struct KeyTracker {
    bool key_down = false;      // the dictation key
    bool control_down = false;
    bool control_seen = false;  // Control was down at some time during this press
    bool latched = false;       // another key was seen during this press
};

enum class Operation { press, release, hold_tick, key_during_press };

struct OperationCall {
    Operation operation = Operation::press;
    bool assistant = false;
};

// The operations a key change asks for, in order. A release or another key is preceded by a hold
// tick, so a threshold crossed since the last tick counts before the change does.
std::vector<OperationCall> track_key_change(KeyTracker& tracker, const platform::KeyChange& change);
// The hold tick due while the dictation key is held (and no other key interrupted it).
std::optional<OperationCall> track_tick(const KeyTracker& tracker);

}  // namespace kelvo::gestures
