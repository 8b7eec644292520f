/*
 * Converts between UTF-8 and UTF-16, and counts or cuts UTF-8 text by Unicode scalar, all through
 * one lenient decoder. next_scalar reads one scalar at a time and turns each malformed byte into
 * U+FFFD, so every public function accepts any byte string. utf8_to_utf16 splits scalars above
 * U+FFFF into surrogate pairs. utf16_to_utf8 joins well-formed pairs and replaces unpaired
 * surrogates.
 */
#include "insertion/utf16.h"

namespace kelvo::insertion {
namespace {

constexpr char32_t replacement = 0xFFFD;

// Decodes one scalar at `i` and moves past it; an invalid sequence gives U+FFFD and moves one byte.
char32_t next_scalar(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // The lead byte's high bits give the number of continuation bytes and the smallest value that
    // length may encode. For example, 0xC3 is 110xxxxx, so one byte follows and the payload starts
    // as 0x03.
    if ((b0 & 0xE0) == 0xC0) extra = 1, cp = b0 & 0x1F, min = 0x80;
    else if ((b0 & 0xF0) == 0xE0) extra = 2, cp = b0 & 0x0F, min = 0x800;
    else if ((b0 & 0xF8) == 0xF0) extra = 3, cp = b0 & 0x07, min = 0x10000;
    else {
        // A continuation byte (10xxxxxx) or a byte of 0xF8 or above cannot start a scalar.
        ++i;
        return replacement;
    }
    // The sequence needs bytes i through i+extra, so i+extra must be below the size.
    if (i + extra >= s.size()) {  // cut short
        ++i;
        return replacement;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the byte that broke the sequence gets its own try
            // as a new lead.
            ++i;
            return replacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // This rejects overlong forms (0xC0 0x80 decodes to 0, below the two-byte minimum of 0x80),
    // values above U+10FFFF, and surrogate code points.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return replacement;
    }
    i += extra + 1;
    return cp;
}

// cp must be at most 0x10FFFF, which holds for what next_scalar and the surrogate joining below
// produce.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    // One unit per byte is enough, because every scalar takes at least as many UTF-8 bytes as
    // UTF-16 units.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = next_scalar(text, i);
        if (cp >= 0x10000) {
            // For example, U+1F600 minus 0x10000 is 0xF600. Its top ten bits, 0x3D, give 0xD83D,
            // and its low ten bits, 0x200, give 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    // This reservation is only a lower bound, since units above 0x7F take two or three bytes each.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // A high surrogate followed by a low one forms one scalar, and both units are consumed.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // A lone high or low surrogate has no UTF-8 form, so it becomes U+FFFD.
            append_utf8(out, replacement);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

std::string first_scalars(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t taken = 0; taken < n && i < text.size(); ++taken) next_scalar(text, i);
    // The cut falls only at scalar boundaries, so valid input is never split inside a sequence. An
    // n past the scalar count returns the whole text, malformed bytes unchanged.
    return std::string(text.substr(0, i));
}

std::size_t count_scalars(std::string_view text) {
    std::size_t n = 0;
    // Each malformed byte counts as one, matching the single U+FFFD it decodes to.
    for (std::size_t i = 0; i < text.size(); ++n) next_scalar(text, i);
    return n;
}

}  // namespace kelvo::insertion
