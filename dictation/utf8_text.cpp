/*
 * Checks UTF-8 byte by byte against the ranges of well-formed sequences, and builds on that check
 * to repair text, count characters and strip Unicode white space from both ends. trim decodes only
 * the characters at its two edges and returns a view into the caller's text, so that text must
 * outlive the result.
 */
#include "dictation/utf8_text.h"

namespace kelvo::dictation {
namespace {

// Length of the valid sequence starting at `i`, or 0.
std::size_t sequence_length(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    // Range allowed for the second byte. The lead byte narrows it below: E0 needs A0 or above, so
    // there are no overlong forms, and F4 needs 8F or below, so nothing lies past U+10FFFF.
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid.
    if (i + n > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return n;
}

}  // namespace

std::string replace_invalid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequence_length(text, i);
        // One U+FFFD per rejected byte, then the scan resumes at the very next byte: a lone lead
        // byte followed by ASCII costs only that byte.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::size_t count_characters(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

namespace {

bool white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

char32_t decode(std::string_view s, std::size_t i, std::size_t n) {
    const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
    if (n == 1) return b(0);
    // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    char32_t c = b(0) & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (b(k) & 0x3F);
    return c;
}

// Length of the white-space character starting at `i`, or 0.
std::size_t blank_at(std::string_view s, std::size_t i) {
    const std::size_t n = sequence_length(s, i);
    return n != 0 && white_space(decode(s, i, n)) ? n : 0;
}

// Length of the white-space character ending just before `end`, or 0.
std::size_t blank_before(std::string_view s, std::size_t end) {
    // A continuation byte at the start gives length 0, so only the length that truly begins a
    // character matches; a 4-byte character ending here matches none and counts as not blank.
    for (std::size_t n = 1; n <= 3 && n <= end; ++n) {  // white space is at most 3 bytes long
        const std::size_t start = end - n;
        if (sequence_length(s, start) == n) return white_space(decode(s, start, n)) ? n : 0;
    }
    return 0;
}

}  // namespace

std::string_view trim(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size()) {
        const std::size_t n = blank_at(text, first);
        if (n == 0) break;
        first += n;
    }
    std::size_t last = text.size();
    while (last > first) {
        const std::size_t n = blank_before(text, last);
        if (n == 0) break;
        last -= n;
    }
    return text.substr(first, last - first);
}

}  // namespace kelvo::dictation
