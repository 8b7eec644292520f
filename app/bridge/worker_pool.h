#pragma once
// Threads for commands that wait. The pool grows while every worker is busy
// (up to a cap) and idle workers leave after a while, so a slow command never
// holds up the others and an idle process keeps few threads.
#include <functional>

namespace kelvo::workers {

void run_blocking(std::function<void()> task);

}  // namespace kelvo::workers
