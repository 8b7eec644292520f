#pragma once
// Hand-off to the running process: a second start with an action (`--toggle-dictation`, the
// desktop entry's `--speak-note`) finds the first through a Unix socket of this user's and hands
// the action over. This is the dock menu's "Speak a note" on Linux, and the way to dictate where
// the key cannot be read (Wayland): bind `kelvo-flow --toggle-dictation` to any shortcut.
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::rescue {

inline constexpr std::string_view toggle_dictation_action = "toggle-dictation";
inline constexpr std::string_view speak_note_action = "speak-note";

// $XDG_RUNTIME_DIR/kelvo-flow.sock; without it, /tmp/kelvo-flow-{uid}/kelvo-flow.sock. Empty
// when the folder is unusable (not ours, open to others, a link).
std::string handoff_socket_path();

// What the running process does with an action line; false for an unknown one.
bool run_handoff_action(std::string_view action);

// The running process: listens on the socket on a thread of its own; one line of a peer of the
// same user is one action. Logs and returns false when it cannot listen.
bool start_handoff_listener(const std::string& socket_path);

// The second start: hands `action` to the running process. An error text when nobody listens.
std::optional<std::string> hand_over(const std::string& socket_path, std::string_view action);

}  // namespace kelvo::rescue
