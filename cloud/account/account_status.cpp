/*
 * Answers who is signed in from the stored session alone, without a request. account_status reads
 * current_session and fills a JSON object, using empty strings and false when there is no session.
 * When the session has no user id, token_subject reads the "sub" claim from the access token's
 * base64url payload, within the size and nesting bounds of the account parameters.
 */
#include "cloud/account/account_status.h"

#include <sodium.h>

#include "app/bridge/json_depth.h"
#include "cloud/account/account_params.h"
#include "cloud/account/session.h"

namespace kelvo::account {

std::string token_subject(std::string_view token) {
    const AccountParams p = default_account_params();
    // A token that is too long is refused before any decoding.
    if (token.size() > p.access_token_limit_bytes) return {};
    auto first = token.find('.');
    if (first == std::string_view::npos) return {};
    // A JWT is header.payload.signature. Only the text between the first and second dot is
    // decoded, or everything after the first dot when there is no second one.
    std::string_view payload = token.substr(first + 1);
    payload = payload.substr(0, payload.find('.'));
    // Decoded base64 is never longer than its text, so a buffer of the payload's size is enough;
    // length then gives the real size.
    std::string bytes(payload.size(), '\0');
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), payload.data(),
                          payload.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return {};
    bytes.resize(length);
    // Nesting is checked before parsing, so a deeply nested payload is refused instead of parsed.
    if (!bridge::json_depth_within(bytes, p.stored_json_depth_max)) return {};
    // Without exceptions, a parse failure gives a discarded value, which is not an object, so bad
    // JSON yields "".
    auto claims = nlohmann::ordered_json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (!claims.is_object()) return {};
    auto sub = claims.find("sub");
    return sub != claims.end() && sub->is_string() ? sub->get<std::string>() : std::string();
}

nlohmann::ordered_json account_status() {
    auto session = current_session();
    nlohmann::ordered_json out;
    out["signed_in"] = session && !session->access_token.empty();
    out["email"] = session ? session->email : "";
    std::string user_id = session ? session->user_id : "";
    // A stored user id wins; the token's subject is read only when the session has none.
    if (session && user_id.empty()) user_id = token_subject(session->access_token);
    out["user_id"] = user_id;
    out["first_name"] = session ? session->first_name : "";
    out["last_name"] = session ? session->last_name : "";
    return out;
}

}  // namespace kelvo::account
