/*
 * Names the process holding Secure Input. One request asks /bin/ps for the command path of a pid,
 * and secure_input_owner_name turns that output into a readable name, falling back to "pid N".
 */
#include "platform/macos/secure_input.h"

#include <vector>

#include "platform/text/ascii_space.h"

namespace kelvo::macos {

platform::ProcessRequest secure_input_owner_request(long pid) {
    platform::ProcessRequest request;
    request.program = "/bin/ps";
    request.args = {"-p", std::to_string(pid), "-o", "comm="};
    return request;
}

std::string secure_input_owner_name(std::string_view ps_output, long pid) {
    const std::string_view path = text::trim_ascii_space(ps_output);
    if (path.empty()) return "pid " + std::to_string(pid);
    std::vector<std::string_view> parts;
    // Splitting skips empty pieces, so leading, doubled or trailing slashes add no components.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) parts.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    constexpr std::string_view app_suffix = ".app";
    // For /Applications/Foo.app/Contents/MacOS/Foo this returns Foo from the bundle component. A
    // component that is exactly ".app" is too short to count.
    for (std::string_view part : parts)
        if (part.size() > app_suffix.size() && part.substr(part.size() - app_suffix.size()) == app_suffix)
            return std::string(part.substr(0, part.size() - app_suffix.size()));
    return parts.empty() ? "pid " + std::to_string(pid) : std::string(parts.back());
}

}  // namespace kelvo::macos
