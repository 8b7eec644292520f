/*
 * Runs checks on a background thread: the first after a delay, then one per period, for as long as
 * the generation captured at start is still current. Tests raise the generation to end every
 * schedule, then wait on a counter and a condition variable until each thread has left its loop.
 */
#include "updater/update_schedule.h"

#include <condition_variable>
#include <mutex>

#include "app/threads.h"
#include "updater/update_settings.h"

namespace kelvo::updater {
namespace {

std::mutex schedule_mutex;
std::condition_variable schedule_ended;
// Compared before each check, so a thread in the middle of a sleep ends only after that sleep
// returns.
unsigned schedule_generation = 0;
int schedules_running = 0;

bool schedule_current(unsigned generation) {
    std::lock_guard lock(schedule_mutex);
    return schedule_generation == generation;
}

}  // namespace

void start_schedule(platform::Clock& clock, std::function<void()> check) {
    unsigned generation;
    {
        std::lock_guard lock(schedule_mutex);
        generation = schedule_generation;
        // Counted before the thread starts, so a stop that comes early still waits for this
        // thread.
        ++schedules_running;
    }
    // The clock is captured by reference, so it must outlive the thread.
    threads::start_one_shot("update schedule", [&clock, check = std::move(check), generation] {
        const UpdaterParameters p = updater_parameters();
        clock.sleep_for(p.first_check_delay_ms);
        while (schedule_current(generation)) {
            check();
            clock.sleep_for(p.check_period_ms);
        }
        std::lock_guard lock(schedule_mutex);
        --schedules_running;
        schedule_ended.notify_all();
    });
}

void stop_schedules_for_tests(const std::function<void()>& wake) {
    {
        std::lock_guard lock(schedule_mutex);
        ++schedule_generation;
    }
    if (wake) wake();
    std::unique_lock lock(schedule_mutex);
    // Returns once every counted thread has decremented the counter.
    schedule_ended.wait(lock, [] { return schedules_running == 0; });
}

}  // namespace kelvo::updater
