#pragma once
// A clock whose time moves only when told to. sleep_for blocks until another
// thread advances the time past the sleeper's deadline, so time-driven code
// runs step by step in tests and never really sleeps.
// In `follow_real_time` mode it behaves like the system clock (for `--sim` runs).
#include <condition_variable>
#include <mutex>

#include "platform/clock.h"

namespace kelvo::platform {

class SimClock final : public Clock {
public:
    explicit SimClock(bool follow_real_time = false);

    std::chrono::steady_clock::time_point monotonic_now() override;
    std::chrono::system_clock::time_point wall_now() override;
    void sleep_for(std::chrono::nanoseconds duration) override;
    void sleep_unless(std::chrono::nanoseconds duration, const std::atomic<bool>& cut_short) override;
    void wake_sleepers() override;

    // Moves time forward and wakes the sleepers whose deadline has come.
    void advance(std::chrono::nanoseconds by);
    void set_wall(std::chrono::system_clock::time_point wall);
    // Switches between manual time and real time.
    void follow_real_time(bool on);
    // Number of threads now blocked in sleep_for (tests wait for a thread to reach its sleep).
    int sleepers() const;
    // Every current and future sleep returns at once (tests, at tear-down).
    void release_all();

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::chrono::steady_clock::time_point mono_;
    std::chrono::system_clock::time_point wall_;
    bool real_ = false;
    bool released_ = false;
    int sleepers_ = 0;
};

}  // namespace kelvo::platform
