/*
 * Keeps the dictation key's up/down state, Control's state and the interruption flags, and turns
 * each raw key change into machine operations. track_tick reads the same flags to decide whether a
 * hold tick is due, so the caller must serialise both functions on one tracker.
 */
#include "gestures/key_tracker.h"

namespace kelvo::gestures {

std::vector<OperationCall> track_key_change(KeyTracker& t, const platform::KeyChange& change) {
    using platform::KeyInput;
    std::vector<OperationCall> calls;
    switch (change.input) {
        case KeyInput::control:
            t.control_down = change.down;
            // Control counts toward the assistant flag when it goes down during the press; when it
            // is held before the press, its state is copied in at the press.
            if (t.key_down && change.down) t.control_seen = true;
            break;
        case KeyInput::dictation_key:
            if (change.down == t.key_down) break;  // a repeat, or a release we never saw pressed
            if (!change.down) {
                // The tick goes first, so a threshold crossed since the last poll starts the hold
                // before the release ends it.
                if (auto tick = track_tick(t)) calls.push_back(*tick);
                t.key_down = false;
                // The release carries control_seen, so Control held at any moment of the press
                // makes the release an assistant one.
                calls.push_back({Operation::release, t.control_seen});
                break;
            }
            t.key_down = true;
            t.control_seen = t.control_down;
            t.latched = false;
            calls.push_back({Operation::press, t.control_down});
            break;
        case KeyInput::other_key:
            // latched lets only the first other key of each press through.
            if (!change.down || !t.key_down || t.latched) break;
            if (auto tick = track_tick(t)) calls.push_back(*tick);
            t.latched = true;
            calls.push_back({Operation::key_during_press, false});
            break;
        case KeyInput::mouse_button:
            break;
    }
    return calls;
}

std::optional<OperationCall> track_tick(const KeyTracker& t) {
    // No ticks come after an interrupting key, so a cancelled press never becomes a hold.
    if (!t.key_down || t.latched) return std::nullopt;
    return OperationCall{Operation::hold_tick, t.control_seen};
}

}  // namespace kelvo::gestures
