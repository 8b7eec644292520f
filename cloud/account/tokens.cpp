/*
 * Hands out access tokens, refreshing through the auth service when the stored one is close to
 * expiry. Refreshes run one at a time under a leaked mutex; each caller that waited rereads the
 * session and, when the refresh token has already changed, takes the new access token instead of
 * sending its spent one.
 */
#include "cloud/account/tokens.h"

#include <atomic>
#include <mutex>

#include "app/log.h"
#include "cloud/account/account_params.h"
#include "cloud/account/auth_request.h"
#include "cloud/account/session.h"
#include "cloud/account/session_reply.h"
#include "cloud/kelvo_server/text.h"

namespace kelvo::account {
namespace {

std::mutex& refresh_lock() {
    static auto* m = new std::mutex();
    return *m;
}

std::atomic<int> waiters{0};

}  // namespace

AccessToken current_access_token() {
    auto session = current_session();
    if (!session) return {};
    // Strictly greater: with expires_at 5000, a margin of 300 and now 4700, the token is
    // refreshed.
    if (session->expires_at > unix_now() + default_account_params().refresh_margin_s) return {session->access_token, {}};
    return refresh_session(session->refresh_token);
}

AccessToken refresh_session(const std::string& refresh_token) {
    // Counted only while blocked on the lock, which is what refresh_waiters reports.
    ++waiters;
    std::lock_guard lock(refresh_lock());
    --waiters;
    auto old = current_session();
    if (!old) return {};
    // Another refresh finished while we waited: its token is the one to use.
    if (old->refresh_token != refresh_token) return {old->access_token, {}};
    // The session stays; the caller answers why there is no token.
    const auto kept = [](const std::string& error) {
        log::line("[account] couldn't refresh the session: " + cloud::log_safe(error));
        return AccessToken{std::nullopt, error};
    };

    nlohmann::ordered_json body;
    body["refresh_token"] = refresh_token;
    auto reply = auth_request({"POST", "/token?grant_type=refresh_token", body, std::nullopt});
    if (!reply.ok()) {
        if (reply.error.rfind("sign_in:", 0) != 0) return kept(reply.error);
        log::line("[account] the session has ended (" + cloud::log_safe(reply.error) + "), so Kelvo Flow is signed out");
        // Cleared only if still current, so a sign-in made while the request ran survives.
        clear_session_if_current(refresh_token);
        return {};
    }
    auto fresh = session_from_reply(reply.value, unix_now());
    if (!fresh) return kept("accounts_unavailable: no session in the reply");
    // A refresh reply may lack the user, so identity falls back to the old session; names are
    // taken only when both are empty, so old and new never mix.
    if (fresh->email.empty()) fresh->email = old->email;
    if (fresh->user_id.empty()) fresh->user_id = old->user_id;
    if (fresh->first_name.empty() && fresh->last_name.empty()) {
        fresh->first_name = old->first_name;
        fresh->last_name = old->last_name;
    }
    // A sign-out or another sign-in while the request ran wins over this refresh.
    if (!save_session_if_current(refresh_token, *fresh)) return {};
    return {fresh->access_token, {}};
}

int refresh_waiters() { return waiters.load(); }

}  // namespace kelvo::account
