/*
 * Handles e-mail code sign-in and sign-out against the auth service. send_code normalises the
 * typed address and asks for a code, letting the service create the user. verify_code sends the
 * address and the code's digits, builds a session from the reply, saves it and returns the account
 * status. sign_out tells the service to drop the session, then clears the local one whatever the
 * answer.
 */
#include "cloud/account/email_sign_in.h"

#include "app/log.h"
#include "cloud/account/account_status.h"
#include "cloud/account/auth_request.h"
#include "cloud/account/session.h"
#include "cloud/account/session_reply.h"
#include "cloud/kelvo_server/text.h"

namespace kelvo::account {

std::string normalised_email(const std::string& typed) { return cloud::ascii_lower(cloud::trim(typed)); }

std::string code_digits(const std::string& typed) {
    std::string out;
    for (char c : typed)
        if (c >= '0' && c <= '9') out.push_back(c);
    return out;
}

cloud::Result send_code(const std::string& typed) {
    const std::string email = normalised_email(typed);
    // This is only a rough check: after trimming, an address must hold an '@' and no space, so "a
    // b@c" is refused without any request.
    if (email.find('@') == std::string::npos || email.find(' ') != std::string::npos)
        return cloud::Result::failure("bad_email", "not an email address");
    nlohmann::ordered_json body;
    body["email"] = email;
    // The service is asked to create the user when the address is new, so sign-up and sign-in are
    // the same request.
    body["create_user"] = true;
    auto reply = auth_request({"POST", "/otp", body, std::nullopt});
    if (!reply.ok()) return reply;
    log::line("[account] sign-in code sent");
    return cloud::Result::success(nullptr);
}

cloud::Result verify_code(const std::string& typed_email, const std::string& typed_code) {
    nlohmann::ordered_json body;
    body["type"] = "email";
    body["email"] = normalised_email(typed_email);
    // Only the digits are sent, so spaces or dashes typed into the code do not spoil it.
    body["token"] = code_digits(typed_code);
    auto reply = auth_request({"POST", "/verify", body, std::nullopt});
    if (!reply.ok()) return reply;
    auto session = session_from_reply(reply.value, unix_now());
    // A reply without a usable session is an error, even though the request itself succeeded.
    if (!session) return cloud::Result::failure("accounts_unavailable", "no session in the reply");
    save_session(*session);
    log::line("[account] signed in");
    return cloud::Result::success(account_status());
}

cloud::Result sign_out() {
    if (auto session = current_session()) {
        // The service forgets the session; whatever it answers, we sign out here.
        (void)auth_request({"POST", "/logout?scope=local", nlohmann::ordered_json::object(), session->access_token});
    }
    // The local session is cleared in every case. A returned value means the keyring kept it,
    // which is reported as a failure while the user still counts as signed out.
    auto kept = clear_session();
    log::line("[account] signed out");
    if (kept) return cloud::Result::failure(kept_session_error(*kept));
    return cloud::Result::success(nullptr);
}

}  // namespace kelvo::account
