/*
 * Builds the requests for the system version, the model and the platform UUID, and reads their
 * outputs. Each request is brace-initialized from four positional values. The parsing helpers take
 * plain text and do not depend on the runner.
 */
#include "platform/macos/system_info.h"

#include "platform/text/ascii_space.h"

namespace kelvo::macos {

platform::ProcessRequest system_version_request() { return {"sw_vers", {"-productVersion"}, std::nullopt, true}; }
platform::ProcessRequest model_request() { return {"sysctl", {"-n", "hw.model"}, std::nullopt, true}; }
platform::ProcessRequest platform_uuid_request() {
    return {"ioreg", {"-rd1", "-c", "IOPlatformExpertDevice"}, std::nullopt, true};
}

std::string trimmed_output(const platform::ProcessResult& result) {
    // A program that did not start gives an empty string rather than its failure text.
    if (!result.started) return {};
    return std::string(text::trim_ascii_space(result.out));
}

std::string platform_uuid_from_ioreg(std::string_view output) {
    while (!output.empty()) {
        auto end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        // The first line naming the quoted key decides the result; if that line has no '=', the
        // search ends with an empty string.
        if (line.find("\"IOPlatformUUID\"") == std::string_view::npos) continue;
        auto eq = line.find('=');
        if (eq == std::string_view::npos) return {};
        std::string_view value = line.substr(eq + 1);
        // Anything after a second '=' is dropped. For a line such as "IOPlatformUUID" = "ABC",
        // trimming and unquoting leave ABC.
        value = value.substr(0, value.find('='));
        value = text::trim_ascii_space(value);
        while (!value.empty() && value.front() == '"') value.remove_prefix(1);
        while (!value.empty() && value.back() == '"') value.remove_suffix(1);
        return std::string(value);
    }
    return {};
}

std::string user_agent(std::string_view app_version, std::string_view system_version) {
    return "KelvoFlow-Mac/" + std::string(app_version) + " (macOS " + std::string(system_version) + ")";
}

std::string details_line(std::string_view system_version, std::string_view model) {
    return "macOS " + std::string(system_version) + " \u00B7 " + std::string(model);
}

}  // namespace kelvo::macos
