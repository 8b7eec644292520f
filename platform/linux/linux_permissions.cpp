#include "platform/linux/linux_permissions.h"

#include <X11/Xlib.h>

#include "platform/linux/x11_support.h"

namespace kelvo::platform {

LinuxPermissions::LinuxPermissions(XTestKeys& keys) : keys_(keys) {}

// Nothing to prompt for: the answer is what the desktop offers.
bool LinuxPermissions::accessibility_trusted(bool) {
    return x_.with([](Display*) { return true; }, false);
}
bool LinuxPermissions::post_event_allowed() { return keys_.available(); }
bool LinuxPermissions::request_post_event() { return keys_.available(); }

bool LinuxPermissions::listen_event_allowed() {
    return x_.with(
        [](Display* d) {
            char keys[32];
            return XQueryKeymap(d, keys) != 0;
        },
        false);
}

bool LinuxPermissions::request_listen_event() { return listen_event_allowed(); }

void LinuxPermissions::set_microphone_probe(std::function<void()> probe) {
    std::lock_guard lock(hooks_mutex_);
    probe_ = std::move(probe);
}

void LinuxPermissions::set_microphone_input(std::function<AudioInput*()> input) {
    std::lock_guard lock(hooks_mutex_);
    input_ = std::move(input);
}

// No capture facility: as if the capture-device class were missing. No source: not allowed.
std::optional<int> LinuxPermissions::microphone_authorisation() {
    std::function<AudioInput*()> input;
    {
        std::lock_guard lock(hooks_mutex_);
        input = input_;
    }
    AudioInput* facility = input ? input() : nullptr;
    if (!facility) return std::nullopt;
    std::string why;  // the microphone step reports the reason; here only presence counts
    return facility->default_input_format(why) ? authorisation::authorised : authorisation::denied;
}

// No authorisation to ask for here; the probe still shows whether the microphone opens.
void LinuxPermissions::start_microphone_probe() {
    std::function<void()> probe;
    {
        std::lock_guard lock(hooks_mutex_);
        probe = probe_;
    }
    if (probe) probe();
}
// No system recogniser on this desktop: restricted, so it is never started.
int LinuxPermissions::speech_authorisation() { return authorisation::denied; }
void LinuxPermissions::request_speech_authorisation() {}
std::optional<std::string> LinuxPermissions::secure_input_app() { return std::nullopt; }

}  // namespace kelvo::platform
