#include "platform/linux/gtk_page_text.h"

#include <cctype>

namespace kelvo::platform::gtk_page_text {
namespace {

using nlohmann::json;

// The origin of the kelvo scheme; page_origin and page_uri build on exactly this prefix, and
// asset_path strips it.
constexpr std::string_view own_origin = "kelvo://app";

// Indent -1 gives one line, and ensure_ascii false keeps non-ASCII as raw UTF-8, which is why
// escape_line_separators must run on the result afterwards.
template <class Json>
std::string dump(const Json& value) {
    // Replace bad UTF-8 rather than throw: the text goes straight into the page.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// JSON allows raw U+2028/U+2029 inside strings; older JavaScript ends a line there.
std::string escape_line_separators(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // compare with a count running past the end compares only the bytes left, so a short tail
        // never matches and is copied byte by byte.
        if (text.compare(i, 3, "\xE2\x80\xA8") == 0) {
            out += "\\u2028";
            i += 3;
        } else if (text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            out += "\\u2029";
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The JSON text as the page will read it, or null when it is not JSON. An empty text means null.
// Order-keeping, so records reach the page with their members as the core wrote them.
std::optional<std::string> as_json_text(std::string_view text) {
    if (text.empty()) return "null";
    // allow_exceptions is false, so bad input yields a discarded value instead of throwing.
    const nlohmann::ordered_json value = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return dump(value);
}

// One hex digit's value, or -1 for anything else; shared by percent-decoding and the colour check.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> answer_script(const json& call_id, std::string_view reply_json) {
    auto reply = as_json_text(reply_json);
    // A string call id is valid JSON but still refused: only a number is accepted.
    if (!reply || !call_id.is_number()) return std::nullopt;
    // E.g. call id 7 and reply {"ok":1} give window.__kelvo_bridge &&
    // window.__kelvo_bridge.answer(7, {"ok":1}); which does nothing while the bridge is absent.
    return escape_line_separators("window.__kelvo_bridge && window.__kelvo_bridge.answer(" + dump(call_id) + ", " +
                                  *reply + ");");
}

std::optional<std::string> event_script(std::string_view name, std::string_view payload_json) {
    auto payload = as_json_text(payload_json);
    if (!payload) return std::nullopt;
    // The name is written as a JSON string, so quotes or backslashes in it stay inside the string
    // literal.
    return escape_line_separators("window.__kelvo_bridge && window.__kelvo_bridge.event(" +
                                  dump(json(std::string(name))) + ", " + *payload + ");");
}

std::string page_origin(std::string_view dev_server) {
    return dev_server.empty() ? std::string(own_origin) : std::string(dev_server);
}

std::string page_uri(std::string_view dev_server, std::string_view entry, std::string_view label) {
    if (!dev_server.empty()) return std::string(dev_server) + "/?window=" + std::string(label);
    return std::string(own_origin) + "/" + std::string(entry) + "?window=" + std::string(label);
}

bool page_may_show(std::string_view dev_server, std::string_view uri) {
    const std::string origin = page_origin(dev_server);
    if (uri == origin || uri.substr(0, origin.size() + 1) == origin + "/") return true;
    // These blank documents are the only addresses admitted outside the origin.
    return uri == "about:blank" || uri == "about:srcdoc";
}

std::optional<std::string> asset_path(std::string_view uri) {
    if (uri.substr(0, own_origin.size()) != own_origin) return std::nullopt;
    std::string_view rest = uri.substr(own_origin.size());
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#')
        return std::nullopt;  // another host, e.g. kelvo://apple/
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (!rest.empty()) rest.remove_prefix(1);

    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '%') {
            // A % needs two more characters, so a trailing "%4" fails the whole path.
            if (i + 2 >= rest.size()) return std::nullopt;
            const int high = hex_value(rest[i + 1]), low = hex_value(rest[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // E.g. "%20" gives high 2, low 0, byte 32, a space; a decoded slash is kept, so
            // "a%2Fb" becomes "a/b".
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // A NUL, raw or decoded from "%00", rejects the whole path.
        if (c == '\0') return std::nullopt;
        path += c;
    }
    return path;
}

bool is_hex_colour(std::string_view text) {
    // Exactly '#' and six hex digits, so "#fff" and "#RRGGBBAA" both fail.
    if (text.size() != 7 || text.front() != '#') return false;
    for (char c : text.substr(1))
        if (hex_value(c) < 0) return false;
    return true;
}

bool theme_name_is_dark(std::string_view theme_name) {
    // A name shorter than the five-character suffix cannot end in it.
    if (theme_name.size() < 5) return false;
    std::string tail(theme_name.substr(theme_name.size() - 5));
    // Passed through unsigned char so bytes above 127 are valid input to tolower; "Adwaita-DARK"
    // matches.
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == "-dark" || tail == ":dark";
}

}  // namespace kelvo::platform::gtk_page_text
