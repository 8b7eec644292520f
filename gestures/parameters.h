#pragma once
// The numbers that tune the dictation key's gestures.
#include <chrono>

namespace kelvo::gestures {

struct GestureParams {
    std::chrono::milliseconds poll_period_ms{14};       // hold ticks (and key polling where events are missing)
    std::chrono::milliseconds hold_threshold_ms{380};   // a press held this long becomes a hold
    std::chrono::milliseconds finish_guard_ms{500};     // a key press this soon after a tap is swallowed
    std::chrono::milliseconds bounce_guard_ms{500};     // a press this soon after a finish is swallowed
    std::chrono::milliseconds join_window_ms{1000};     // a release that overtook its press is joined within this
};

GestureParams gesture_parameters();

}  // namespace kelvo::gestures
