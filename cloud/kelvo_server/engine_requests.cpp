/*
 * Sends requests to the service's engine routes through service_call and turns the replies into
 * results for the caller. polish and organise reject a successful reply whose text is blank as
 * "ai_unavailable". Polish and folder requests log round-trip time, server time and the engine
 * name. The helpers read optional reply members so that wrong types fall back to defaults instead
 * of throwing.
 */
#include "cloud/kelvo_server/engine_requests.h"

#include <array>

#include "app/log.h"
#include "cloud/kelvo_server/service.h"
#include "cloud/kelvo_server/service_params.h"
#include "cloud/kelvo_server/text.h"

namespace kelvo::cloud {
namespace {

constexpr std::array<std::string_view, 5> folder_tasks{"ask", "tag", "find", "write", "briefing"};

// Returns the fallback when o is not an object, the key is missing or the member is not a string;
// for example {"text":5} gives the fallback.
std::string string_or(const nlohmann::ordered_json& o, const char* key, std::string fallback) {
    if (!o.is_object()) return fallback;
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Elements that are not strings are dropped, so ["a",1,"b"] becomes ["a","b"]; a missing or
// non-array member gives [].
nlohmann::ordered_json strings_of(const nlohmann::ordered_json& o, const char* key) {
    auto out = nlohmann::ordered_json::array();
    auto it = o.find(key);
    if (it == o.end() || !it->is_array()) return out;
    for (const auto& e : *it)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

// A text made only of whitespace counts as missing.
bool has_usable_text(const nlohmann::ordered_json& reply) { return !trim(string_or(reply, "text", "")).empty(); }

long long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(monotonic_now() - since).count();
}

// The engine name comes from the reply, so it passes through log_safe with the log_name_bytes
// limit before it reaches the log; "?" stands for a missing name.
std::string engine_of(const nlohmann::ordered_json& reply) {
    return log_safe(string_or(reply, "engine", "?"), default_service_params().log_name_bytes);
}

}  // namespace

nlohmann::ordered_json polish_body(const nlohmann::ordered_json& args) {
    nlohmann::ordered_json body;
    // at() throws when a member is missing, so every argument read this way must be present; the
    // camelCase argument names become snake_case body fields.
    body["transcript"] = args.at("transcript");
    body["style"] = args.at("style");
    body["mode"] = args.at("mode");
    body["app_package"] = args.at("appPackage");
    body["app_label"] = args.at("appLabel");
    body["app_kind"] = args.at("appKind");
    body["field_hint"] = args.at("fieldHint");
    body["before_text"] = args.at("beforeText");
    body["vocabulary"] = args.at("vocabulary");
    body["folders"] = args.at("folders");
    const std::string instructions = string_or(args, "instructions", "");
    // Instructions that are blank are left out of the body entirely.
    if (!trim(instructions).empty()) body["instructions"] = instructions;
    // Only a boolean true turns tags on; "now" is sent only together with tags, cut to
    // polish_now_chars characters.
    if (auto tags = args.find("tags"); tags != args.end() && tags->is_boolean() && tags->get<bool>()) {
        body["tags"] = true;
        body["now"] = first_chars(string_or(args, "now", ""), default_service_params().polish_now_chars);
    }
    return body;
}

nlohmann::ordered_json polish_result(const nlohmann::ordered_json& reply) {
    nlohmann::ordered_json out;
    out["text"] = string_or(reply, "text", "");
    out["folder_action"] = string_or(reply, "folder_action", "");
    out["folder_name"] = string_or(reply, "folder_name", "");
    out["folder_content"] = string_or(reply, "folder_content", "");
    out["engine"] = string_or(reply, "engine", "");
    auto warning = reply.find("warning");
    // A missing or non-string warning becomes null rather than "", and "when" likewise stays null
    // unless it is an object.
    out["warning"] = warning != reply.end() && warning->is_string() ? nlohmann::ordered_json(warning->get<std::string>())
                                                                   : nlohmann::ordered_json(nullptr);
    out["tags"] = strings_of(reply, "tags");
    out["people"] = strings_of(reply, "people");
    auto when = reply.find("when");
    out["when"] = when != reply.end() && when->is_object() ? nlohmann::ordered_json(*when)
                                                           : nlohmann::ordered_json(nullptr);
    return out;
}

Result polish(const nlohmann::ordered_json& args) {
    const auto start = monotonic_now();
    Result reply = service_call({"POST", "/polish", polish_body(args), false, std::nullopt});
    if (!reply.ok()) return reply;
    // The server time is read and logged before the text check, so an unusable reply is still
    // recorded with its timing and engine.
    const uint64_t server = unsigned_member(reply.value.is_object() ? reply.value.value("ms", nlohmann::ordered_json()) : nlohmann::ordered_json(), "polish");
    log::line("[polish] " + std::to_string(elapsed_ms(start)) + " ms round trip, server " + std::to_string(server) +
              " ms, engine " + engine_of(reply.value));
    // A call that succeeded but returned blank or non-object content is reported as
    // ai_unavailable.
    if (!reply.value.is_object() || !has_usable_text(reply.value)) return Result::failure("ai_unavailable", "empty reply");
    return Result::success(polish_result(reply.value));
}

Result organise(const nlohmann::ordered_json& args) {
    nlohmann::ordered_json body;
    body["instruction"] = args.at("instruction");
    body["today"] = args.at("today");
    body["scope"] = args.at("scope");
    body["notes"] = args.at("notes");
    // This uses organise_timeout_ms in place of the client's default whole-request time-out.
    Result reply = service_call({"POST", "/organise", body, false, ms(default_service_params().organise_timeout_ms)});
    if (!reply.ok()) return reply;
    if (!has_usable_text(reply.value)) return Result::failure("ai_unavailable", "empty reply");
    // at() is safe here, because has_usable_text has already confirmed a non-blank string member.
    return Result::success(reply.value.at("text"));
}

Result folder_ai(const std::string& task, const nlohmann::ordered_json& request) {
    bool known = false;
    for (auto t : folder_tasks) known = known || t == task;
    // Any name outside the five folder tasks, or a request that is not an object, is refused
    // before anything is sent.
    if (!known || !request.is_object()) return Result::failure("bad_request", "unknown folder task");
    // The count is taken from the caller's request before "task" is added, and compared in the log
    // with the reply's "notes".
    const size_t sent = array_length(request, "notes");
    nlohmann::ordered_json body = request;
    // Set after copying, so it overrides any "task" the caller put in the request; all folder
    // tasks share the "/organise" route.
    body["task"] = task;
    const auto start = monotonic_now();
    Result reply = service_call({"POST", "/organise", body, false, ms(default_service_params().organise_timeout_ms)});
    const std::string head = "[folder ai] " + task + ": " + std::to_string(sent) + " notes sent, ";
    if (!reply.ok()) {
        // Only the error code is logged, after log_safe; the failed result is returned unchanged.
        log::line(head + "failed: " + log_safe(error_code(reply.error), default_service_params().log_name_bytes));
        return reply;
    }
    const auto& v = reply.value;
    const uint64_t server = unsigned_member(v.is_object() ? v.value("ms", nlohmann::ordered_json()) : nlohmann::ordered_json(), "organise");
    log::line(head + std::to_string(unsigned_member(v, "notes")) + " used, " + std::to_string(elapsed_ms(start)) +
              " ms round trip, server " + std::to_string(server) + " ms, engine " + engine_of(v));
    return reply;
}

}  // namespace kelvo::cloud
