#pragma once
// The system's on-device English recogniser, as the session uses it: over the bridge, and so over
// the application handle's speech facility. Linux has none: its status is "restricted", so a
// session never starts one and the local engine always decodes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kelvo::dictation {

struct Recogniser {
    virtual ~Recogniser() = default;
    // One of platform::speech_status (platform/speech_facility.h).
    virtual int auth_status() = 0;
    // The first English locale with on-device recognition, or nothing.
    virtual std::optional<std::string> english_locale() = 0;
    // Cancels any current session and opens a new one; false when none could be opened.
    virtual bool start(const std::string& locale, const std::string& hints) = 0;
    virtual void append(std::span<const float> samples, double sample_rate) = 0;
    virtual std::string partial() = 0;
    virtual void end_audio() = 0;
    // The final text, or nothing on a time-out or an error; closes the session.
    virtual std::optional<std::string> finish(int timeout_ms) = 0;
    virtual void cancel() = 0;
};

// The one the session uses: the bridge's unless another was installed.
Recogniser& recogniser();
// Installs a recogniser for the process (null: back to the bridge's). Tests install scripted ones.
void set_recogniser(Recogniser* r);
// The one over the kelvo_speech_* C interface (and so over the installed speech facility).
Recogniser& bridge_recogniser();

}  // namespace kelvo::dictation
