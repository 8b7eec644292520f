#pragma once
// Trimming what command-line programs print around their values: ASCII white space only.
#include <string_view>

namespace kelvo::text {

inline constexpr std::string_view ascii_space = " \t\r\n\v\f";

inline std::string_view trim_ascii_space(std::string_view s) {
    const auto first = s.find_first_not_of(ascii_space);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(ascii_space) - first + 1);
}

}  // namespace kelvo::text
