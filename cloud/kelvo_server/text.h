#pragma once
// Small text helpers shared by the cloud and account modules.
#include <string>
#include <string_view>

namespace kelvo::cloud {

// Without leading and trailing white space (ASCII and Unicode white space).
std::string trim(std::string_view text);

// The first `count` Unicode scalar values of valid UTF-8 text.
std::string first_chars(std::string_view utf8, size_t count);

// Invalid UTF-8 sequences replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);

// Text from outside made safe for one log line (text::for_log): replies and keyring errors
// often carry line breaks of their own, so control characters become spaces; error texts
// are sentences, so they keep more than a name does before they are cut and marked.
std::string log_safe(std::string_view text, size_t limit_bytes = 300);

// ASCII lower case; other bytes unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace kelvo::cloud
