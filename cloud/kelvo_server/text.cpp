/*
 * UTF-8 helpers built on one strict decoder, sequence_length, which accepts only well-formed
 * sequences. trim, first_chars and valid_utf8 walk text with it, each treating a rejected byte as
 * a one-byte unit. log_safe hands the text to the platform's for_log with space as the
 * replacement, and ascii_lower changes only A to Z.
 */
#include "cloud/kelvo_server/text.h"

#include <cstdint>

#include "platform/text/log_text.h"

namespace kelvo::cloud {
namespace {

// Length of the valid UTF-8 sequence starting at `i`, or 0 when it is not one.
size_t sequence_length(std::string_view s, size_t i, uint32_t& cp) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    size_t len;
    uint32_t min;
    // The lead byte's high bits give the length and its low bits the first payload; `min` is the
    // smallest code point needing that length, so an overlong form such as C0 80 (decoding to 0)
    // is rejected.
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07, min = 0x10000;
    else return 0;
    // A sequence cut off by the end of the text is rejected.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        // Every continuation byte must look like 10xxxxxx and adds six bits.
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // UTF-16 surrogates and values above U+10FFFF are not scalar values and are rejected.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

bool is_white(uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

}  // namespace

std::string trim(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        uint32_t cp = 0;
        size_t len = sequence_length(text, begin, cp);
        // The leading scan also stops at the first invalid byte, which is kept.
        if (len == 0 || !is_white(cp)) break;
        begin += len;
    }
    // Find the end by walking forward, remembering where the last non-white character ended.
    size_t end = begin;
    for (size_t i = begin; i < text.size();) {
        uint32_t cp = 0;
        size_t len = sequence_length(text, i, cp);
        // An invalid byte counts as one non-white character, so it is never trimmed.
        if (len == 0) len = 1, cp = 0xFFFD;
        i += len;
        if (!is_white(cp)) end = i;
    }
    // For text that is all white space, `end` equals `begin` and the result is empty.
    return std::string(text.substr(begin, end - begin));
}

std::string first_chars(std::string_view utf8, size_t count) {
    size_t i = 0;
    for (size_t n = 0; n < count && i < utf8.size(); ++n) {
        uint32_t cp = 0;
        size_t len = sequence_length(utf8, i, cp);
        // An invalid byte counts as one character and is copied unrepaired; first_chars("é!x", 2)
        // gives the three bytes of "é!".
        i += len == 0 ? 1 : len;
    }
    return std::string(utf8.substr(0, i));
}

std::string valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        uint32_t cp = 0;
        size_t len = sequence_length(bytes, i, cp);
        if (len == 0) {
            // Each rejected byte gets its own U+FFFD: a cut-off E2 82 at the end becomes two
            // replacement characters, because 82 alone is no lead byte.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string log_safe(std::string_view text, size_t limit_bytes) { return text::for_log(text, limit_bytes, ' '); }

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace kelvo::cloud
