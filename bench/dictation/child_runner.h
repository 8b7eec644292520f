#pragma once
// Runs programs for the benchmarks and reports each one's own peak memory.
//
// A child's ru_maxrss counts the address space it started from: a child spawned from the
// benchmark (posix_spawn shares the parent's memory until exec) reports at least the
// benchmark's own peak, models included. So children are started by a small process forked
// before the benchmark loads anything, and their figures come back over a pipe.
#include <string>
#include <vector>

namespace kelvo::bench {

struct ChildResult {
    int exit_code = -1;     // -1 when it could not run or did not exit normally
    double peak_mib = 0;    // the child's own peak resident memory
};

// Forks the runner. Call first thing in main, before anything large is allocated or any
// thread is started. Without it, run_child spawns directly (peaks then include ours).
void start_child_runner();

// Runs `args` (argument vector, no shell) with its output discarded and waits for it.
ChildResult run_child(const std::vector<std::string>& args);

}  // namespace kelvo::bench
