#pragma once
// Text from outside (the page, other applications, the network) made safe for one log line.
#include <string>
#include <string_view>

namespace kelvo::text {

// Every control character (C0, DEL, C1), line or paragraph separator, bidirectional control
// and byte that is not UTF-8 becomes `replacement` ('?', or a space where the text is an
// error description that came with line breaks of its own; a control given as the
// replacement counts as '?'), so the text can never start a forged line or drive the
// terminal that shows the log. Past `max_bytes` the text is cut on a character boundary
// and "…" marks the cut.
std::string for_log(std::string_view text, std::size_t max_bytes = 200, char replacement = '?');

}  // namespace kelvo::text
