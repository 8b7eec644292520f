#include "platform/text/log_text.h"

#include "platform/text/utf8.h"

namespace kelvo::text {
namespace {

constexpr std::string_view cut_marker = "\xE2\x80\xA6";  // "…"

// Characters that could start a line of their own, drive a terminal or reorder what a
// reader sees: C0 and C1 controls, DEL, line and paragraph separators, bidirectional controls.
bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E ||
           c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string for_log(std::string_view text, std::size_t max_bytes, char replacement) {
    if (static_cast<unsigned char>(replacement) < 0x20 || static_cast<unsigned char>(replacement) >= 0x7F)
        replacement = '?';
    std::string out;
    out.reserve(text.size() < max_bytes ? text.size() : max_bytes + cut_marker.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const Scalar s = next_scalar(text, i);
        const std::size_t length = s.valid && !is_control(s.value) ? i - start : 1;
        if (out.size() + length > max_bytes) {
            out += cut_marker;  // never half a character
            return out;
        }
        if (length == 1 && (!s.valid || is_control(s.value))) out += replacement;
        else out.append(text.substr(start, length));
    }
    return out;
}

}  // namespace kelvo::text
