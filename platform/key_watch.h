#pragma once
// Raw changes of the keys dictation listens to, reported with the time they happened. The
// facility only reports; what a press means is decided by the gesture machine. Nothing is
// taken from other applications, except Esc while a dictation asks for it and the global
// shortcuts the page registers.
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

// The modifier keys of a global shortcut, as bits of `Shortcut::modifiers`.
namespace shortcut_modifier {
constexpr unsigned shift = 1;
constexpr unsigned control = 2;
constexpr unsigned alt = 4;
constexpr unsigned super = 8;
}  // namespace shortcut_modifier

// A key combination: exactly these modifiers (the lock keys aside) and one key.
struct Shortcut {
    unsigned modifiers = 0;  // shortcut_modifier bits
    std::string keysym;      // an X keysym name: "space", "a", "7", "F5"

    bool operator==(const Shortcut&) const = default;
};

struct KeyWatch {
    virtual ~KeyWatch() = default;
    // Starts reporting changes to `sink`, from a thread of the facility's own, in the order they
    // happened. `dictation_keysym` names the dictation key (an X keysym name; "fn" on macOS).
    // An error text when the keys cannot be read; called once per process.
    virtual std::optional<std::string> start(const std::string& dictation_keysym, KeyChangeSink sink) = 0;
    // Esc (no modifiers) as a global shortcut: while on, `on_escape` runs at each Esc key-down.
    // An error text when it cannot be taken (another application holds it).
    virtual std::optional<std::string> grab_escape(bool on, std::function<void()> on_escape) = 0;
    // A global shortcut, whatever the lock keys: `on_press` runs at each key-down of it (not at
    // its auto-repeats or its release), on the facility's thread, so it only hands work over.
    // `id` names the grab for its release; grabbing an id again replaces it. An error text
    // when it cannot be taken (another application holds it, the keyboard lacks the key).
    virtual std::optional<std::string> grab_shortcut(int id, const Shortcut& shortcut, std::function<void()> on_press) = 0;
    // Lets the shortcut of `id` go; no `on_press` of it runs once this has answered.
    virtual std::optional<std::string> release_shortcut(int id) = 0;
};

}  // namespace kelvo::platform
