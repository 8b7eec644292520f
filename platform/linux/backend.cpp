// The real backend: POSIX programs and time, the Secret Service keyring, and the X11 desktop
// with PulseAudio capture, loaded at their first use. Linux has no system speech recogniser.
#include "platform/backend.h"

#include <cstdlib>

#include "platform/linux/dbus_notifications.h"
#include "platform/linux/lazy_desktop.h"
#include "platform/linux/linux_updater.h"
#include "platform/linux/own_executable.h"
#include "platform/linux/posix_process_runner.h"
#include "platform/linux/secret_keyring.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/scheduled_notifications.h"

namespace kelvo::platform {
namespace {

// The microphone of the facilities loaded at first use, owned with them.
class LazyAudioInput final : public AudioInput {
public:
    explicit LazyAudioInput(std::shared_ptr<LazyDesktop> desktop) : desktop_(std::move(desktop)) {}
    std::optional<AudioFormat> default_input_format(std::string& error) override {
        return desktop_->audio_input().default_input_format(error);
    }
    std::unique_ptr<AudioInputStream> build_stream(const AudioFormat& format, AudioDataCallback on_data,
                                                   AudioErrorCallback on_error, std::string& error) override {
        return desktop_->audio_input().build_stream(format, std::move(on_data), std::move(on_error), error);
    }

private:
    std::shared_ptr<LazyDesktop> desktop_;
};

}  // namespace

Backend linux_backend(const LinuxBackendParams& params) {
    Backend b;
    b.clock = std::make_unique<SystemClock>();
    b.processes = std::make_unique<PosixProcessRunner>();
    b.keyring = std::make_unique<SecretKeyring>();
    DesktopModuleParams facilities;
    facilities.runner = b.processes.get();
    facilities.main_window_title = params.main_window_title;
    facilities.executable = own_executable();
    facilities.home = params.home;
    facilities.autostart_entry_path = autostart_path(std::getenv("XDG_CONFIG_HOME"), params.home);
    facilities.microphone_probe = params.microphone_probe;
    auto desktop = std::make_shared<LazyDesktop>(std::move(facilities), params.log);
    b.desktop = desktop->desktop();
    b.audio_input = std::make_unique<LazyAudioInput>(desktop);
    b.desktop_owner = std::move(desktop);
    LinuxUpdaterParams updater;
    updater.cache_dir = linux_update_cache_dir(std::getenv("XDG_CACHE_HOME"), params.home);
    updater.executable = own_executable();
    b.updater = std::make_unique<LinuxUpdater>(std::move(updater));
    // Linux has no scheduled notifications: the pending set is kept here and shown when due.
    const char* path = std::getenv("PATH");
    auto display = std::make_shared<DbusNotifications>(*b.processes, path ? path : "/usr/bin:/bin");
    b.notifications = std::make_unique<ScheduledNotifications>(*b.clock, std::move(display), params.reminders_file,
                                                               params.log);
    return b;
}

}  // namespace kelvo::platform
