#pragma once
// The desktop facilities of one backend, reached through the application handle.
#include <functional>

#include "platform/accessibility.h"
#include "platform/clipboard.h"
#include "platform/front_apps.h"
#include "platform/key_watch.h"
#include "platform/login_item.h"
#include "platform/permissions.h"
#include "platform/share_picker.h"
#include "platform/sound_player.h"
#include "platform/system_settings.h"

namespace kelvo::platform {

struct Desktop {
    FrontApps* apps = nullptr;
    Accessibility* accessibility = nullptr;
    Clipboard* clipboard = nullptr;
    KeyPoster* keys = nullptr;
    Permissions* permissions = nullptr;
    SharePicker* share = nullptr;
    SystemSettings* settings = nullptr;
    SoundPlayer* sounds = nullptr;
    LoginItem* login = nullptr;
    // Facilities loaded at their first use (a serving process maps no desktop library until
    // then) run `task` right after that first use, on the thread that made it; otherwise, and
    // once loaded, `task` runs at once. Empty: always loaded.
    std::function<void(std::function<void()> task)> when_loaded = {};
    KeyWatch* key_watch = nullptr;  // the dictation key, Control, other keys, Esc
};

}  // namespace kelvo::platform
