#pragma once
// The system's speech recogniser as the bridge sees it: authorisation, which locales recognise on
// the device, and streaming tasks that report results through a handler. the sim backend scripts
// one; Linux has none (the bridge then reports "restricted").
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelvo::platform {

// Authorisation statuses as the system numbers them.
namespace speech_status {
inline constexpr int not_determined = 0;
inline constexpr int denied = 1;
inline constexpr int restricted = 2;
inline constexpr int authorised = 3;
}  // namespace speech_status

// One result or error from a running task; called on the facility's own thread.
struct SpeechResult {
    std::optional<std::string> text;  // the best transcription so far
    bool is_final = false;
    bool error = false;
};
using SpeechResultHandler = std::function<void(const SpeechResult&)>;

struct SpeechTask {
    virtual ~SpeechTask() = default;
    // Mono float samples at `sample_rate`; the format switches when the rate changes.
    virtual void append(std::span<const float> samples, double sample_rate) = 0;
    virtual void end_audio() = 0;
    // No result is delivered once this returns.
    virtual void cancel() = 0;
};

struct SpeechFacility {
    virtual ~SpeechFacility() = default;
    // One of speech_status.
    virtual int auth_status() = 0;
    virtual void request_auth() = 0;
    // The user's locale identifier, such as "en_GB".
    virtual std::string user_locale() = 0;
    // A recogniser exists for the locale and recognises on the device.
    virtual bool recognises_on_device(const std::string& locale) = 0;
    // A task (on-device, partial results, dictation hint, punctuation), or null when none starts.
    virtual std::unique_ptr<SpeechTask> start_task(const std::string& locale,
                                                   const std::vector<std::string>& contextual_strings,
                                                   SpeechResultHandler on_result) = 0;
};

}  // namespace kelvo::platform
