/*
 * Sends one request to the authentication service and turns the reply into a cloud::Result.
 * auth_request builds the URL from the configured auth base and adds the API key and an optional
 * bearer token. Transport failures and oversized replies both map to "no_internet". A 2xx reply
 * yields the parsed JSON. Any other status goes through auth_error_kind, which picks an error kind
 * from the status, the service's error code and the request path.
 */
#include "cloud/account/auth_request.h"

#include "cloud/account/account_params.h"
#include "cloud/kelvo_server/endpoints.h"
#include "cloud/kelvo_server/http_client.h"
#include "cloud/kelvo_server/http_status.h"
#include "cloud/kelvo_server/service_reply.h"

namespace kelvo::account {

std::string auth_error_kind(int status, std::string_view err, std::string_view path) {
    // Order matters: rate limiting is checked first, so a 429 reply still reads as
    // too_many_requests whatever its error code says.
    if (status == http::status_too_many_requests || err == "over_email_send_rate_limit" ||
        err == "over_request_rate_limit")
        return "too_many_requests";
    if (status == http::status_forbidden || err == "otp_expired") return "wrong_code";
    if (err == "validation_failed" || err == "email_address_invalid") return "bad_email";
    if (err == "refresh_token_not_found" || err == "refresh_token_already_used" || err == "session_not_found" ||
        err == "invalid_grant")
        return "sign_in";
    // A 400 on a path starting with "/token" and carrying no known code counts as needing sign-in.
    // Status 400, path "/token?grant_type=pkce" and err "" give "sign_in"; the same reply on
    // "/otp" gives "accounts_unavailable".
    if (status == http::status_bad_request && path.rfind("/token", 0) == 0) return "sign_in";
    return "accounts_unavailable";
}

cloud::Result auth_request(const AuthRequest& request) {
    const auto settings = cloud::endpoints();
    http::Request r;
    r.method = request.method;
    r.url = settings.auth + "/auth/v1" + request.path;
    r.headers.emplace_back("apikey", settings.auth_key);
    if (request.bearer) r.headers.emplace_back("Authorization", "Bearer " + *request.bearer);
    // The replace handler swaps invalid UTF-8 in the body for a replacement character instead of
    // throwing.
    r.json_body = request.body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    r.timeout = std::chrono::milliseconds(default_account_params().auth_timeout_ms);
    auto outcome = http::perform(r);
    // No response at all, or a body cut at the reply limit, is reported as no_internet.
    if (!outcome.response) return cloud::Result::failure("no_internet", outcome.error);
    if (outcome.response->over_limit)
        return cloud::Result::failure("no_internet",
                                      "the reply is larger than " + std::to_string(r.reply_limit_bytes) + " bytes");
    auto parsed = cloud::parse_reply(outcome.response->body);
    // A body that does not parse becomes null, so a success carries null and the error lookup
    // below finds nothing.
    if (parsed.is_discarded()) parsed = nullptr;
    const int status = outcome.response->status;
    if (http::is_success(status)) return cloud::Result::success(std::move(parsed));
    std::string err;
    if (parsed.is_object()) {
        // The service's "error_code" is preferred; "error" is used only when there is no string
        // error_code.
        if (auto c = parsed.find("error_code"); c != parsed.end() && c->is_string()) err = c->get<std::string>();
        else if (auto e = parsed.find("error"); e != parsed.end() && e->is_string()) err = e->get<std::string>();
    }
    // The kind comes from auth_error_kind, and the text keeps the status and the service's code
    // for the log.
    return cloud::Result::failure(auth_error_kind(status, err, request.path), cloud::status_text(status) + " " + err);
}

}  // namespace kelvo::account
