/*
 * Keeps one instance of each desktop facility as a member and exposes them through a Desktop
 * record of pointers into the object. The microphone hooks are passed straight to the permissions
 * member. Permissions holds a reference to the keys and share holds one to the clipboard.
 */
#pragma once
// The real desktop facilities of a Linux X11 session, owned together.
#include <string>

#include "platform/desktop.h"
#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/linux_permissions.h"
#include "platform/linux/linux_settings.h"
#include "platform/linux/linux_share.h"
#include "platform/linux/own_executable.h"
#include "platform/linux/pulse_sound_player.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_front_apps.h"
#include "platform/linux/x11_key_watch.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/linux/xtest_keys.h"

namespace kelvo::platform {

class LinuxDesktop {
public:
    // `main_title`: this program's main window title; `executable`: its absolute path.
    LinuxDesktop(ProcessRunner& runner, std::string main_title, std::string executable, std::string home,
                 std::string autostart_entry_path);
    Desktop desktop();
    void set_microphone_probe(std::function<void()> probe) { permissions_.set_microphone_probe(std::move(probe)); }
    void set_microphone_input(std::function<AudioInput*()> input) {
        permissions_.set_microphone_input(std::move(input));
    }

private:
    X11FrontApps apps_;
    AtspiAccessibility accessibility_;
    X11Clipboard clipboard_;
    // Declared before permissions_, as clipboard_ is before share_. Members are built in
    // declaration order, so moving these below their users would hand unbuilt objects to those
    // constructors.
    XTestKeys keys_;
    LinuxPermissions permissions_;
    LinuxShare share_;
    LinuxSettings settings_;
    PulseSoundPlayer sounds_;
    XdgAutostart login_;
    X11KeyWatch key_watch_;
};

}  // namespace kelvo::platform
