#pragma once
#include <string_view>

namespace kelvo::bridge {

// True when no array or object in the JSON text nests deeper than `max_depth`.
// Checked on the raw text before parsing: very deep values would exhaust the
// stack of the recursive code that later walks or prints them.
bool json_depth_within(std::string_view text, int max_depth);

}  // namespace kelvo::bridge
