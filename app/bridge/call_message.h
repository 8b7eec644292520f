#pragma once
// The one reader of messages from outside: every transport (the desktop windows,
// the browser, the sim control endpoint) hands its text here, so every message
// gets the same size and nesting checks before anything parses or walks it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvo::bridge {

struct MessageLimits {
    std::size_t max_bytes;  // longer texts are refused unread
    int max_nesting;        // arrays and objects deeper than this are refused before parsing
};
MessageLimits message_limits();

// A JSON object read from `text`, or the error that says why not; `what` names the
// message in that error ("call", "request"). Members keep the order they were sent in,
// so a record handed on or echoed back reads as the page wrote it.
struct ParsedObject {
    nlohmann::ordered_json value;
    std::string error;  // "bad_request: ..." when `value` is unusable
};
ParsedObject parse_object(std::string_view text, std::string_view what);

// One call: {"id": N, "cmd": NAME, "args": {...}}, or an operation of the bridge itself
// (not a command of the table): {"id": N, "op": NAME, "args": {...}}. The desktop windows
// number their calls; the browser answers each on its own request and sends no id.
struct CallMessage {
    std::optional<nlohmann::json> id;  // set whenever the message had a usable number as its id
    std::string cmd;
    std::string op;  // set instead of `cmd` for a bridge operation
    nlohmann::ordered_json args;  // as sent: null when absent; the command table checks it
    std::string error;    // "bad_request: ..." when the call cannot run
};
CallMessage parse_call(std::string_view text);

}  // namespace kelvo::bridge
