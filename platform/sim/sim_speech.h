#pragma once
// A scriptable on-device English recogniser for tests and --sim runs: its authorisation, the
// user's locale, the locales it recognises on the device, the partial texts it reports while
// audio arrives, and a final text (at once or after a delay), an error or nothing at all.
#include <chrono>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "platform/speech_facility.h"

namespace kelvo::platform {

class SimSpeech final : public SpeechFacility {
public:
    struct Script {
        int auth_status = speech_status::authorised;
        std::string user_locale = "en_GB";
        std::set<std::string> on_device = {"en-GB", "en-US"};
        bool task_starts = true;
        std::vector<std::string> partials;          // one more reported with each append
        std::optional<std::string> final_text;      // nothing: no final result ever comes
        std::chrono::milliseconds final_delay{0};   // after the end of audio
        bool error_at_end = false;                  // an error instead of a final result
    };
    struct Seen {
        int tasks_started = 0;
        int tasks_cancelled = 0;  // cancelled by the bridge; a task merely dropped runs on, as the system's do
        int auth_requests = 0;
        std::vector<std::string> contextual_strings;  // of the last task
        std::vector<double> rates;                    // each change of the appended rate
        std::size_t samples = 0;
    };

    ~SimSpeech() override;
    void script(Script s);
    Script scripted() const;
    Seen seen() const;
    // Called on the starting thread at the start of every task start, before the task exists
    // (a test runs another start in that gap); null removes it.
    void on_task_start(std::function<void()> hook);
    // Delivers a result to the most recent task as the system would, late results included.
    void deliver(const SpeechResult& result);

    int auth_status() override;
    void request_auth() override;
    std::string user_locale() override;
    bool recognises_on_device(const std::string& locale) override;
    std::unique_ptr<SpeechTask> start_task(const std::string& locale, const std::vector<std::string>& contextual,
                                           SpeechResultHandler on_result) override;

    struct Task;

private:
    friend struct Task;
    mutable std::mutex mutex_;
    Script script_;
    Seen seen_;
    SpeechResultHandler last_handler_;
    std::function<void()> on_task_start_;
};

}  // namespace kelvo::platform
