#pragma once
// The page's files, embedded in the program at build time.
#include <string_view>

namespace kelvo::page {

struct Asset {
    std::string_view path;  // relative, e.g. "index.html", "assets/index-abc.js"
    std::string_view mime;
    std::string_view bytes;
};

// Looks up an asset by its path; "" and "/" mean index.html. Null when absent.
const Asset* find_asset(std::string_view path);

}  // namespace kelvo::page
