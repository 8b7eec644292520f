/*
 * Builds an index of desktop entries from the application folders and matches windows to them.
 * application_dirs gives the folders in priority order, and load walks each one with add_dir.
 * add_dir descends at most two subfolder levels, joins the folder names into the id with '-', and
 * passes each small .desktop file to parse_desktop_entry. The first entry stored under an id is
 * kept, so earlier folders win. identify then tries the GTK application id as an exact key, then
 * StartupWMClass, then case-insensitive id matches, and finally falls back to the window's own
 * strings.
 */
#include "platform/linux/desktop_entries.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;

// std::tolower is only defined for unsigned char values (or EOF), hence the cast in the lambda.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// A trailing '\r' is stripped too, so files with CRLF line ends parse the same as LF ones.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Desktop files are small; anything larger is not one.
constexpr std::uintmax_t max_entry_bytes = 256 * 1024;
// Vendors file entries one or two folders deep ("kde4/"); deeper is not an application folder.
constexpr int max_subfolder_depth = 2;

// `depth` is 0 for a root folder. With a limit of 2, "a/b/x.desktop" is read as id "a-b-x", but a
// folder "a/b/c/" is never entered.
void add_dir(const fs::path& dir, const std::string& prefix, std::map<std::string, DesktopEntry>& out, int depth) {
    std::error_code ec;
    // An iteration error ends this folder silently and keeps whatever was already read; an
    // unreadable folder adds nothing.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& path = it->path();
        std::error_code type_ec;
        // A failing type check reads as "not a directory", so the entry falls through to the
        // extension test.
        if (it->is_directory(type_ec)) {
            if (depth < max_subfolder_depth) add_dir(path, prefix + path.filename().string() + "-", out, depth + 1);
            continue;
        }
        if (path.extension() != ".desktop") continue;
        const std::string id = prefix + path.stem().string();
        // An id already present is skipped, which is how the first folder wins. A failing
        // file_size sets type_ec and returns the largest value, so either test drops the file.
        if (out.count(id) || fs::file_size(path, type_ec) > max_entry_bytes || type_ec) continue;
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        // A file without a Name is not stored, so its id stays free for a later folder.
        if (auto entry = parse_desktop_entry(id, text.str())) out.emplace(id, std::move(*entry));
    }
}

}  // namespace

// Keys count only inside a [Desktop Entry] group; any other header switches them off until that
// header appears again. Keys compare exactly, so "Name[de]" is ignored and a later Name overrides
// an earlier one. For "[Desktop Entry]\nName=A\n[Desktop Action x]\nName=B" the name is "A".
std::optional<DesktopEntry> parse_desktop_entry(std::string id, std::string_view text) {
    DesktopEntry entry{std::move(id), {}, {}};
    bool in_main_group = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        // A last line without '\n' is still handled, because substr with npos takes the rest.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            in_main_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_main_group) continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const auto key = trim(line.substr(0, eq));
        const auto value = trim(line.substr(eq + 1));
        if (key == "Name") entry.name = std::string(value);
        else if (key == "StartupWMClass") entry.startup_wm_class = std::string(value);
    }
    // A StartupWMClass alone does not make an entry.
    if (entry.name.empty()) return std::nullopt;
    return entry;
}

// XDG_DATA_HOME is used only when absolute; otherwise HOME supplies the user folder, and an empty
// home gives none. For xdg_data_dirs "/opt/share::rel:/usr/share" the result after the user folder
// is /opt/share/applications, then /usr/share/applications.
std::vector<std::string> application_dirs(const char* xdg_data_home, const char* xdg_data_dirs,
                                          const std::string& home) {
    std::vector<std::string> dirs;
    if (xdg_data_home && xdg_data_home[0] == '/') dirs.push_back(std::string(xdg_data_home) + "/applications");
    else if (!home.empty()) dirs.push_back(home + "/.local/share/applications");
    std::string_view data_dirs = xdg_data_dirs && *xdg_data_dirs ? xdg_data_dirs : "/usr/local/share:/usr/share";
    while (!data_dirs.empty()) {
        const auto colon = data_dirs.find(':');
        const auto dir = data_dirs.substr(0, colon);
        data_dirs = colon == std::string_view::npos ? std::string_view() : data_dirs.substr(colon + 1);
        if (!dir.empty() && dir.front() == '/') dirs.push_back(std::string(dir) + "/applications");
    }
    return dirs;
}

// emplace leaves an existing key alone, so a later duplicate id is dropped.
DesktopEntryIndex::DesktopEntryIndex(std::vector<DesktopEntry> entries) {
    for (auto& e : entries) by_id_.emplace(e.id, std::move(e));
}

DesktopEntryIndex DesktopEntryIndex::load(const std::vector<std::string>& dirs) {
    DesktopEntryIndex index;
    for (const auto& dir : dirs) add_dir(dir, "", index.by_id_, 0);
    return index;
}

// The StartupWMClass loop is case-sensitive and walks ids in sorted order, so when several entries
// claim a class, the alphabetically first id wins.
AppIdentity DesktopEntryIndex::identify(std::string_view gtk_app_id, std::string_view wm_instance,
                                        std::string_view wm_class) const {
    const auto found = [](const DesktopEntry& e) { return AppIdentity{e.name, e.id}; };
    if (!gtk_app_id.empty())
        if (auto it = by_id_.find(std::string(gtk_app_id)); it != by_id_.end()) return found(it->second);
    for (const auto& [id, e] : by_id_)
        if (!e.startup_wm_class.empty() && (e.startup_wm_class == wm_class || e.startup_wm_class == wm_instance))
            return found(e);
    // Entry ids are often the class itself, in another case, or a reversed domain ending with it.
    for (std::string_view want : {wm_class, wm_instance}) {
        if (want.empty()) continue;
        const std::string w = lower(want);
        for (const auto& [id, e] : by_id_) {
            const std::string l = lower(id);
            // The size test keeps the index before the suffix in range. Example: class "Editor"
            // matches id "org.example.editor" because a '.' precedes it, but not "myeditor".
            if (l == w || (l.size() > w.size() && l.compare(l.size() - w.size(), w.size(), w) == 0 &&
                           l[l.size() - w.size() - 1] == '.'))
                return found(e);
        }
    }
    // When all three strings are empty, name and id are both empty.
    const std::string fallback(!wm_class.empty() ? wm_class : !wm_instance.empty() ? wm_instance : gtk_app_id);
    return {fallback, fallback};
}

}  // namespace kelvo::platform
