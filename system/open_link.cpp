/*
 * Checks an address from the page and, when it passes, hands it to the process runner to open, as
 * the blocking bridge command `open_link {url}`. `link_refusal` is the gate: the command answers
 * its refusal text unchanged and runs nothing unless it returns empty.
 */
#include "system/open_link.h"

#include "app/bridge/args.h"
#include "app/bridge/handlers.h"
#include "app/handle.h"
#include "cloud/kelvo_server/host_system.h"

namespace kelvo::system {
namespace {

// A longer address is refused before any character is looked at.
constexpr std::size_t link_max_bytes = 2048;

bool link_starts_with(const std::string& text, const char* prefix) {
    // `rfind` starting at 0 can only match at position 0, so this is a prefix test that never
    // scans past the start.
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

std::optional<std::string> link_refusal(const std::string& url) {
    if (url.empty() || url.size() > link_max_bytes) return "bad_request: open_link: the address is empty or too long";
    // Refuses the space, every control character, DEL and every byte of a multi-byte UTF-8
    // character, so an address with any of them fails here.
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f) return "bad_request: open_link: the address has a blank or a character outside ASCII";
    // Schemes are case-insensitive; the rest of the address is kept as given.
    std::string lower = url;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* scheme : {"https://", "http://"}) {
        if (!link_starts_with(lower, scheme)) continue;
        const std::string rest = url.substr(std::char_traits<char>::length(scheme));
        if (rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#')
            return "bad_request: open_link: the address names no host";
        return std::nullopt;
    }
    // "mailto:" is 7 characters, so "mailto:" alone is refused and "mailto:a" passes; the scheme
    // may be in any case.
    if (link_starts_with(lower, "mailto:") && url.size() > 7) return std::nullopt;
    return "bad_request: open_link: only http, https and mailto addresses are opened";
}

void install_open_link_command() {
    using bridge::fail;
    using bridge::ok;
    bridge::register_handler("open_link", bridge::RunMode::blocking,
                             [](const bridge::CallContext&, const nlohmann::ordered_json& args) -> bridge::Answer {
                                 auto url = bridge::required_string(args, "url");
                                 if (!url.ok()) return fail(url.error);
                                 if (auto refusal = link_refusal(url.value)) return fail(*refusal);
                                 // With no process runner in the app handle, the command answers
                                 // not_available rather than opening anything.
                                 auto* runner = app::handle().processes;
                                 if (!runner) return fail("not_available: no way to open links here");
                                 // The answer checks only that the opener process started; a start
                                 // failure's text is folded into the error.
                                 auto result = runner->run(cloud::browser_open_request(url.value));
                                 if (!result.started)
                                     return fail("not_available: the link could not be opened (" + result.failure + ")");
                                 return ok();
                             });
}

}  // namespace kelvo::system
