#pragma once
// The restart into the installed version: the process ends as the quit ends it, and the
// installed program is started in its place with the same arguments.
#include <functional>

#include "platform/clock.h"

namespace kelvo::updater {

// `end_process` is the exit guard's end (tests pass their own).
void restart(platform::Clock& clock, std::function<void()> end_process = {});

}  // namespace kelvo::updater
