/*
 * quit_from_menu asks the shell to exit; if the shell accepts, arm starts a one-shot thread that
 * sleeps two seconds on the given clock and then ends the process. The after-exit action is kept
 * under a mutex and swapped out when run, so whichever of the event loop's end or the guard gets
 * there first takes it, and the other finds nothing.
 */
#include "app/exit_guard.h"

#include <chrono>
#include <mutex>
#include <unistd.h>

#include "app/handle.h"
#include "app/log.h"
#include "app/threads.h"

namespace kelvo::exit_guard {
namespace {
std::mutex after_exit_mutex;
std::function<void()> after_exit;

std::function<void()> or_default(std::function<void()> end_process) {
    if (end_process) return end_process;
    return [] {
        run_after_exit();
        ::_exit(0);
    };
}
}  // namespace

void set_after_exit(std::function<void()> action) {
    std::lock_guard lock(after_exit_mutex);
    after_exit = std::move(action);
}

void run_after_exit() {
    std::function<void()> action;
    {
        std::lock_guard lock(after_exit_mutex);
        action.swap(after_exit);
    }
    if (action) action();
}

void arm(platform::Clock& clock, std::function<void()> end_process) {
    // The clock is captured by reference, so it must outlive the thread's two-second sleep.
    threads::start_one_shot("exit guard", [&clock, end = or_default(std::move(end_process))] {
        clock.sleep_for(std::chrono::seconds(2));
        log::line("[rescue] the normal exit didn't finish: ending the process\n");
        end();
    });
}

void quit_from_menu(platform::Clock& clock, std::function<void()> end_process) {
    auto end = or_default(std::move(end_process));
    auto* shell = app::handle().shell;
    // With no shell, or when the shell refuses, the process ends at once without arming the guard.
    if (!shell || !shell->request_exit(0)) {
        end();
        return;
    }
    arm(clock, end);
}

}  // namespace kelvo::exit_guard
