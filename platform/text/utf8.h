#pragma once
// Reading and writing UTF-8 one scalar value at a time. Invalid input never fails:
// each bad byte is reported as one invalid scalar and skipped.
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo::text {

inline constexpr char32_t replacement_character = 0xFFFD;

struct Scalar {
    char32_t value = replacement_character;  // U+FFFD when not valid
    bool valid = false;
};

// Decodes the scalar at `i` (which must be inside `text`) and moves `i` past it;
// an invalid sequence moves it one byte on.
Scalar next_scalar(std::string_view text, std::size_t& i);

void append_utf8(std::string& out, char32_t scalar);

}  // namespace kelvo::text
