#pragma once
// The system's settings: opening its pages, the fn key's own function, and the
// system dictation shortcut.
#include <string_view>

namespace kelvo::platform {

struct SystemSettings {
    virtual ~SystemSettings() = default;
    // `pane` is one of "Microphone", "Accessibility", "ListenEvent", "SpeechRecognition".
    // Every open is started and not waited for; failures are ignored.
    virtual void open_privacy(std::string_view pane) = 0;
    virtual void open_accessibility() = 0;
    virtual void open_sound_input() = 0;
    virtual void open_keyboard() = 0;
    // Sets the fn key's own function to none, so that fn is free for dictation.
    virtual void free_fn_key() = 0;
    // The system's dictation is on and its shortcut is the fn key.
    virtual bool dictation_on_fn() = 0;
};

}  // namespace kelvo::platform
