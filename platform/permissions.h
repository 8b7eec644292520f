#pragma once
// The system's permission checks and requests that dictation depends on.
#include <optional>
#include <string>

namespace kelvo::platform {

// Authorisation statuses as the system numbers them.
namespace authorisation {
inline constexpr int not_determined = 0;
inline constexpr int restricted = 1;
inline constexpr int denied = 2;
inline constexpr int authorised = 3;
}  // namespace authorisation

struct Permissions {
    virtual ~Permissions() = default;
    // Trusted for accessibility (reading other applications' elements); `prompt` lets the system ask.
    virtual bool accessibility_trusted(bool prompt) = 0;
    // Allowed to post key events (pre-flight check, and the request that may ask the user).
    virtual bool post_event_allowed() = 0;
    virtual bool request_post_event() = 0;
    // Allowed to listen to the key events of other applications.
    virtual bool listen_event_allowed() = 0;
    virtual bool request_listen_event() = 0;
    // Microphone authorisation; empty when the capture-device class is not available.
    virtual std::optional<int> microphone_authorisation() = 0;
    // Opens the microphone briefly, which makes the system ask.
    virtual void start_microphone_probe() = 0;
    virtual int speech_authorisation() = 0;
    // Asks for speech recognition; the answer is not awaited.
    virtual void request_speech_authorisation() = 0;
    // The application holding secure keyboard entry, if any.
    virtual std::optional<std::string> secure_input_app() = 0;
};

}  // namespace kelvo::platform
