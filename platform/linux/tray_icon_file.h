#pragma once
// The tray icon as a file: the desktop's tray reads icons by name from a folder, so the drawn
// alpha is written as a PNG (black, the alpha as given) into a folder only this user can reach.
#include <optional>
#include <string>

#include "platform/tray.h"

namespace kelvo::platform {

// $XDG_RUNTIME_DIR/kelvo-flow when that is an absolute path; else /tmp/kelvo-flow-{uid}.
inline std::string tray_icon_folder(const char* runtime_dir, unsigned uid) {
    if (runtime_dir && *runtime_dir == '/') return std::string(runtime_dir) + "/kelvo-flow";
    return "/tmp/kelvo-flow-" + std::to_string(uid);
}

// The icon's name in the folder: its id (letters, digits, '-', '_', '.', not starting with '.')
// plus "-tray", so that no installed application icon of the same id is taken instead. Nothing
// for any other id. The file is the name plus ".png".
std::optional<std::string> tray_icon_name(const std::string& icon_id);

// Creates `folder` (0700) when missing and writes the icon there, replacing an older one in one
// step. The folder must be a real folder of this user's that nobody else may enter. The file's
// path, or nothing with `error` set.
std::optional<std::string> write_tray_icon(const std::string& folder, const TrayIcon& icon, std::string& error);

}  // namespace kelvo::platform
