/*
 * Sends requests to the cloud service and turns each reply into a Result. http_request_for builds
 * the URL, body and headers. service_request sends it, maps transport failures and oversized
 * replies to "no_internet", and passes every other reply to service_reply. service_call adds the
 * session's access token and, on a "sign_in" error, refreshes the token once and sends once more.
 * The last helpers give log lines a clock and tolerant readers of reply members.
 */
#include "cloud/kelvo_server/service.h"

#include "app/handle.h"
#include "cloud/account/tokens.h"
#include "cloud/account/session.h"
#include "cloud/kelvo_server/device_id.h"
#include "cloud/kelvo_server/endpoints.h"
#include "cloud/kelvo_server/service_reply.h"

namespace kelvo::cloud {

http::Request http_request_for(const ServiceRequest& request) {
    http::Request r;
    r.method = request.method;
    r.url = endpoints().service + request.path;
    if (request.method != "GET")
        r.json_body = request.body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // The device header is left out when the identifier is empty.
    if (auto id = device_id(); !id.empty()) r.headers.emplace_back("X-KelvoFlow-Device", id);
    if (request.bearer) r.headers.emplace_back("Authorization", "Bearer " + *request.bearer);
    r.timeout = request.timeout;
    return r;
}

Result service_request(const ServiceRequest& request) {
    const http::Request r = http_request_for(request);
    auto outcome = http::perform(r);
    if (!outcome.response) return Result::failure("no_internet", outcome.error);
    if (outcome.response->over_limit)
        return Result::failure("no_internet", "the reply is larger than " + std::to_string(r.reply_limit_bytes) + " bytes");
    return service_reply(outcome.response->status, outcome.response->body);
}

Result service_call(const ServiceCall& call) {
    auto access = account::current_access_token();
    // A call that does not need sign-in goes ahead without a token when none is available.
    if (call.sign_in_required && !access.token) {
        // Offline with an expired token is not signed out: say what stopped the refresh.
        if (!access.refresh_error.empty()) return Result::failure(access.refresh_error);
        return Result::failure("sign_in", "not signed in");
    }
    ServiceRequest request{call.method, call.path, call.body, access.token, call.timeout};
    Result first = service_request(request);
    // rfind at position 0 is a prefix test; the reply stands unless it failed with code "sign_in"
    // after a token was sent, so tokenless calls never retry.
    if (first.ok() || !access.token || first.error.rfind("sign_in:", 0) != 0) return first;
    // The service rejected the token: one forced refresh and one more try, never more.
    auto session = account::current_session();
    // With no stored session there is nothing to refresh, and the original error stands.
    if (!session) return first;
    auto renewed = account::refresh_session(session->refresh_token);
    // A refresh that fails without a reason keeps the first error; otherwise its reason replaces
    // it.
    if (!renewed.token) return renewed.refresh_error.empty() ? first : Result::failure(renewed.refresh_error);
    request.bearer = *renewed.token;
    // The second reply is returned whatever it is.
    return service_request(request);
}

std::chrono::steady_clock::time_point monotonic_now() {
    auto* clock = app::handle().clock;
    return clock ? clock->monotonic_now() : std::chrono::steady_clock::now();
}

uint64_t unsigned_member(const nlohmann::ordered_json& object, const char* key) {
    if (!object.is_object()) return 0;
    auto it = object.find(key);
    if (it == object.end()) return 0;
    if (it->is_number_unsigned()) return it->get<uint64_t>();
    // Negative numbers, floats, strings, a missing key and a non-object all give 0.
    if (it->is_number_integer() && it->get<int64_t>() >= 0) return static_cast<uint64_t>(it->get<int64_t>());
    return 0;
}

size_t array_length(const nlohmann::ordered_json& object, const char* key) {
    if (!object.is_object()) return 0;
    auto it = object.find(key);
    return it != object.end() && it->is_array() ? it->size() : 0;
}

}  // namespace kelvo::cloud
