#pragma once
// One dispatcher for every transport: checks a call against the command table,
// runs it inline or on a worker, and answers exactly once.
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvo::bridge {

// Order-keeping, so a record reaches the page with its members in the order it was built.
struct Answer {
    bool ok = true;
    nlohmann::ordered_json value;  // the answer when ok
    std::string error;             // the error text otherwise
};

inline Answer ok(nlohmann::ordered_json value = nullptr) { return {true, std::move(value), {}}; }
inline Answer fail(std::string error) { return {false, nullptr, std::move(error)}; }

struct CallContext {
    std::string window = "main";  // label of the window the call came from
};

using Reply = std::function<void(const Answer&)>;

// Checks and runs one call. The body gets the arguments as an object, in the order they
// were sent, with optional arguments sent as null left out. `reply` is called exactly
// once, either before this returns or later from a worker thread.
void invoke(const CallContext& ctx, std::string_view name, const nlohmann::ordered_json& args, Reply reply);

// Transport entry: `message` is the text {"cmd": NAME, "args": {...}}, read by parse_call.
void invoke_message(const CallContext& ctx, std::string_view message, Reply reply);

// {"ok": VALUE} or {"err": "TEXT"}, as the page's bridge expects them.
std::string answer_json(const Answer& answer);

}  // namespace kelvo::bridge
