#pragma once
// The threads of a session (microphone, level meter, language probe, recogniser feeder), counted
// so that tests can wait until an ended session's workers are gone.
#include <functional>

namespace kelvo::dictation {

void spawn_session_worker(const char* name, std::function<void()> body);
int session_workers();

}  // namespace kelvo::dictation
