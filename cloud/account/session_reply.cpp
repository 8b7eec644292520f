/*
 * Turns the JSON of an auth reply into a Session: both tokens are required; the expiry comes from
 * expires_at, else now plus expires_in, else now plus the default lifetime; and email, id and
 * names come from the optional user object and its user_metadata. unix_now supplies `now` from the
 * application's clock.
 */
#include "cloud/account/session_reply.h"

#include <limits>

#include "app/handle.h"
#include "cloud/account/account_params.h"
#include "cloud/kelvo_server/text.h"

namespace kelvo::account {
namespace {

std::optional<uint64_t> non_negative(const nlohmann::ordered_json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end()) return std::nullopt;
    if (it->is_number_unsigned()) return it->get<uint64_t>();
    // A negative integer, a float or any other type counts as absent, so a negative expires_at
    // falls through to expires_in.
    if (it->is_number_integer() && it->get<int64_t>() >= 0) return it->get<uint64_t>();
    return std::nullopt;
}

std::string string_member(const nlohmann::ordered_json& o, const char* key) {
    if (!o.is_object()) return {};
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
    // Clamps instead of wrapping: now 1000 plus 3600 gives 4600, but an expires_in near the uint64
    // maximum gives the maximum.
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

}  // namespace

std::optional<Session> session_from_reply(const nlohmann::ordered_json& reply, uint64_t now) {
    if (!reply.is_object()) return std::nullopt;
    auto access = reply.find("access_token");
    auto refresh = reply.find("refresh_token");
    if (access == reply.end() || !access->is_string() || refresh == reply.end() || !refresh->is_string())
        return std::nullopt;
    Session s;
    s.access_token = access->get<std::string>();
    s.refresh_token = refresh->get<std::string>();
    if (auto at = non_negative(reply, "expires_at")) s.expires_at = *at;
    else if (auto in = non_negative(reply, "expires_in")) s.expires_at = saturating_add(now, *in);
    else s.expires_at = saturating_add(now, default_account_params().token_lifetime_default_s);

    // A missing or non-object user or user_metadata binds to this empty object, so the lookups
    // below simply find nothing.
    static const nlohmann::ordered_json none = nlohmann::ordered_json::object();
    auto user_it = reply.find("user");
    const nlohmann::ordered_json& user = user_it != reply.end() && user_it->is_object() ? *user_it : none;
    s.email = string_member(user, "email");
    s.user_id = string_member(user, "id");
    auto meta_it = user.find("user_metadata");
    const nlohmann::ordered_json& meta = meta_it != user.end() && meta_it->is_object() ? *meta_it : none;
    const auto name = [&](const char* key) { return cloud::trim(string_member(meta, key)); };
    s.first_name = name("first_name");
    // A first name decides the branch: with one, the last name comes from last_name or
    // family_name; without one, a lone last name is ignored and both come from the full name.
    if (s.first_name.empty()) s.first_name = name("given_name");
    if (!s.first_name.empty()) {
        s.last_name = name("last_name");
        if (s.last_name.empty()) s.last_name = name("family_name");
    } else {
        std::string full = name("full_name");
        if (full.empty()) full = name("name");
        // Split at the first space of the trimmed full name: "Ada King Byron" gives "Ada" and
        // "King Byron"; "Ada" gives "Ada" and "".
        auto space = full.find(' ');
        s.first_name = full.substr(0, space);
        s.last_name = space == std::string::npos ? std::string() : cloud::trim(full.substr(space + 1));
    }
    return s;
}

uint64_t unix_now() {
    auto* clock = app::handle().clock;
    if (!clock) return 0;
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(clock->wall_now().time_since_epoch()).count();
    // A clock before the epoch also reads as 0.
    return secs < 0 ? 0 : static_cast<uint64_t>(secs);
}

}  // namespace kelvo::account
