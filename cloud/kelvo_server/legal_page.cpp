/*
 * Fetches the privacy or terms page from the site and returns it as valid UTF-8 text, bounded in
 * time and in size. charset_of reads the charset from the Content-Type header. decode_text
 * converts the body with iconv when that charset is neither absent nor UTF-8, and repairs the raw
 * bytes when iconv does not know it. legal_page checks the status and the cut-off flag first, then
 * measures the decoded text against the limit.
 */
#include "cloud/kelvo_server/legal_page.h"

#include <cerrno>
#include <iconv.h>

#include "cloud/kelvo_server/endpoints.h"
#include "cloud/kelvo_server/http_client.h"
#include "cloud/kelvo_server/http_status.h"
#include "cloud/kelvo_server/service_params.h"
#include "cloud/kelvo_server/service_reply.h"
#include "cloud/kelvo_server/text.h"

namespace kelvo::cloud {
namespace {

// The header is lower-cased first so that "Charset=" also matches; the value runs to the next ';',
// is trimmed, and loses one pair of surrounding quotes, so `text/html; Charset="ISO-8859-1"` gives
// "iso-8859-1".
std::string charset_of(std::string_view content_type) {
    const std::string lower = ascii_lower(content_type);
    auto at = lower.find("charset=");
    if (at == std::string::npos) return {};
    // 8 is the length of "charset=".
    std::string value = lower.substr(at + 8);
    value = value.substr(0, value.find(';'));
    value = trim(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

// Gives nullopt only when iconv_open rejects the charset; once it opens, some string always comes
// back, with bad input replaced.
std::optional<std::string> convert(std::string_view body, const std::string& charset) {
    // iconv_open takes the target encoding first and the source second.
    iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    out.reserve(body.size() + body.size() / 2);
    // iconv takes a non-const char**, but it only reads through it.
    char* in = const_cast<char*>(body.data());
    size_t in_left = body.size();
    char buffer[16384];
    while (in_left > 0) {
        char* o = buffer;
        size_t o_left = sizeof buffer;
        size_t r = ::iconv(cd, &in, &in_left, &o, &o_left);
        // Output is appended before the error check, so text converted just before a failure is
        // kept.
        out.append(buffer, sizeof buffer - o_left);
        if (r == static_cast<size_t>(-1)) {
            // E2BIG only means the 16 KiB buffer filled; the loop drains it and iconv resumes
            // where it stopped.
            if (errno == E2BIG) continue;
            // An invalid or cut-off sequence: one replacement character, then go on after its first byte.
            out += "\xEF\xBF\xBD";
            ++in;
            --in_left;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    ::iconv_close(cd);
    return out;
}

}  // namespace

std::string decode_text(std::string_view body, std::string_view content_type) {
    const std::string charset = charset_of(content_type);
    // Compared in lower case because charset_of has already lowered it; even declared UTF-8 goes
    // through valid_utf8.
    if (charset.empty() || charset == "utf-8" || charset == "utf8") return valid_utf8(body);
    auto converted = convert(body, charset);
    // When iconv does not know the charset, the bytes are read as UTF-8 and repaired.
    return converted ? valid_utf8(*converted) : valid_utf8(body);
}

Result legal_page(const std::string& page) {
    // Only these two names are accepted, and the check runs before any request, so `page` never
    // puts other text into the URL.
    if (page != "privacy" && page != "terms") return Result::failure("bad_request", "unknown page");
    const ServiceParams p = default_service_params();
    http::Request r;
    r.url = endpoints().site + "/kelvoflow/" + page + ".html";
    r.timeout = std::chrono::milliseconds(p.legal_page_timeout_ms);
    // No character takes more than 4 bytes in any charset and every one gives at least
    // one byte of UTF-8, so a body beyond this cannot fit the limit once decoded.
    r.reply_limit_bytes = 4 * p.legal_page_limit_bytes;
    auto outcome = http::perform(r);
    if (!outcome.response) return Result::failure("no_internet", outcome.error);
    const auto& reply = *outcome.response;
    // The status is checked before the cut-off flag, so an error reply reports its status even
    // when it was truncated.
    if (!http::is_success(reply.status)) return Result::failure("server_error", "HTTP " + status_text(reply.status));
    if (reply.over_limit) return Result::failure("server_error", "page too large");
    std::string text = decode_text(reply.body, reply.content_type);
    // The limit applies to decoded text: with the default of 2,000,000 bytes, up to 8,000,000
    // bytes may be fetched.
    if (text.size() > p.legal_page_limit_bytes) return Result::failure("server_error", "page too large");
    return Result::success(std::move(text));
}

}  // namespace kelvo::cloud
