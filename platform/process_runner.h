#pragma once
// Runs another program with an argument vector (never through a shell).
#include <optional>
#include <string>
#include <vector>

namespace kelvo::platform {

struct ProcessRequest {
    std::string program;              // looked up on PATH when it has no '/'
    std::vector<std::string> args;    // without the program name
    std::optional<std::string> input; // written to the child's standard input, then closed
    bool wait = true;                 // false: start it and return without collecting output
};

struct ProcessResult {
    bool started = false;
    int exit_code = -1;        // -1 when it did not start, was killed, or was not waited for
    std::string out;
    std::string err;
    std::string failure;       // why it could not be started, empty otherwise
};

struct ProcessRunner {
    virtual ~ProcessRunner() = default;
    virtual ProcessResult run(const ProcessRequest& request) = 0;
};

}  // namespace kelvo::platform
