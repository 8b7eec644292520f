/*
 * Answers each stop and live partial from a script under one mutex, counting only the answers
 * actually given.
 */
#include "platform/sim/sim_transcripts.h"

namespace kelvo::platform {

std::optional<ScriptedAnswer> SimTranscripts::take_final() {
    std::lock_guard lock(mutex_);
    std::optional<ScriptedAnswer> answer;
    // A scripted error answers every stop without consuming the queue. Otherwise the queue is
    // consumed front first, and then text repeats for each stop. With queue [a, b] and text c,
    // stops answer a, b, c, c.
    if (script_.error) {
        answer = ScriptedAnswer{false, *script_.error};
    } else if (!script_.queue.empty()) {
        answer = ScriptedAnswer{true, std::move(script_.queue.front())};
        script_.queue.pop_front();
    } else if (script_.text) {
        answer = ScriptedAnswer{true, *script_.text};
    }
    if (answer) ++answered_.finals;
    return answer;
}

std::optional<std::string> SimTranscripts::partial() {
    std::lock_guard lock(mutex_);
    if (script_.partial) ++answered_.partials;
    return script_.partial;
}

void SimTranscripts::script(Script s) {
    std::lock_guard lock(mutex_);
    script_ = std::move(s);
}

SimTranscripts::Script SimTranscripts::scripted() const {
    std::lock_guard lock(mutex_);
    return script_;
}

SimTranscripts::Answered SimTranscripts::answered() const {
    std::lock_guard lock(mutex_);
    return answered_;
}

}  // namespace kelvo::platform
