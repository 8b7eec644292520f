/*
 * Opens the desktop's settings panel for a requested page. It searches PATH for a known settings
 * program, maps the page to that program's panel name and starts the program without waiting for
 * it.
 */
#include "platform/linux/linux_settings.h"

#include <unistd.h>

#include <cstdlib>

namespace kelvo::platform {

// Pages that no case names fall to each program's accessibility panel, and an unknown program
// gives nullopt. For example, systemsettings with the microphone page gives args
// {"kcm_pulseaudio"}.
std::optional<ProcessRequest> settings_request(const std::string& program, SettingsPage page) {
    std::string panel;
    if (program == "gnome-control-center") {
        switch (page) {
            case SettingsPage::microphone: panel = "microphone"; break;
            case SettingsPage::sound_input: panel = "sound"; break;
            case SettingsPage::keyboard: panel = "keyboard"; break;
            default: panel = "universal-access"; break;
        }
    } else if (program == "systemsettings") {
        switch (page) {
            case SettingsPage::microphone:
            case SettingsPage::sound_input: panel = "kcm_pulseaudio"; break;
            case SettingsPage::keyboard: panel = "kcm_keyboard"; break;
            default: panel = "kcm_access"; break;
        }
    } else {
        return std::nullopt;
    }
    ProcessRequest r;
    r.program = program;
    r.args = {panel};
    r.wait = false;
    return r;
}

// Each name is tried against every PATH entry before the next name, so gnome-control-center
// anywhere on PATH wins over systemsettings. Empty and relative entries are skipped:
// "/usr/bin::bin" checks only /usr/bin.
std::optional<std::string> find_program(const std::vector<std::string>& names, const std::string& path) {
    for (const auto& name : names) {
        std::string_view rest = path;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const std::string dir(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            if (dir.empty() || dir.front() != '/') continue;
            const std::string candidate = dir + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
    }
    return std::nullopt;
}

LinuxSettings::LinuxSettings(ProcessRunner& runner) : runner_(runner) {}

void LinuxSettings::open(SettingsPage page) {
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to /usr/bin:/bin. When no program is found, nothing happens.
    const auto program = find_program({"gnome-control-center", "systemsettings"}, path ? path : "/usr/bin:/bin");
    if (!program) return;
    // The base name chooses the panel set, and the full path is what is run.
    const std::string name = program->substr(program->rfind('/') + 1);
    if (auto request = settings_request(name, page)) {
        request->program = *program;
        runner_.run(*request);
    }
}

// Any pane string not matched here opens the accessibility page.
void LinuxSettings::open_privacy(std::string_view pane) {
    if (pane == "Microphone") open(SettingsPage::microphone);
    else if (pane == "ListenEvent") open(SettingsPage::listen_event);
    else if (pane == "SpeechRecognition") open(SettingsPage::speech);
    else open(SettingsPage::accessibility);
}
void LinuxSettings::open_accessibility() { open(SettingsPage::accessibility_pane); }
void LinuxSettings::open_sound_input() { open(SettingsPage::sound_input); }
void LinuxSettings::open_keyboard() { open(SettingsPage::keyboard); }

}  // namespace kelvo::platform
