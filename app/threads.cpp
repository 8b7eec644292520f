/*
 * Starts detached background threads and keeps, in one process-wide registry, the name and nominal
 * period of each long-running loop together with a control block that tests use to stop it.
 * start_long_running registers the loop and then starts a thread that ticks, sleeps on the given
 * clock, and, once stopped, marks its control done. stop_all_for_tests takes every control out of
 * the registry, raises their stop flags, and waits on each until its loop has left. One-shot
 * threads are never registered. Every tick and action runs inside a catch-all that logs the
 * exception instead of letting it leave the thread.
 */
#include "app/threads.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "app/log.h"
#include "platform/text/log_text.h"

namespace kelvo::threads {
namespace {

// Shared through shared_ptr by a loop's thread and stop_all_for_tests, so it stays valid whichever
// side lets go last; `stop` is polled once per turn, while `done` and `cv` let the stopper block
// until the loop has left.
struct Control {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};

// `entries` and `controls` are appended together under the mutex, so they pair up one for one
// until stop_all_for_tests empties both.
struct Registry {
    std::mutex mutex;
    std::vector<LongRunning> entries;
    std::vector<std::shared_ptr<Control>> controls;
};

Registry& registry() {
    static auto* r = new Registry();  // outlives the detached threads
    return *r;
}

// The thread's name as `top` and /proc show it (the system keeps 15 bytes), so a thread's cost
// can be told from the others'.
void name_this_thread(const std::string& name) { ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str()); }

// The message from what() is passed through text::for_log with the log's name_bytes limit before
// it is written.
void run_caught(const std::string& name, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        log::line("[core] thread " + name + " failed: " + text::for_log(e.what(), log::limits().name_bytes));
    } catch (...) {
        log::line("[core] thread " + name + " failed");
    }
}

}  // namespace

void start_long_running(std::string name, std::chrono::milliseconds period, platform::Clock& clock,
                        std::function<void()> tick, std::function<std::chrono::milliseconds()> next_sleep,
                        std::atomic<bool>* cut_short) {
    auto control = std::make_shared<Control>();
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        r.entries.push_back({name, period});
        r.controls.push_back(control);
    }
    // The clock is captured by reference, so it must outlive this detached thread.
    std::thread([name = std::move(name), period, &clock, tick = std::move(tick), next_sleep = std::move(next_sleep), cut_short,
                 control] {
        name_this_thread(name);
        // The flag is read only here, so a stop set during a tick or a sleep lets that tick and
        // sleep finish, and then no further tick runs.
        while (!control->stop.load()) {
            if (cut_short) cut_short->store(false);
            run_caught(name, tick);
            const auto sleep = next_sleep ? next_sleep() : period;
            if (cut_short)
                clock.sleep_unless(sleep, *cut_short);
            else
                clock.sleep_for(sleep);
        }
        // `done` is set under the mutex so the waiter's predicate check and this notify cannot
        // miss each other.
        std::lock_guard lock(control->mutex);
        control->done = true;
        control->cv.notify_all();
    }).detach();
}

// Returns a copy taken under the lock, so callers never see the vector while another thread
// appends to it.
std::vector<LongRunning> long_running() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.entries;
}

// Not registered, so stop_all_for_tests neither stops nor waits for it.
void start_one_shot(std::string name, std::function<void()> action) {
    std::thread([name = std::move(name), action = std::move(action)] {
        name_this_thread(name);
        run_caught(name, action);
    }).detach();
}

void stop_all_for_tests() {
    std::vector<std::shared_ptr<Control>> controls;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        // Swapped out so the wait below does not hold the registry mutex; a loop started after
        // this point lands in the emptied registry.
        controls.swap(r.controls);
        r.entries.clear();
    }
    // Every flag is raised before any wait, so all loops wind down at once and the total wait is
    // about the longest remaining sleep rather than the sum of them.
    for (auto& c : controls) c->stop = true;
    for (auto& c : controls) {
        std::unique_lock lock(c->mutex);
        c->cv.wait(lock, [&] { return c->done; });
    }
}

}  // namespace kelvo::threads
