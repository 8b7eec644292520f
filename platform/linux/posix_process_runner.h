#pragma once
#include "platform/process_runner.h"

namespace kelvo::platform {

// Runs programs with posix_spawn: argument vector, no shell, pipes for the three streams.
struct PosixProcessRunner final : ProcessRunner {
    ProcessResult run(const ProcessRequest& request) override;
};

}  // namespace kelvo::platform
