#pragma once
// Time source for everything time-driven, so tests can replace it and never sleep.
#include <chrono>

namespace kelvo::platform {

struct Clock {
    virtual ~Clock() = default;
    virtual std::chrono::steady_clock::time_point monotonic_now() = 0;
    virtual std::chrono::system_clock::time_point wall_now() = 0;
    virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
};

}  // namespace kelvo::platform
