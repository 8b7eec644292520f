/*
 * Runs the defaults, plutil and activateSettings tools to free the fn key and to check whether
 * system dictation is bound to fn. dictation_on_fn chains three runs, each gated on the one
 * before. It reads the dictation flag, exports the symbolic hotkeys, then feeds that export to
 * plutil to pull out entry 164 as JSON for hotkey_164_is_fn to inspect.
 */
#include "platform/macos/system_defaults.h"

#include "platform/text/ascii_space.h"

#include <nlohmann/json.hpp>

namespace kelvo::macos {
namespace {

platform::ProcessRequest request(std::string program, std::vector<std::string> args) {
    platform::ProcessRequest r;
    r.program = std::move(program);
    r.args = std::move(args);
    return r;
}

bool succeeded(const platform::ProcessResult& r) { return r.started && r.exit_code == 0; }

}  // namespace

std::vector<platform::ProcessRequest> fn_key_fix_requests() {
    // The requests are returned in run order, and free_fn_key runs them in sequence without
    // looking at any result.
    return {request("defaults", {"write", "com.apple.HIToolbox", "AppleFnUsageType", "-int", "0"}),
            request(std::string(activate_settings_path), {"-u"})};
}

void free_fn_key(platform::ProcessRunner& runner) {
    for (const auto& r : fn_key_fix_requests()) runner.run(r);
}

platform::ProcessRequest dictation_enabled_request() {
    return request("defaults", {"read", "com.apple.assistant.support", "Dictation Enabled"});
}

platform::ProcessRequest symbolic_hotkeys_export_request() {
    return request("defaults", {"export", "com.apple.symbolichotkeys", "-"});
}

platform::ProcessRequest hotkey_164_request(std::string exported) {
    auto r = request("plutil", {"-extract", "AppleSymbolicHotKeys.164", "json", "-o", "-", "-"});
    // The exported plist is supplied on standard input, which the trailing "-" argument reads.
    r.input = std::move(exported);
    return r;
}

bool dictation_enabled(std::string_view defaults_output) { return text::trim_ascii_space(defaults_output) == "1"; }

bool hotkey_164_is_fn(std::string_view plutil_output) {
    // With exceptions off, malformed output parses to a discarded value, which fails the object
    // check below.
    const auto entry = nlohmann::json::parse(plutil_output, nullptr, /*allow_exceptions=*/false);
    if (!entry.is_object()) return false;
    auto enabled = entry.find("enabled");
    if (enabled == entry.end() || !enabled->is_boolean() || !enabled->get<bool>()) return false;
    auto value = entry.find("value");
    if (value == entry.end() || !value->is_object()) return false;
    auto parameters = value->find("parameters");
    if (parameters == value->end() || !parameters->is_array() || parameters->empty()) return false;
    const auto& first = (*parameters)[0];
    // Only an integer equal to fn_modifier_flag counts; a floating-point value does not.
    return first.is_number_integer() && first.get<long long>() == fn_modifier_flag;
}

bool dictation_on_fn(platform::ProcessRunner& runner) {
    const auto enabled = runner.run(dictation_enabled_request());
    // Returning early means the export and plutil run only when dictation is on.
    if (!succeeded(enabled) || !dictation_enabled(enabled.out)) return false;
    const auto exported = runner.run(symbolic_hotkeys_export_request());
    if (!succeeded(exported)) return false;
    const auto entry = runner.run(hotkey_164_request(exported.out));
    return succeeded(entry) && hotkey_164_is_fn(entry.out);
}

}  // namespace kelvo::macos
