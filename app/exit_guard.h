#pragma once
// After a quit request, makes sure the process really ends: if the normal exit
// has not finished within 2 s, the process is ended with status 0.
#include <functional>

#include "platform/clock.h"

namespace kelvo::exit_guard {

// `end_process` defaults to _exit(0); tests pass their own.
void arm(platform::Clock& clock, std::function<void()> end_process = {});

// The menu-bar quit: asks the shell to exit and arms the guard; when the shell
// refuses, ends the process at once with status 0.
void quit_from_menu(platform::Clock& clock, std::function<void()> end_process = {});

}  // namespace kelvo::exit_guard
