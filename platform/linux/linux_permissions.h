#pragma once
// Permissions on a Linux X11 desktop: "Accessibility" means the accessibility bus and
// XTest are usable, "Input Monitoring" that the global key state can be read. There is
// no per-application microphone authorisation, and no system speech recogniser.
#include <functional>

#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/xtest_keys.h"
#include "platform/permissions.h"

namespace kelvo::platform {

class LinuxPermissions final : public Permissions {
public:
    LinuxPermissions(AtspiAccessibility& accessibility, XTestKeys& keys);
    // What opening the microphone briefly means in this build (the dictation module's probe).
    void set_microphone_probe(std::function<void()> probe);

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
    AtspiAccessibility& accessibility_;
    XTestKeys& keys_;
    x11::SharedConnection x_;
    std::mutex probe_mutex_;
    std::function<void()> probe_;
};

}  // namespace kelvo::platform
