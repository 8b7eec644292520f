/*
 * The real clock: steady and wall time come from std::chrono, and one mutex and condition variable
 * let wake_sleepers end sleeps early once the caller's flag is set.
 */
#pragma once
#include <condition_variable>
#include <mutex>

#include "platform/clock.h"

namespace kelvo::platform {

class SystemClock final : public Clock {
public:
    std::chrono::steady_clock::time_point monotonic_now() override;
    std::chrono::system_clock::time_point wall_now() override;
    void sleep_for(std::chrono::nanoseconds duration) override;
    void sleep_unless(std::chrono::nanoseconds duration, const std::atomic<bool>& cut_short) override;
    void wake_sleepers() override;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
};

}  // namespace kelvo::platform
