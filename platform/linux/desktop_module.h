#pragma once
// The desktop facilities that need X11, AT-SPI or PulseAudio (front application, focused
// field, clipboard, keystrokes, permissions, sounds, the microphone) live in a module of their
// own, kelvo-flow-desktop.so, loaded the first time one of them is used.
#include <functional>
#include <string>

#include "platform/audio_input.h"
#include "platform/desktop.h"
#include "platform/process_runner.h"

namespace kelvo::platform {

inline constexpr const char* desktop_module_file = "kelvo-flow-desktop.so";
inline constexpr const char* desktop_module_entry = "kelvo_desktop_create";

struct DesktopModuleParams {
    ProcessRunner* runner = nullptr;         // outlives the facilities
    std::string main_window_title;           // how this program's own windows are told apart
    std::string executable;                  // this program's absolute path
    std::string home;                        // the user's home folder
    std::string autostart_entry_path;        // where the login item's entry goes
    std::function<void()> microphone_probe;  // opens the microphone briefly, for the permission prompt
};

// What the module makes: the facilities, alive until the process ends.
struct DesktopFacilities {
    virtual ~DesktopFacilities() = default;
    virtual Desktop desktop() = 0;
    virtual AudioInput& audio_input() = 0;
};

// The entry point: null with `error` set when `build_id` is not the module's own. Never throws.
using DesktopCreate = DesktopFacilities*(const char* build_id, const DesktopModuleParams* params, std::string* error);

}  // namespace kelvo::platform
