/*
 * Logs every request under one mutex and answers from results scripted per exact program string.
 */
#include "platform/sim/sim_process_runner.h"

namespace kelvo::platform {

ProcessResult SimProcessRunner::run(const ProcessRequest& request) {
    std::lock_guard lock(mutex_);
    runs_.push_back(request);
    ProcessResult result;
    if (auto it = scripted_.find(request.program); it != scripted_.end()) result = it->second;
    else {
        result.started = true;
        result.exit_code = 0;
    }
    // A run that does not wait keeps started from the script, but always reports exit code -1 and
    // no output.
    if (!request.wait) {
        result.exit_code = -1;
        result.out.clear();
        result.err.clear();
    }
    return result;
}

void SimProcessRunner::script(const std::string& program, ProcessResult result) {
    std::lock_guard lock(mutex_);
    scripted_[program] = std::move(result);
}

std::vector<ProcessRequest> SimProcessRunner::runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
}

// Scripts are dropped too, so later runs get the default answer again.
void SimProcessRunner::clear() {
    std::lock_guard lock(mutex_);
    runs_.clear();
    scripted_.clear();
}

}  // namespace kelvo::platform
