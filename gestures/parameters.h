#pragma once
// The numbers that tune the dictation key's gestures.
#include <chrono>

namespace kelvo::gestures {

struct GestureParams {
    std::chrono::milliseconds poll_period_ms{14};       // hold ticks while the key is held
    // Between hold ticks while the key is up: a press is an event of its own, and its first hold
    // tick only matters once the hold threshold is near, so the poller need not wake 70 times a
    // second for nothing. Below the threshold less one poll period, so a hold is seen as before.
    std::chrono::milliseconds idle_poll_period_ms{250};
    std::chrono::milliseconds hold_threshold_ms{380};   // a press held this long becomes a hold
    std::chrono::milliseconds finish_guard_ms{500};     // a key press this soon after a tap is swallowed
    std::chrono::milliseconds bounce_guard_ms{500};     // a press this soon after a finish is swallowed
    std::chrono::milliseconds join_window_ms{1000};     // a release that overtook its press is joined within this
};

GestureParams gesture_parameters();

}  // namespace kelvo::gestures
