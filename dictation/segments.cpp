/*
 * Joins recognised segments into one transcript, skipping blank pieces and ones wrapped in
 * brackets or parentheses.
 */
#include "dictation/segments.h"

#include "dictation/utf8_text.h"

namespace kelvo::dictation {

std::string join_segments(const std::vector<std::string>& segments) {
    std::string out;
    for (const auto& raw : segments) {
        const std::string text = replace_invalid_utf8(raw);
        const std::string_view t = trim(text);
        if (t.empty()) continue;
        // Only a matching first-and-last pair marks a segment to drop, so "[a] b" is kept.
        if ((t.front() == '[' && t.back() == ']') || (t.front() == '(' && t.back() == ')')) continue;
        if (!out.empty()) out += ' ';
        out += t;
    }
    return out;
}

}  // namespace kelvo::dictation
