#include "platform/update/tar_entry.h"

#include <vector>

namespace kelvo::update {
namespace {

constexpr size_t tar_entry_path_limit = 4096;

std::vector<std::string_view> tar_entry_components(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

}  // namespace

EntryPath clean_entry_path(std::string_view raw) {
    if (raw.empty()) return {{}, "an entry has no name"};
    if (raw.size() > tar_entry_path_limit) return {{}, "an entry's name is too long"};
    if (raw.find('\0') != std::string_view::npos) return {{}, "an entry's name holds a zero byte"};
    if (raw.front() == '/') return {{}, "an entry has an absolute path"};
    std::string clean;
    for (std::string_view part : tar_entry_components(raw)) {
        if (part == "..") return {{}, "an entry's path goes up with '..'"};
        if (!clean.empty()) clean += '/';
        clean.append(part);
    }
    return {clean, {}};
}

std::string link_target_problem(std::string_view entry_path, std::string_view target) {
    if (target.empty()) return "a link has no target";
    if (target.size() > tar_entry_path_limit) return "a link's target is too long";
    if (target.find('\0') != std::string_view::npos) return "a link's target holds a zero byte";
    if (target.front() == '/') return "a link points to an absolute path";
    // The link lives in its entry's folder; count how deep the target walks from there.
    auto here = tar_entry_components(entry_path);
    if (here.empty()) return "a link cannot replace the folder itself";
    // Going up is counted through real folders only: a ".." after a name could climb out of
    // whatever another link made of that name, so it is refused.
    long depth = static_cast<long>(here.size()) - 1;
    bool went_down = false;
    for (std::string_view part : tar_entry_components(target)) {
        if (part == "..") {
            if (went_down) return "a link's target goes back up after a name";
            if (--depth < 0) return "a link points outside the folder";
        } else {
            went_down = true;
        }
    }
    return {};
}

}  // namespace kelvo::update
