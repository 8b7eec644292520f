#pragma once
// Answers written in advance for the dictation's transcripts, so the page's end-to-end tests
// get known words. Only the sim backend has one: when it holds an answer, the stop and the live
// partial give it after their own path has run (the microphone stopped, the recording taken and
// checked); without one the speech engine answers as always.
#include <optional>
#include <string>

namespace kelvo::platform {

struct ScriptedAnswer {
    bool ok = true;
    std::string text;  // the transcript, or the error text when not ok
};

struct TranscriptScript {
    virtual ~TranscriptScript() = default;
    // The next stop's answer, if one is written: the queue's first (taken), else the standing one.
    virtual std::optional<ScriptedAnswer> take_final() = 0;
    // The live partials' answer, if one is written.
    virtual std::optional<std::string> partial() = 0;
};

}  // namespace kelvo::platform
