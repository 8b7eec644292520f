#pragma once
// The desktop facilities of one backend, reached through the application handle.
#include "platform/accessibility.h"
#include "platform/clipboard.h"
#include "platform/front_apps.h"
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
};

}  // namespace kelvo::platform
