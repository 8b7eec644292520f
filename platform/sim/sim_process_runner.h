#pragma once
// Records every program run and answers with scripted results.
#include <map>
#include <mutex>
#include <vector>

#include "platform/process_runner.h"

namespace kelvo::platform {

class SimProcessRunner final : public ProcessRunner {
public:
    ProcessResult run(const ProcessRequest& request) override;

    // The answer for a program (by its name as given); unscripted programs "start" and exit 0 silently.
    void script(const std::string& program, ProcessResult result);
    std::vector<ProcessRequest> runs() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::map<std::string, ProcessResult> scripted_;
    std::vector<ProcessRequest> runs_;
};

}  // namespace kelvo::platform
