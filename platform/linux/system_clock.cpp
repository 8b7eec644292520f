#include "platform/linux/system_clock.h"

#include <thread>

namespace kelvo::platform {

std::chrono::steady_clock::time_point SystemClock::monotonic_now() { return std::chrono::steady_clock::now(); }
std::chrono::system_clock::time_point SystemClock::wall_now() { return std::chrono::system_clock::now(); }
void SystemClock::sleep_for(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace kelvo::platform
