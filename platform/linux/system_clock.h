#pragma once
#include "platform/clock.h"

namespace kelvo::platform {

struct SystemClock final : Clock {
    std::chrono::steady_clock::time_point monotonic_now() override;
    std::chrono::system_clock::time_point wall_now() override;
    void sleep_for(std::chrono::nanoseconds duration) override;
};

}  // namespace kelvo::platform
