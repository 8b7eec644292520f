#pragma once
// The threads of a session (microphone, level meter, language probe, recogniser feeder), counted
// so that tests can wait until an ended session's workers are gone.
#include <functional>
#include <optional>
#include <string>

namespace kelvo::dictation {

// Starts `body` on a thread of its own; the error text when the thread cannot start.
std::optional<std::string> spawn_session_worker(const char* name, std::function<void()> body);
int session_workers();

// Tests only: decides, by the worker's name, whether its thread fails to start (the error) or
// starts (nothing). Null: every thread starts.
void set_worker_start_failure_for_tests(std::function<std::optional<std::string>(const std::string& name)> failure);

}  // namespace kelvo::dictation
