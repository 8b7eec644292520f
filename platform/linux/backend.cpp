// The real backend: POSIX programs and time, the X11 desktop, the Secret Service keyring and
// PulseAudio capture. Linux has no system speech recogniser.
#include "platform/backend.h"

#include <cstdlib>

#include "platform/linux/linux_desktop.h"
#include "platform/linux/posix_process_runner.h"
#include "platform/linux/pulse_audio_input.h"
#include "platform/linux/secret_keyring.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/xdg_autostart.h"

namespace kelvo::platform {

Backend linux_backend(const LinuxBackendParams& params) {
    Backend b;
    b.clock = std::make_unique<SystemClock>();
    b.processes = std::make_unique<PosixProcessRunner>();
    b.keyring = std::make_unique<SecretKeyring>();
    b.audio_input = std::make_unique<PulseAudioInput>();
    auto desktop = std::make_shared<LinuxDesktop>(*b.processes, params.main_window_title, own_executable(),
                                                  params.home,
                                                  autostart_path(std::getenv("XDG_CONFIG_HOME"), params.home));
    desktop->set_microphone_probe(params.microphone_probe);
    desktop->set_microphone_input([input = b.audio_input.get()] { return input; });
    b.desktop = desktop->desktop();
    b.desktop_owner = std::move(desktop);
    return b;
}

}  // namespace kelvo::platform
