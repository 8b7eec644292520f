#pragma once
// The background schedule: a check 20 s after launch, then one every 6 hours, forever, on
// the handle's clock.
#include <functional>

#include "platform/clock.h"

namespace kelvo::updater {

// Starts the schedule's thread; `check` runs one check.
void start_schedule(platform::Clock& clock, std::function<void()> check);

// Tests only: every schedule ends after its current wait; `wake` ends the waits (the sim
// clock's release), and the call returns once the threads have ended.
void stop_schedules_for_tests(const std::function<void()>& wake);

}  // namespace kelvo::updater
