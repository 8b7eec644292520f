/*
 * Checks update feed addresses and parses the feed's manifest into a ReleaseEntry for one target.
 * parse_manifest screens the raw text for nesting depth, parses it without exceptions, and checks
 * the version, the platforms and the target's entry. It then runs the archive address through
 * address_problem, which needs looks_like_url to pass first. Every refusal is returned as a text
 * instead of thrown.
 */
#include "platform/update/manifest.h"

#include <nlohmann/json.hpp>

namespace kelvo::update {
namespace {

// The manifest is small; anything deeper than this is not one.
constexpr int manifest_depth_limit = 16;

bool manifest_host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Counts open brackets outside string literals, skipping escaped quotes, before the JSON parser
// sees the body, so nesting deeper than 16 is refused without parsing it. Brackets inside strings,
// such as "[[", do not count.
bool manifest_too_deep(std::string_view body) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (char c : body) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > manifest_depth_limit) return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

// A missing or non-text member reads as empty; for url and signature, parse_manifest then reports
// that empty text as missing.
std::string manifest_text_member(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool looks_like_url(std::string_view text) {
    const size_t sep = text.find("://");
    if (sep == std::string_view::npos || sep == 0 || sep + 3 >= text.size()) return false;
    const char first = text[0];
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
    for (char c : text.substr(0, sep)) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    // Any space, control byte or DEL anywhere in the text rejects it.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    return true;
}

std::string address_problem(std::string_view url) {
    if (!looks_like_url(url)) return "the address is not a URL";
    bool secure;
    std::string_view rest;
    if (url.rfind("https://", 0) == 0) secure = true, rest = url.substr(8);
    else if (url.rfind("http://", 0) == 0) secure = false, rest = url.substr(7);
    else return "only https addresses are accepted";
    // The authority ends at the first '/', '?' or '#', or at the end of the text.
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return "the address carries a user name";
    std::string_view host = authority;
    if (auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        const std::string_view port = authority.substr(colon + 1);
        // At most five digits are allowed before stoi, so the conversion cannot overflow; "h:0"
        // and "h:70000" are refused by range.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos ||
            std::stoi(std::string(port)) < 1 || std::stoi(std::string(port)) > 65535)
            return "the port is not a number from 1 to 65535";
    }
    if (host.empty()) return "the address has no host";
    // Only letters, digits, '-' and '.' pass, so bracketed IPv6 hosts and percent-escaped hosts
    // are refused.
    for (char c : host)
        if (!manifest_host_char(c)) return "the address's host is not a name or an IPv4 address";
    if (!secure && host != "127.0.0.1" && host != "localhost") return "http is accepted only for 127.0.0.1 and localhost";
    return {};
}

std::variant<ReleaseEntry, std::string> parse_manifest(std::string_view body, std::string_view target) {
    if (manifest_too_deep(body)) return std::string("the manifest is nested too deeply");
    // With exceptions off, a parse error yields a discarded value instead of throwing.
    nlohmann::json doc = nlohmann::json::parse(body, nullptr, /*allow_exceptions*/ false);
    if (doc.is_discarded()) return std::string("the manifest is not JSON");
    if (!doc.is_object()) return std::string("the manifest is not a JSON object");
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_string() || version->get<std::string>().empty())
        return std::string("the manifest has no version");
    auto platforms = doc.find("platforms");
    if (platforms == doc.end() || !platforms->is_object()) return std::string("the manifest has no platforms");
    auto entry = platforms->find(std::string(target));
    if (entry == platforms->end() || !entry->is_object())
        return "the manifest has no entry for " + std::string(target);
    ReleaseEntry r;
    r.version = version->get<std::string>();
    r.notes = manifest_text_member(doc, "notes");
    r.pub_date = manifest_text_member(doc, "pub_date");
    r.url = manifest_text_member(*entry, "url");
    r.signature = manifest_text_member(*entry, "signature");
    if (r.url.empty()) return "the entry for " + std::string(target) + " has no url";
    if (r.signature.empty()) return "the entry for " + std::string(target) + " has no signature";
    if (auto problem = address_problem(r.url); !problem.empty()) return "the archive's address is refused: " + problem;
    return r;
}

}  // namespace kelvo::update
