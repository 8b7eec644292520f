#pragma once
// Text from outside (whisper.cpp's segments, the recogniser) is not trusted to be UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo::dictation {

// Invalid sequences become U+FFFD.
std::string replace_invalid_utf8(std::string_view text);
// Unicode scalar values in valid UTF-8 text.
std::size_t count_characters(std::string_view text);
// Leading and trailing white space removed: every character with Unicode's White_Space
// property (ASCII blanks, no-break space, ideographic space, the typographic spaces, ...).
std::string_view trim(std::string_view text);

}  // namespace kelvo::dictation
