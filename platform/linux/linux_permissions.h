#pragma once
// Permissions on a Linux X11 desktop. Any X client may work other applications' input, so
// "Accessibility" holds while the display answers and XTest can post the paste keystroke;
// reading their fields also needs the accessibility bus, whose absence the field context
// shows by itself. "Input Monitoring" means the global key state can be read. There is no
// per-application microphone authorisation: a capture source allows it. No system speech
// recogniser.
#include <functional>
#include <mutex>

#include "platform/audio_input.h"
#include "platform/linux/xtest_keys.h"
#include "platform/permissions.h"

namespace kelvo::platform {

class LinuxPermissions final : public Permissions {
public:
    explicit LinuxPermissions(XTestKeys& keys);
    // What opening the microphone briefly means in this build (the dictation module's probe).
    void set_microphone_probe(std::function<void()> probe);
    // The capture facility the microphone is opened through (it may be installed later).
    void set_microphone_input(std::function<AudioInput*()> input);

    bool accessibility_trusted(bool prompt) override;
    bool post_event_allowed() override;
    bool request_post_event() override;
    bool listen_event_allowed() override;
    bool request_listen_event() override;
    std::optional<int> microphone_authorisation() override;
    void start_microphone_probe() override;
    int speech_authorisation() override;
    void request_speech_authorisation() override;
    std::optional<std::string> secure_input_app() override;

private:
    XTestKeys& keys_;
    x11::SharedConnection x_;
    std::mutex hooks_mutex_;
    std::function<void()> probe_;
    std::function<AudioInput*()> input_;
};

}  // namespace kelvo::platform
