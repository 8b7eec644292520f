/*
 * Asks lsappinfo for the front application in two steps. First, "front" yields the application's
 * serial. Then an "info" request for that serial yields key="value" lines. front_serial runs the
 * first step and turns a failure or an empty answer into error text. front_app and front_app_pid
 * run the second step with different keys, picking values out with lsappinfo_value and falling
 * back to defaults instead of failing. All output is first passed through lossy_utf8 so the values
 * are valid UTF-8.
 */
#include "platform/macos/lsappinfo.h"

#include "platform/text/ascii_space.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace kelvo::macos {
namespace {

// Output as UTF-8 with invalid bytes replaced (the JSON library's replacement does exactly that).
std::string lossy_utf8(const std::string& bytes) {
    // Dumping with the replace handler substitutes U+FFFD for invalid bytes instead of throwing,
    // and parsing the quoted result back yields the repaired string.
    const std::string quoted = nlohmann::json(bytes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return nlohmann::json::parse(quoted).get<std::string>();
}

platform::ProcessRequest lsappinfo(std::vector<std::string> args) {
    platform::ProcessRequest r;
    r.program = std::string(lsappinfo_path);
    r.args = std::move(args);
    return r;
}

// The serial number of the front application, or the failure.
std::optional<std::string> front_serial(platform::ProcessRunner& runner, std::string& error) {
    auto result = runner.run(lsappinfo_front_request());
    if (!result.started) {
        error = "Failed to run lsappinfo: " + result.failure;
        return std::nullopt;
    }
    // Only surrounding ASCII space is removed; the rest is passed unchanged to the info requests
    // as the serial.
    std::string serial(text::trim_ascii_space(lossy_utf8(result.out)));
    if (serial.empty()) {
        error = "No frontmost application";
        return std::nullopt;
    }
    return serial;
}

}  // namespace

platform::ProcessRequest lsappinfo_front_request() { return lsappinfo({"front"}); }

platform::ProcessRequest lsappinfo_name_request(const std::string& serial) {
    return lsappinfo({"info", "-only", "bundleid", "-only", "name", serial});
}

platform::ProcessRequest lsappinfo_pid_request(const std::string& serial) {
    return lsappinfo({"info", "-only", "pid", "-only", "bundleid", serial});
}

std::optional<std::string> lsappinfo_value(std::string_view output, std::string_view key) {
    const std::string prefix = "\"" + std::string(key) + "\"=";
    while (!output.empty()) {
        const auto end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        // Lines are matched from their very first character, so an indented or differently quoted
        // key is skipped. The first matching line decides the result even when its value is
        // missing.
        if (line.substr(0, prefix.size()) != prefix) continue;
        std::string_view value = text::trim_ascii_space(line.substr(prefix.size()));
        while (!value.empty() && value.front() == '"') value.remove_prefix(1);
        while (!value.empty() && value.back() == '"') value.remove_suffix(1);
        // Every leading and trailing quote is stripped, so a doubly quoted value still comes out
        // bare. The placeholder "[ NULL ]" counts as missing, just like an empty value.
        if (value.empty() || value == "[ NULL ]") return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

std::optional<int> parse_pid(std::string_view text) {
    // std::from_chars accepts a leading '-' but not '+', so a '+' is stripped here and "+-5" is
    // refused.
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Out-of-range values and trailing characters, as in "12a", both fail.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

platform::FrontAppQuery front_app(platform::ProcessRunner& runner) {
    std::string error;
    auto serial = front_serial(runner, error);
    if (!serial) return {std::nullopt, error};
    // The second run's output is read as it is, and any key it lacks takes the default below.
    const std::string out = lossy_utf8(runner.run(lsappinfo_name_request(*serial)).out);
    platform::FrontApp app;
    app.name = lsappinfo_value(out, "LSDisplayName").value_or("Unknown");
    app.bundle_id = lsappinfo_value(out, "CFBundleIdentifier").value_or("unknown.bundle");
    return {app, {}};
}

platform::FrontAppQuery front_app_pid(platform::ProcessRunner& runner) {
    std::string error;
    auto serial = front_serial(runner, error);
    if (!serial) return {std::nullopt, error};
    const std::string out = lossy_utf8(runner.run(lsappinfo_pid_request(*serial)).out);
    platform::FrontApp app;
    app.bundle_id = lsappinfo_value(out, "CFBundleIdentifier").value_or("");
    app.pid = parse_pid(lsappinfo_value(out, "pid").value_or("")).value_or(0);
    return {app, {}};
}

}  // namespace kelvo::macos
