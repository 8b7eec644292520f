/*
 * Reads and changes the signed-in user's profile. profile and set_email_tips go through the
 * service and check the shape of its reply. set_name goes to the auth service with a token from
 * current_access_token, then mirrors the names into the stored session. delete_account signs out
 * locally only after the service has accepted the deletion.
 */
#include "cloud/account/profile.h"

#include "app/log.h"
#include "cloud/account/account_status.h"
#include "cloud/account/auth_request.h"
#include "cloud/account/session.h"
#include "cloud/account/tokens.h"
#include "cloud/kelvo_server/service.h"
#include "cloud/kelvo_server/text.h"

namespace kelvo::account {
namespace {

// Why a "/me" reply is not a profile, or "" when it is one.
std::string profile_problem(const nlohmann::ordered_json& reply) {
    if (!reply.is_object()) return "the profile is not a JSON object";
    auto email = reply.find("email");
    if (email == reply.end() || !email->is_string()) return "the profile has no text member email";
    auto prefs = reply.find("email_preferences");
    if (prefs == reply.end() || !prefs->is_object()) return "the profile has no object member email_preferences";
    auto tips = prefs->find("tips");
    if (tips == prefs->end() || !tips->is_boolean()) return "email_preferences has no boolean member tips";
    return {};
}

}  // namespace

cloud::Result profile() {
    auto reply = cloud::service_call({"GET", "/me", nullptr, true, std::nullopt});
    if (!reply.ok()) return reply;
    // A reply of the wrong shape becomes a server_error failure naming the first problem, checked
    // in the order email, email_preferences, tips.
    if (auto problem = profile_problem(reply.value); !problem.empty())
        return cloud::Result::failure("server_error", problem);
    // Only email and tips are copied, so other members of the reply never reach the page.
    nlohmann::ordered_json out;
    out["email"] = reply.value["email"];
    out["email_preferences"] = {{"tips", reply.value["email_preferences"]["tips"]}};
    return cloud::Result::success(out);
}

cloud::Result set_name(const std::string& first_name, const std::string& last_name) {
    auto access = current_access_token();
    if (!access.token) {
        // A refresh that failed while the session stays reports its own error rather than "not
        // signed in".
        if (!access.refresh_error.empty()) return cloud::Result::failure(access.refresh_error);
        return cloud::Result::failure("sign_in", "not signed in");
    }
    const std::string first = cloud::trim(first_name);
    const std::string last = cloud::trim(last_name);
    nlohmann::ordered_json data;
    data["first_name"] = first;
    data["last_name"] = last;
    // Trimming the joined text keeps a lone name clean: first "Ada" and last "" give full_name
    // "Ada", not "Ada ".
    data["full_name"] = cloud::trim(first + " " + last);
    nlohmann::ordered_json body;
    body["data"] = data;
    auto reply = auth_request({"PUT", "/user", body, *access.token});
    if (!reply.ok()) return reply;
    // The local session changes only after the server accepted the names, so the status returned
    // below already carries them.
    update_session_names(first, last);
    return cloud::Result::success(account_status());
}

cloud::Result set_email_tips(bool tips) {
    nlohmann::ordered_json body;
    body["tips"] = tips;
    auto reply = cloud::service_call({"POST", "/me/email-preferences", body, true, std::nullopt});
    if (!reply.ok()) return reply;
    const auto& v = reply.value;
    if (v.is_object())
        if (auto prefs = v.find("email_preferences"); prefs != v.end() && prefs->is_object())
            if (auto held = prefs->find("tips"); held != prefs->end() && held->is_boolean())
                return cloud::Result::success(*held);
    // When the reply holds no boolean tips, the requested value is reported.
    return cloud::Result::success(tips);
}

cloud::Result delete_account() {
    nlohmann::ordered_json body;
    body["confirm"] = true;
    auto reply = cloud::service_call({"POST", "/me/delete", body, true, std::nullopt});
    if (!reply.ok()) return reply;
    // Cleared even when the keyring refuses: the process is signed out either way, and the kept
    // item is reported as a failure.
    auto kept = clear_session();
    log::line("[account] account deleted; signed out");
    if (kept) return cloud::Result::failure(kept_session_error(*kept));
    return cloud::Result::success(nullptr);
}

}  // namespace kelvo::account
