#include "platform/linux/system_clock.h"

#include <thread>

namespace kelvo::platform {

std::chrono::steady_clock::time_point SystemClock::monotonic_now() { return std::chrono::steady_clock::now(); }
std::chrono::system_clock::time_point SystemClock::wall_now() { return std::chrono::system_clock::now(); }
void SystemClock::sleep_for(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }

void SystemClock::sleep_unless(std::chrono::nanoseconds duration, const std::atomic<bool>& cut_short) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, duration, [&] { return cut_short.load(); });
}

// Taking the lock first means a sleeper that has just seen `cut_short` false is already waiting.
void SystemClock::wake_sleepers() {
    std::lock_guard lock(mutex_);
    cv_.notify_all();
}

}  // namespace kelvo::platform
