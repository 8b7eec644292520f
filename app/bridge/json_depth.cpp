/*
 * Scans the raw text once, counting opening brackets outside strings and tracking backslash
 * escapes so an escaped quote does not end a string; it does not validate the JSON, leaving that
 * to the parser.
 */
#include "app/bridge/json_depth.h"

namespace kelvo::bridge {

bool json_depth_within(std::string_view text, int max_depth) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        else if (c == '[' || c == '{') {
            // E.g. with max_depth 2, "[[1]]" passes and "[[[1]]]" fails at the third '['.
            if (++depth > max_depth) return false;
        } else if (c == ']' || c == '}') --depth;
    }
    return true;
}

}  // namespace kelvo::bridge
