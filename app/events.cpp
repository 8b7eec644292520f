/*
 * Sends named events with JSON payloads to the page through the app's shell. emit targets every
 * window with an empty label and emit_to targets one window, and both go through deliver. deliver
 * checks the name, serializes the payload and hands the text to the shell, turning any exception
 * into false.
 */
#include "app/events.h"

#include "app/handle.h"

namespace kelvo::events {
namespace {

bool allowed_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
}

bool deliver(std::string_view target, std::string_view name, const nlohmann::ordered_json& payload) {
    if (!valid_name(name)) return false;
    auto* shell = app::handle().shell;
    if (!shell) return false;
    // The catch covers both serialization and a throw from the shell, so callers only ever see
    // false.
    try {
        // Replace rather than throw on invalid UTF-8 in strings that came from outside.
        auto text = payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        shell->deliver_event(std::string(target), std::string(name), text);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool valid_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!allowed_char(c)) return false;
    return true;
}

bool emit(std::string_view name, const nlohmann::ordered_json& payload) { return deliver("", name, payload); }

bool emit_to(std::string_view label, std::string_view name, const nlohmann::ordered_json& payload) {
    // An empty label would mean every window in deliver, so it is refused here.
    if (label.empty()) return false;
    return deliver(label, name, payload);
}

}  // namespace kelvo::events
