/*
 * Builds the owned desktop facilities, wiring permissions to the XTest keys and share to the
 * clipboard, and returns a Desktop record of pointers into this object that must not outlive it.
 */
#include "platform/linux/linux_desktop.h"

namespace kelvo::platform {

LinuxDesktop::LinuxDesktop(ProcessRunner& runner, std::string main_title, std::string executable,
                           std::string home, std::string autostart_entry_path)
    : apps_(std::move(main_title)),
      permissions_(keys_),
      share_(clipboard_),
      settings_(runner),
      login_(std::move(executable), std::move(home), std::move(autostart_entry_path)) {}

Desktop LinuxDesktop::desktop() {
    Desktop d{&apps_, &accessibility_, &clipboard_, &keys_, &permissions_, &share_, &settings_, &sounds_, &login_};
    d.key_watch = &key_watch_;
    return d;
}

}  // namespace kelvo::platform
