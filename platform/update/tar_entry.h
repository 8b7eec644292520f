#pragma once
// Which archive entries may be written into the program's folder: relative paths that stay
// inside it, and symbolic links whose target stays inside it too.
#include <string>
#include <string_view>

namespace kelvo::update {

struct EntryPath {
    std::string path;     // plain relative form ("./a//b/" is "a/b"); empty for the folder itself
    std::string problem;  // why the entry is refused; empty when it is accepted
};

EntryPath clean_entry_path(std::string_view raw);

// Why a link at `entry_path` (a clean path) pointing at `target` could leave the folder, or
// empty. A target may climb with leading ".." only, and not above the folder.
std::string link_target_problem(std::string_view entry_path, std::string_view target);

}  // namespace kelvo::update
