/*
 * Parses messages from outside. parse_object applies the size and nesting limits before building
 * any JSON, and parse_call splits a valid object into its id, its cmd or op, and its args. When a
 * message is refused, a streaming scan still tries to recover its top-level id so that the
 * sender's call can be answered. An id is kept only when it is an integer or a finite float.
 */
#include "app/bridge/call_message.h"

#include <cmath>

#include "app/bridge/json_depth.h"

namespace kelvo::bridge {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

template <class Json>
bool is_usable_id(const Json& id) {
    // Strings, null, NaN and infinities are not usable ids; for example {"id": "a"} is answered
    // with no id.
    if (id.is_number_integer() || id.is_number_unsigned()) return true;
    return id.is_number_float() && std::isfinite(id.template get<double>());
}

// Finds the top-level "id" of a message that was refused, reading it as a stream of
// tokens: nothing is built and nothing recurses, however deep or broken the rest is.
class TopLevelId : public nlohmann::json_sax<json> {
public:
    // Holds the last usable value of a top-level "id", so a later duplicate key overwrites an
    // earlier one.
    std::optional<json> id;

    bool null() override { return value(nullptr); }
    bool boolean(bool v) override { return value(v); }
    bool number_integer(number_integer_t v) override { return value(v); }
    bool number_unsigned(number_unsigned_t v) override { return value(v); }
    bool number_float(number_float_t v, const string_t&) override { return value(v); }
    // Strings and binary values report null, which is never a usable id, so their contents are not
    // copied.
    bool string(string_t&) override { return value(nullptr); }
    bool binary(binary_t&) override { return value(nullptr); }
    bool start_object(std::size_t) override { return open(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        // depth_ is 1 only inside the outermost object, so keys of nested objects never match.
        at_id_ = depth_ == 1 && name == "id";
        return true;
    }
    // Returning false stops the scan at the first syntax error and keeps any id already found.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool value(json v) {
        if (at_id_ && is_usable_id(v)) id = std::move(v);
        at_id_ = false;
        return true;
    }
    bool open() {
        // A container given as the id's value clears the flag, so none of its inner values are
        // taken.
        at_id_ = false;
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }
    int depth_ = 0;
    bool at_id_ = false;
};

std::optional<json> find_top_level_id(std::string_view text) {
    TopLevelId finder;
    // Non-strict, so text after the first complete value is not treated as an error.
    json::sax_parse(text, &finder, json::input_format_t::json, /*strict=*/false);
    return finder.id;
}

}  // namespace

// 64 MiB and 256 levels.
MessageLimits message_limits() { return {.max_bytes = std::size_t{64} << 20, .max_nesting = 256}; }

ParsedObject parse_object(std::string_view text, std::string_view what) {
    const auto limits = message_limits();
    const std::string name(what);
    // Checked before the depth scan and the parse, so an oversized text is never walked at all.
    if (text.size() > limits.max_bytes)
        return {nullptr, "bad_request: the " + name + " is larger than " + std::to_string(limits.max_bytes) + " bytes"};
    if (!json_depth_within(text, limits.max_nesting))
        return {nullptr, "bad_request: the " + name + " nests deeper than " + std::to_string(limits.max_nesting) +
                             " levels"};
    // Without exceptions, a parse failure yields a discarded value, which is tested on the next
    // line.
    ordered_json value = ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return {nullptr, "bad_request: the " + name + " is not valid JSON"};
    if (!value.is_object()) return {nullptr, "bad_request: the " + name + " must be a JSON object"};
    return {std::move(value), {}};
}

CallMessage parse_call(std::string_view text) {
    CallMessage call;
    ParsedObject parsed = parse_object(text, "call");
    if (!parsed.error.empty()) {
        // The caller may still be answered when its number can be read.
        if (text.size() <= message_limits().max_bytes) call.id = find_top_level_id(text);
        call.error = std::move(parsed.error);
        return call;
    }
    const ordered_json& message = parsed.value;
    // The id is copied into a plain json; an unusable id leaves call.id empty while the call
    // itself still runs.
    if (auto id = message.find("id"); id != message.end() && is_usable_id(*id)) call.id = json(*id);
    if (auto args = message.find("args"); args != message.end()) call.args = *args;
    if (auto op = message.find("op"); op != message.end()) {
        // Any "op" key selects this branch, even an invalid one, and naming both op and cmd is
        // refused.
        if (message.contains("cmd")) {
            call.error = "bad_request: the call names both a command and a bridge operation";
        } else if (!op->is_string() || op->get_ref<const std::string&>().empty()) {
            call.error = "bad_request: the call has no operation name";
        } else {
            call.op = op->get<std::string>();
        }
        // On any error, args are reset to null, as on the no-command path below.
        if (!call.error.empty()) call.args = nullptr;
        return call;
    }
    const auto cmd = message.find("cmd");
    // An empty or non-string cmd counts as no command.
    if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
        call.error = "bad_request: the call has no command name";
        call.args = nullptr;
        return call;
    }
    call.cmd = cmd->get<std::string>();
    return call;
}

}  // namespace kelvo::bridge
