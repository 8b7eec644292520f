#pragma once
// Text conversions between the page's UTF-8 and the UTF-16 that accessibility
// interfaces count in. Invalid input never fails: it becomes U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo::text {

std::u16string utf8_to_utf16(std::string_view text);
// Lone surrogates (a pair cut in half, or broken input) become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
// The first `n` Unicode scalar values of a UTF-8 text (invalid bytes count as one each).
std::string first_scalars(std::string_view text, std::size_t n);
std::size_t count_scalars(std::string_view text);

}  // namespace kelvo::text
