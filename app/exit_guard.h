#pragma once
// After a quit request, makes sure the process really ends: if the normal exit
// has not finished within 2 s, the process is ended with status 0.
#include <functional>

#include "platform/clock.h"

namespace kelvo::exit_guard {

// `end_process` defaults to running the after-exit action, then _exit(0); tests pass their own.
void arm(platform::Clock& clock, std::function<void()> end_process = {});

// The menu-bar quit: asks the shell to exit and arms the guard; when the shell
// refuses, ends the process at once with status 0.
void quit_from_menu(platform::Clock& clock, std::function<void()> end_process = {});

// An action for the end of the process (the updater's restart starts the new program there):
// run once, by whichever comes first, the end of the event loop or the guard.
void set_after_exit(std::function<void()> action);
void run_after_exit();

}  // namespace kelvo::exit_guard
