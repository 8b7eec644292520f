/*
 * Declares the argument shape of every command the bridge accepts and checks a call's arguments
 * against it. build_table lists each command with its named arguments; each argument has a type
 * from ArgType and may be marked optional. command_table builds that list once, and find_command
 * builds a name index over it on first use. check_args walks a command's declared arguments in
 * order and answers the first problem as a "bad_request" text, or nothing when all fit. Keys the
 * spec does not name are never inspected, so extra arguments pass.
 */
#include "app/bridge/command_table.h"

#include <unordered_map>

namespace kelvo::bridge {
namespace {

using T = ArgType;
using nlohmann::ordered_json;
// The third field of an argument entry; an argument without it is required.
constexpr bool opt = true;

// check_args walks each command's arguments in the order written here, so when several are wrong,
// the first one in this order is the one reported.
std::vector<CommandSpec> build_table() {
    return {
        // Application and field context; injection
        {"get_active_app_context", {}},
        {"focused_text_field", {{"bundleId", T::string}}},
        {"inject_text_into_active_app",
         {{"text", T::string}, {"targetApp", T::string, opt}, {"targetBundleId", T::string, opt}}},
        {"copy_to_clipboard", {{"text", T::string}}},
        {"share_text",
         {{"text", T::string}, {"x", T::number}, {"y", T::number}, {"width", T::number}, {"height", T::number}}},
        // Dictation
        {"start_native_recording", {}},
        {"stop_native_recording_and_transcribe", {{"prompt", T::string, opt}}},
        {"transcribe_live_partial", {{"prompt", T::string, opt}}},
        {"set_speech_hints", {{"words", T::string_array}}},
        {"main_wants_level", {{"on", T::boolean}}},
        // Voice state and rescue
        {"voice_state", {{"phase", T::string}, {"run", T::unsigned_integer}, {"limitSecs", T::number, opt}}},
        {"stop_listening_now", {{"reason", T::string, opt}}},
        {"system_watch", {}},
        // Voice Bar
        {"bar_press", {{"assistant", T::boolean}}},
        {"bar_hold", {}},
        {"bar_release", {}},
        {"bar_drag_start", {}},
        {"set_bar_hit_rects", {{"rects", T::rect_array}}},
        {"toggle_floating_pill", {{"pillMode", T::boolean}}},
        {"trigger_pill_action", {{"action", T::string}}},
        {"set_idle_bar_enabled", {{"enabled", T::boolean}}},
        // System integration
        {"check_accessibility", {{"prompt", T::boolean}}},
        {"permission_status", {{"request", T::boolean}}},
        {"request_permission", {{"kind", T::string}}},
        {"request_microphone", {}},
        {"open_privacy_settings", {{"pane", T::string}}},
        {"open_accessibility_settings", {}},
        {"open_sound_settings", {}},
        {"open_macos_keyboard_settings", {}},
        {"fix_macos_fn_key", {}},
        {"set_launch_at_login", {{"enabled", T::boolean}}},
        {"play_dictation_sound", {{"kind", T::string}}},
        {"debug_log", {{"message", T::string}}},
        {"platform_info", {}},
        {"open_link", {{"url", T::string}}},
        // Cloud service
        {"feedback_mac_details", {}},
        {"kelvo_status", {}},
        {"kelvo_prewarm", {}},
        {"kelvo_sync_ready", {}},
        {"kelvo_folder_ai_ready", {}},
        {"kelvo_polish",
         {{"transcript", T::string},
          {"style", T::string},
          {"mode", T::string},
          {"appPackage", T::string},
          {"appLabel", T::string},
          {"appKind", T::string},
          {"fieldHint", T::string},
          {"beforeText", T::string},
          {"vocabulary", T::string_array},
          {"folders", T::string_array},
          {"instructions", T::string, opt},
          {"tags", T::boolean, opt},
          {"now", T::string, opt}}},
        {"kelvo_organise",
         {{"instruction", T::string}, {"today", T::string}, {"scope", T::string}, {"notes", T::any_array}}},
        {"kelvo_folder_ai", {{"task", T::string}, {"request", T::any}}},
        {"kelvo_sync_push", {{"changes", T::any_array}}},
        {"kelvo_sync_changes", {{"since", T::string, opt}}},
        {"kelvo_sync_erase", {}},
        {"kelvo_feedback",
         {{"kind", T::string},
          {"message", T::string},
          {"contact", T::string},
          {"macDetails", T::boolean},
          {"locale", T::string},
          {"attachment", T::string, opt}}},
        {"legal_page", {{"page", T::string}}},
        // Account
        {"account_send_code", {{"email", T::string}}},
        {"account_verify_code", {{"email", T::string}, {"code", T::string}}},
        {"account_google_sign_in", {}},
        {"account_google_cancel", {}},
        {"account_status", {}},
        {"account_sign_out", {}},
        {"account_me", {}},
        {"account_set_name", {{"firstName", T::string}, {"lastName", T::string}}},
        {"account_email_preferences", {{"tips", T::boolean}}},
        {"account_delete", {}},
        // Smart folders on disk ("string or null" arguments may also be absent)
        {"save_smart_folder_doc",
         {{"folderName", T::string}, {"markdownContent", T::string}, {"space", T::string, opt}}},
        {"open_smart_folder_in_finder", {{"folderName", T::string, opt}, {"space", T::string, opt}}},
        {"rename_smart_folder_doc", {{"oldName", T::string}, {"newName", T::string}, {"space", T::string, opt}}},
        {"trash_smart_folder_doc", {{"folderName", T::string}, {"space", T::string, opt}}},
        // Reminders
        {"reminders_sync", {{"items", T::object_array}}},
        {"reminders_status", {}},
        {"reminders_ask", {}},
        {"reminders_take_opened", {}},
        {"reminders_open_settings", {}},
        // Updater
        {"update_check", {}},
        {"update_state", {}},
        {"update_restart", {}},
    };
}

// Accepts unsigned storage or a non-negative signed integer, and refuses floats, even 3.0.
// Example: -1 fails and 7 passes.
bool is_unsigned_integer(const ordered_json& v) {
    if (v.is_number_unsigned()) return true;
    if (v.is_number_integer()) return v.get<long long>() >= 0;
    return false;
}

// Each rectangle must be exactly four numbers of any numeric kind; floats and negatives are
// accepted.
bool is_rect(const ordered_json& v) {
    if (!v.is_array() || v.size() != 4) return false;
    for (const auto& n : v)
        if (!n.is_number()) return false;
    return true;
}

template <class Pred>
bool all_of(const ordered_json& v, Pred pred) {
    // An empty array passes, since no element can fail.
    if (!v.is_array()) return false;
    for (const auto& e : v)
        if (!pred(e)) return false;
    return true;
}

bool matches(ArgType type, const ordered_json& v) {
    switch (type) {
        case T::string: return v.is_string();
        case T::boolean: return v.is_boolean();
        case T::number: return v.is_number();
        case T::unsigned_integer: return is_unsigned_integer(v);
        // all_of fails for a value that is not an array, so a lone string is not a string_array.
        case T::string_array: return all_of(v, [](const auto& e) { return e.is_string(); });
        case T::rect_array: return all_of(v, is_rect);
        case T::object_array: return all_of(v, [](const auto& e) { return e.is_object(); });
        case T::any_array: return v.is_array();
        // any matches every value, null included; check_args deals with the null case before it
        // calls this.
        case T::any: return true;
    }
    // Reached only for a value outside the enum's listed cases.
    return false;
}

std::string_view describe(ArgType type) {
    switch (type) {
        case T::string: return "a string";
        case T::boolean: return "a boolean";
        case T::number: return "a number";
        case T::unsigned_integer: return "a whole number of 0 or more";
        case T::string_array: return "an array of strings";
        case T::rect_array: return "an array of [x, y, width, height] number arrays";
        case T::object_array: return "an array of objects";
        case T::any_array: return "an array";
        case T::any: return "a JSON value";
    }
    // Same fallback as in matches, for a value outside the listed cases.
    return "a JSON value";
}

}  // namespace

const std::vector<CommandSpec>& command_table() {
    // Allocated once and never freed, so the CommandSpec addresses stored in the index stay valid
    // for the life of the process, including during static destruction.
    static const auto* table = new std::vector<CommandSpec>(build_table());
    return *table;
}

const CommandSpec* find_command(std::string_view name) {
    // Built on the first call; if two entries shared a name, the later one would win the index.
    static const auto* index = [] {
        auto* m = new std::unordered_map<std::string_view, const CommandSpec*>();
        for (const auto& c : command_table()) (*m)[c.name] = &c;
        return m;
    }();
    auto it = index->find(name);
    return it == index->end() ? nullptr : it->second;
}

std::optional<std::string> check_args(const CommandSpec& spec, const ordered_json& args) {
    const std::string cmd(spec.name);
    // A null args is treated like an empty object, so a call without args passes whenever all of
    // its command's arguments are optional.
    if (!args.is_object() && !args.is_null())
        return "bad_request: " + cmd + ": the arguments must be a JSON object";
    for (const auto& arg : spec.args) {
        const std::string key(arg.key);
        // When args is not an object it is null here, and every key is absent.
        auto it = args.is_object() ? args.find(key) : args.end();
        // An explicit null counts as absent, so {"x": null} fails a required x unless x has type
        // any.
        const bool absent = !args.is_object() || it == args.end() || it->is_null();
        if (absent) {
            // `any` accepts null, but a required key must still be present.
            if (arg.optional || (arg.type == T::any && args.is_object() && it != args.end())) continue;
            return "bad_request: " + cmd + " needs the argument " + key;
        }
        // Only present, non-null values reach the type test, and the first mismatch ends the
        // check.
        if (!matches(arg.type, *it))
            return "bad_request: " + cmd + ": argument " + key + " must be " + std::string(describe(arg.type));
    }
    // Keys the spec does not name are never looked at.
    return std::nullopt;
}

}  // namespace kelvo::bridge
