#pragma once
// How an HTTP status and a reply body become a JSON value or an error string.
#include <string>
#include <string_view>

#include "cloud/kelvo_server/result.h"

namespace kelvo::cloud {

// The parsed body, or a discarded value when it is not JSON or nests deeper
// than the bridge accepts (deep values would exhaust the stack of later code).
nlohmann::ordered_json parse_reply(std::string_view body);

// The registered reason phrase of a status ("Service Unavailable" for 503),
// or "<unknown status code>".
std::string reason_phrase(int status);

// "{status} {reason}"
std::string status_text(int status);

// A 2xx reply gives its parsed body ("server_error: unreadable reply" when it is
// not JSON). Any other status gives "{code}: {detail}": code from the body's
// textual "code", else "not_found" for 404 and "server_error" otherwise; detail
// from its textual "error", else "{status} {reason}".
Result service_reply(int status, std::string_view body);

}  // namespace kelvo::cloud
