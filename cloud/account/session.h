#pragma once
// The signed-in session: one record per process, mirrored in the keyring of the
// application handle so that it survives restarts, and loaded from there on first access.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::account {

inline constexpr std::string_view keyring_service = "com.tessaro.kelvoflow.account";
inline constexpr std::string_view keyring_account = "session";

struct Session {
    std::string access_token;
    std::string refresh_token;
    uint64_t expires_at = 0;  // Unix seconds
    std::string email;
    std::string user_id;
    std::string first_name;
    std::string last_name;

    bool operator==(const Session&) const = default;
};

// The keyring item's text: {"access_token", "refresh_token", "expires_at", "email",
// "user_id", "first_name", "last_name"} in that order.
std::string session_to_keyring_text(const Session& session);
// Missing members count as empty (0 for "expires_at") and others are ignored; text
// that is not one JSON object, or a member of another type, gives nothing.
std::optional<Session> session_from_keyring_text(std::string_view text);

// A copy of the current session, or nothing when signed out.
std::optional<Session> current_session();

// Writes the keyring item, then replaces the session. A keyring failure is logged
// and the session then lives in memory only.
void save_session(const Session& session);

// Replaces the session only when it still holds `refresh_token`, so a refresh that
// ends after a sign-out or a new sign-in never undoes them. True when it did.
bool save_session_if_current(const std::string& refresh_token, const Session& session);

// Empties the session and removes the keyring item. The keyring's error when it
// kept the item (logged; the session would come back at the next start).
std::optional<std::string> clear_session();
// What the page hears when the keyring kept a session that sign-out or deletion
// cleared: "keychain_failed: …", with the keyring's own error at the end.
std::string kept_session_error(const std::string& keyring_error);

// Clears only when the session still holds `refresh_token`.
bool clear_session_if_current(const std::string& refresh_token);

// Saves the current session again with new names; false when there is none.
bool update_session_names(const std::string& first_name, const std::string& last_name);

// Tests only: forgets the loaded session, so the next access reads the keyring again.
void reset_session_for_tests();

}  // namespace kelvo::account
