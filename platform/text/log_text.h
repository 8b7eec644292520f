#pragma once
// Names from other applications or from the page, made safe for one log line.
#include <string>
#include <string_view>

namespace kelvo::text {

// Control characters become '?', so a name can never start a forged line; very long names are cut.
std::string for_log(std::string_view text, std::size_t max_bytes = 200);

}  // namespace kelvo::text
