/*
 * Keeps the one signed-in session of the process in a leaked heap Store, mirrored as JSON text in
 * the application's keyring and read from there lazily on first access. store_mutex serialises
 * each keyring read, write or erase together with the change of the in-memory slot, while
 * slot_mutex only guards copying or replacing the slot, so readers of an already loaded session
 * never wait on the keyring. Locks are taken store_mutex first, then slot_mutex. The conditional
 * save and clear compare refresh tokens under store_mutex, so a late refresh cannot overwrite a
 * sign-out or a newer sign-in.
 */
#include "cloud/account/session.h"

#include <functional>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/bridge/json_depth.h"
#include "app/handle.h"
#include "app/log.h"
#include "cloud/account/account_params.h"
#include "cloud/kelvo_server/text.h"

namespace kelvo::account {
namespace {

constexpr const char* keyring_label = "Kelvo Flow session";
constexpr const char* no_keyring = "no keyring is installed";

struct Store {
    // Held for a whole keyring write or delete plus the slot change, so two saves
    // (or a save and a clear) never leave the keyring and the slot disagreeing.
    std::mutex store_mutex;
    // Held only to copy or replace the record.
    std::mutex slot_mutex;
    bool loaded = false;
    std::optional<Session> slot;
};

Store& store() {
    static auto* s = new Store();  // outlives detached workers
    return *s;
}

// The keyring item through the application's keyring; without one every
// operation fails, and the session lives in memory only.
platform::KeyringRead read_item() {
    auto* keyring = app::handle().keyring;
    if (!keyring) return {std::nullopt, no_keyring};
    return keyring->read(std::string(keyring_service), std::string(keyring_account));
}

std::optional<std::string> write_item(const std::string& secret) {
    auto* keyring = app::handle().keyring;
    if (!keyring) return no_keyring;
    return keyring->write(std::string(keyring_service), std::string(keyring_account), keyring_label, secret);
}

std::optional<std::string> erase_item() {
    auto* keyring = app::handle().keyring;
    if (!keyring) return no_keyring;
    return keyring->erase(std::string(keyring_service), std::string(keyring_account));
}

// Loads the keyring item once; callers hold store_mutex.
void ensure_loaded_locked(Store& s) {
    {
        std::lock_guard lock(s.slot_mutex);
        if (s.loaded) return;
    }
    // The keyring is read without slot_mutex, so current_session's fast path isn't blocked by it;
    // the caller's store_mutex keeps a second loader out.
    auto read = read_item();
    // A read error leaves the slot empty but still marks it loaded, so the process counts as
    // signed out instead of retrying the keyring on each access.
    if (!read.error.empty())
        log::line("[account] couldn't read the session from the Keychain: " + cloud::log_safe(read.error));
    std::optional<Session> loaded;
    // Text that doesn't parse as a session also loads as signed out.
    if (read.secret) loaded = session_from_keyring_text(*read.secret);
    std::lock_guard lock(s.slot_mutex);
    s.slot = std::move(loaded);
    s.loaded = true;
}

void write_locked(Store& s, const Session& session) {
    if (auto error = write_item(session_to_keyring_text(session)))
        log::line("[account] couldn't save the session in the Keychain: " + cloud::log_safe(*error));
    std::lock_guard lock(s.slot_mutex);
    s.slot = session;
    s.loaded = true;
}

// The session is gone from memory whatever the keyring says; its refusal is
// logged and returned, since the item would bring the session back at the next start.
std::optional<std::string> clear_locked(Store& s) {
    auto error = erase_item();
    if (error) log::line("[account] couldn't remove the session from the Keychain: " + cloud::log_safe(*error));
    std::lock_guard lock(s.slot_mutex);
    s.slot.reset();
    // Marking it loaded keeps an item the keyring refused to erase from being read back during
    // this run.
    s.loaded = true;
    return error;
}

std::optional<Session> copy_locked(Store& s) {
    std::lock_guard lock(s.slot_mutex);
    return s.slot;
}

bool read_string(const nlohmann::ordered_json& o, const char* key, std::string& out) {
    auto it = o.find(key);
    // A missing member leaves `out` at its default; only a member of another type fails.
    if (it == o.end()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

}  // namespace

std::string session_to_keyring_text(const Session& s) {
    nlohmann::ordered_json o;
    o["access_token"] = s.access_token;
    o["refresh_token"] = s.refresh_token;
    o["expires_at"] = s.expires_at;
    o["email"] = s.email;
    o["user_id"] = s.user_id;
    o["first_name"] = s.first_name;
    o["last_name"] = s.last_name;
    // Compact output; invalid UTF-8 in a field is replaced instead of throwing.
    return o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<Session> session_from_keyring_text(std::string_view text) {
    const AccountParams p = default_account_params();
    // Size and nesting depth are checked first, so an oversized or deeply nested item is refused
    // without being parsed.
    if (text.size() > p.keyring_text_limit_bytes || !bridge::json_depth_within(text, p.stored_json_depth_max))
        return std::nullopt;
    // With exceptions off, malformed text gives a discarded value, which the object check below
    // rejects.
    auto o = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!o.is_object()) return std::nullopt;
    Session s;
    if (!read_string(o, "access_token", s.access_token) || !read_string(o, "refresh_token", s.refresh_token) ||
        !read_string(o, "email", s.email) || !read_string(o, "user_id", s.user_id) ||
        !read_string(o, "first_name", s.first_name) || !read_string(o, "last_name", s.last_name))
        return std::nullopt;
    if (auto it = o.find("expires_at"); it != o.end()) {
        // Only a non-negative integer is accepted: -5, 1.5 or "60" make the whole text invalid.
        if (it->is_number_unsigned()) s.expires_at = it->get<uint64_t>();
        else if (it->is_number_integer() && it->get<int64_t>() >= 0) s.expires_at = it->get<uint64_t>();
        else return std::nullopt;
    }
    return s;
}

std::optional<Session> current_session() {
    Store& s = store();
    {
        std::lock_guard lock(s.slot_mutex);
        if (s.loaded) return s.slot;
    }
    // slot_mutex was released above before store_mutex is taken, keeping the lock order;
    // ensure_loaded_locked checks loaded again, so a load finished meanwhile isn't repeated.
    std::lock_guard lock(s.store_mutex);
    ensure_loaded_locked(s);
    return copy_locked(s);
}

void save_session(const Session& session) {
    Store& s = store();
    std::lock_guard lock(s.store_mutex);
    write_locked(s, session);
}

bool save_session_if_current(const std::string& refresh_token, const Session& session) {
    Store& s = store();
    std::lock_guard lock(s.store_mutex);
    ensure_loaded_locked(s);
    auto now = copy_locked(s);
    // No session, or another refresh token, means a sign-out or a new sign-in came first, so
    // nothing is written.
    if (!now || now->refresh_token != refresh_token) return false;
    write_locked(s, session);
    return true;
}

std::optional<std::string> clear_session() {
    Store& s = store();
    std::lock_guard lock(s.store_mutex);
    return clear_locked(s);
}

std::string kept_session_error(const std::string& keyring_error) {
    return "keychain_failed: the saved session could not be removed from the Keychain and comes back at the next "
           "start (" + cloud::log_safe(keyring_error) + ")";
}

bool clear_session_if_current(const std::string& refresh_token) {
    Store& s = store();
    std::lock_guard lock(s.store_mutex);
    ensure_loaded_locked(s);
    auto now = copy_locked(s);
    if (!now || now->refresh_token != refresh_token) return false;
    // clear_locked logs a keyring refusal, but this function reports only whether it cleared.
    clear_locked(s);
    return true;
}

bool update_session_names(const std::string& first_name, const std::string& last_name) {
    Store& s = store();
    std::lock_guard lock(s.store_mutex);
    ensure_loaded_locked(s);
    auto now = copy_locked(s);
    if (!now) return false;
    now->first_name = first_name;
    now->last_name = last_name;
    write_locked(s, *now);
    return true;
}

void reset_session_for_tests() {
    Store& s = store();
    std::lock_guard store_lock(s.store_mutex);
    // Both locks, in the usual order with store_mutex first.
    std::lock_guard lock(s.slot_mutex);
    s.loaded = false;
    s.slot.reset();
}

}  // namespace kelvo::account
