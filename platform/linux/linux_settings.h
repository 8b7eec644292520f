#pragma once
// Settings pages through the desktop's own settings application (GNOME's or KDE's),
// when one is installed; otherwise the open commands do nothing. The fn key has no
// system function here and there is no system dictation shortcut.
#include <optional>
#include <string>
#include <vector>

#include "platform/process_runner.h"
#include "platform/system_settings.h"

namespace kelvo::platform {

enum class SettingsPage { microphone, accessibility, listen_event, speech, accessibility_pane, sound_input, keyboard };

// The program and arguments that show `page`, for the settings application `program`
// ("gnome-control-center" or "systemsettings"); empty for an unknown program.
std::optional<ProcessRequest> settings_request(const std::string& program, SettingsPage page);

// The first of `names` found as an executable file in the folders of `path` ($PATH).
std::optional<std::string> find_program(const std::vector<std::string>& names, const std::string& path);

class LinuxSettings final : public SystemSettings {
public:
    explicit LinuxSettings(ProcessRunner& runner);

    void open_privacy(std::string_view pane) override;
    void open_accessibility() override;
    void open_sound_input() override;
    void open_keyboard() override;
    void free_fn_key() override {}
    bool dictation_on_fn() override { return false; }

private:
    void open(SettingsPage page);
    ProcessRunner& runner_;
};

}  // namespace kelvo::platform
