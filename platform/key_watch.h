#pragma once
// Raw changes of the keys dictation listens to, reported with the time they happened. The
// facility only reports; what a press means is decided by the gesture machine. Nothing is
// taken from other applications, except Esc while a dictation asks for it.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace kelvo::platform {

enum class KeyInput {
    dictation_key,  // the key the user holds to dictate
    control,        // Control (on Linux the Control key that is not the dictation key)
    other_key,      // any key that is not a modifier
    mouse_button,
};

struct KeyChange {
    KeyInput input = KeyInput::other_key;
    bool down = false;
    std::chrono::steady_clock::time_point at;  // when it happened, on the monotonic clock
};

using KeyChangeSink = std::function<void(const KeyChange&)>;

struct KeyWatch {
    virtual ~KeyWatch() = default;
    // Starts reporting changes to `sink`, from a thread of the facility's own, in the order they
    // happened. `dictation_keysym` names the dictation key (an X keysym name; "fn" on macOS).
    // An error text when the keys cannot be read; called once per process.
    virtual std::optional<std::string> start(const std::string& dictation_keysym, KeyChangeSink sink) = 0;
    // Esc (no modifiers) as a global shortcut: while on, `on_escape` runs at each Esc key-down.
    // An error text when it cannot be taken (another application holds it).
    virtual std::optional<std::string> grab_escape(bool on, std::function<void()> on_escape) = 0;
};

}  // namespace kelvo::platform
