#pragma once
// Time source for everything time-driven, so tests can replace it and never sleep.
#include <atomic>
#include <chrono>

namespace kelvo::platform {

struct Clock {
    virtual ~Clock() = default;
    virtual std::chrono::steady_clock::time_point monotonic_now() = 0;
    virtual std::chrono::system_clock::time_point wall_now() = 0;
    virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
    // Sleeps like sleep_for, but ends early once `cut_short` is true: whoever sets it then calls
    // wake_sleepers(). A clock that cannot be woken simply sleeps the whole time.
    virtual void sleep_unless(std::chrono::nanoseconds duration, const std::atomic<bool>& cut_short) {
        if (!cut_short.load()) sleep_for(duration);
    }
    virtual void wake_sleepers() {}
};

}  // namespace kelvo::platform
