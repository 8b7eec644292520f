#include "cloud/account/tokens.h"

#include <atomic>
#include <mutex>

#include "app/log.h"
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

std::optional<std::string> current_access_token() {
    auto session = current_session();
    if (!session) return std::nullopt;
    if (session->expires_at > unix_now() + 60) return session->access_token;
    return refresh_session(session->refresh_token);
}

std::optional<std::string> refresh_session(const std::string& refresh_token) {
    ++waiters;
    std::lock_guard lock(refresh_lock());
    --waiters;
    auto old = current_session();
    if (!old) return std::nullopt;
    // Another refresh finished while we waited: its token is the one to use.
    if (old->refresh_token != refresh_token) return old->access_token;

    nlohmann::ordered_json body;
    body["refresh_token"] = refresh_token;
    auto reply = auth_request({"POST", "/token?grant_type=refresh_token", body, std::nullopt});
    if (!reply.ok()) {
        if (reply.error.rfind("sign_in:", 0) == 0) {
            log::line("[account] the session has ended (" + cloud::log_safe(reply.error) +
                      "), so Kelvo Flow is signed out");
            clear_session_if_current(refresh_token);
        } else {
            log::line("[account] couldn't refresh the session: " + cloud::log_safe(reply.error));
        }
        return std::nullopt;
    }
    auto fresh = session_from_reply(reply.value, unix_now());
    if (!fresh) return std::nullopt;
    if (fresh->email.empty()) fresh->email = old->email;
    if (fresh->user_id.empty()) fresh->user_id = old->user_id;
    if (fresh->first_name.empty() && fresh->last_name.empty()) {
        fresh->first_name = old->first_name;
        fresh->last_name = old->last_name;
    }
    // A sign-out or another sign-in while the request ran wins over this refresh.
    if (!save_session_if_current(refresh_token, *fresh)) return std::nullopt;
    return fresh->access_token;
}

int refresh_waiters() { return waiters.load(); }

}  // namespace kelvo::account
