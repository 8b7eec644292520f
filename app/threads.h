#pragma once
// Background threads. Long-running ones are started once and loop for the life of
// the process; one-shot ones run a single action. An exception thrown by a
// tick or an action is caught at the thread's top: it never ends the process.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace kelvo::threads {

struct LongRunning {
    std::string name;
    std::chrono::milliseconds period;
};

// Calls `tick` now and then every `period` (as measured by `clock`), forever. With `next_sleep`,
// each sleep lasts what it answers after the tick instead (a loop that has nothing to do while
// idle can sleep longer); `period` stays the nominal one `long_running()` reports. With `cut_short`,
// a sleep ends early once it is set and the clock's sleepers are woken; the loop clears it just
// before each tick, so a wake that comes during a tick cuts the next sleep short.
void start_long_running(std::string name, std::chrono::milliseconds period, platform::Clock& clock,
                        std::function<void()> tick, std::function<std::chrono::milliseconds()> next_sleep = {},
                        std::atomic<bool>* cut_short = nullptr);

// The long-running threads started so far, in start order.
std::vector<LongRunning> long_running();

void start_one_shot(std::string name, std::function<void()> action);

// Tests only: asks every long-running loop to end after its current sleep, and waits for them.
void stop_all_for_tests();

}  // namespace kelvo::threads
