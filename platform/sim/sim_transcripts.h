#pragma once
// The sim's written transcripts (the /sim op "transcriber").
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "platform/transcript_script.h"

namespace kelvo::platform {

class SimTranscripts final : public TranscriptScript {
public:
    struct Script {
        std::deque<std::string> queue;     // one stop each, first to last
        std::optional<std::string> text;   // then every stop
        std::optional<std::string> error;  // every stop answers this error instead (before the queue)
        std::optional<std::string> partial;
    };
    struct Answered {
        int finals = 0;
        int partials = 0;
    };

    std::optional<ScriptedAnswer> take_final() override;
    std::optional<std::string> partial() override;

    void script(Script s);
    Script scripted() const;
    Answered answered() const;

private:
    mutable std::mutex mutex_;
    Script script_;
    Answered answered_;
};

}  // namespace kelvo::platform
