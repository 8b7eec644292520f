/*
 * Makes names from user text that are safe as single path components, and finds the user's
 * documents folder. Both sanitisers step through the text one UTF-8 scalar at a time with
 * text::next_scalar and classify it with a fixed C.UTF-8 locale, so the result is the same in
 * every process locale. documents_folder reads user-dirs.dirs from the config folder and takes the
 * last usable XDG_DOCUMENTS_DIR line, else it falls back to {home}/Documents. folders_base joins
 * the documents folder, folders_dir_name and the sanitised space in the order open_base walks
 * them.
 */
#include "notes/folder_paths.h"

#include <clocale>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <sstream>

#include <locale.h>

#include "platform/text/utf8.h"

namespace kelvo::notes {
namespace {

// Unicode classification that does not depend on the process's locale.
bool folder_letter_or_digit(char32_t c) {
    // ASCII is decided here without a locale. Beyond it, when C.UTF-8 cannot be made, nothing
    // counts as a letter, so those characters become "-".
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // The locale is made once, on first use, and is shared by every later call.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!unicode) return false;
    return iswalnum_l(static_cast<wint_t>(c), unicode) != 0;
}

// Only the space character is trimmed; tabs and other blanks stay.
std::string folder_trim_blanks(std::string s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

// The value of one shell-quoted assignment: "..." with backslash escapes, or a bare word.
std::optional<std::string> user_dirs_value(std::string_view v) {
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
    // A bare word with a quote, backtick, backslash or space is refused. A quoted value must end
    // in `"`, and inside it a backslash keeps the next character as is. For example, "a\"b" gives
    // a"b, while an unescaped `"` or a backtick refuses the whole line.
    if (v.empty()) return std::nullopt;
    std::string out;
    if (v.front() != '"') {
        if (v.find_first_of("\"'`\\ ") != std::string_view::npos) return std::nullopt;
        return std::string(v);
    }
    if (v.size() < 2 || v.back() != '"') return std::nullopt;
    v = v.substr(1, v.size() - 2);
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\') {
            if (++i == v.size()) return std::nullopt;
            out += v[i];
        } else if (v[i] == '"' || v[i] == '`') {
            return std::nullopt;
        } else {
            out += v[i];
        }
    }
    return out;
}

std::string folder_without_trailing_slashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

std::string sanitise_folder_name(std::string_view name) {
    std::string out;
    std::size_t i = 0;
    while (i < name.size()) {
        const std::size_t start = i;
        // next_scalar moves `i` past one scalar. A kept scalar is copied as its original bytes,
        // while each step that is not valid, or not allowed, adds a single "-". For example,
        // "a/b." gives "a-b-".
        const auto s = text::next_scalar(name, i);
        if (s.valid && (s.value == ' ' || s.value == '-' || s.value == '_' || folder_letter_or_digit(s.value)))
            out.append(name.substr(start, i - start));
        else
            out += '-';
    }
    return folder_trim_blanks(std::move(out));
}

std::optional<std::string> sanitise_space(std::string_view space) {
    std::string out;
    std::size_t i = 0;
    while (i < space.size()) {
        const std::size_t start = i;
        const auto s = text::next_scalar(space, i);
        if (!s.valid) continue;
        const char32_t c = s.value;
        if (c == '+' || c == '-' || c == '.' || c == '@' || c == '_' || folder_letter_or_digit(c))
            out.append(space.substr(start, i - start));
    }
    // A leading "." is refused, so "." or ".." can never become the space directory; ".." gives
    // nothing.
    if (out.empty() || out.front() == '.') return std::nullopt;
    return out;
}

std::string document_file_name(const std::string& sanitised_name) {
    return sanitised_name + " - AI Organized Notes.md";
}

std::optional<std::string> documents_from_user_dirs(std::string_view file_text, const std::string& home) {
    std::optional<std::string> found;
    std::istringstream lines{std::string(file_text)};
    std::string line;
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(lines, line)) {
        std::string_view l = line;
        while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
        if (l.substr(0, key.size()) != key) continue;
        auto value = user_dirs_value(l.substr(key.size()));
        if (!value) continue;
        std::string path;
        // "$HOME" counts only as a whole word or when followed by "/". With home "/home/u",
        // "$HOME/Docs" gives "/home/u/Docs", while "$HOMEX" is skipped.
        if (value->rfind("$HOME", 0) == 0 && (value->size() == 5 || (*value)[5] == '/'))
            path = home + value->substr(5);
        else if (!value->empty() && value->front() == '/')
            path = *value;
        else
            continue;
        found = folder_without_trailing_slashes(path);  // the last assignment wins, as in a shell
    }
    // A value equal to home, after trailing slashes are removed, means there is no documents
    // folder; "$HOME/" is one such value.
    if (!found || *found == folder_without_trailing_slashes(home)) return std::nullopt;
    if (found->find('\0') != std::string::npos) return std::nullopt;
    return found;
}

std::string documents_folder(const DocumentsEnvironment& env) {
    // An unset or empty $HOME falls back to "/tmp", and a relative $XDG_CONFIG_HOME is ignored in
    // favour of {home}/.config.
    const std::string home = env.home && *env.home ? env.home : "/tmp";
    const std::string config = env.xdg_config_home && env.xdg_config_home[0] == '/'
                                   ? std::string(env.xdg_config_home)
                                   : home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        // A settings file is small; a huge one is not ours to read.
        constexpr std::size_t user_dirs_max_bytes = 64 * 1024;
        const std::string t = text.str();
        // A file over 64 KiB is read but then ignored whole, which leads to the {home}/Documents
        // fallback.
        if (t.size() <= user_dirs_max_bytes)
            if (auto chosen = documents_from_user_dirs(t, home)) return *chosen;
    }
    return home + "/Documents";
}

std::string documents_folder() {
    return documents_folder({std::getenv("HOME"), std::getenv("XDG_CONFIG_HOME")});
}

std::string folders_base(const std::string& documents, const std::optional<std::string>& space) {
    std::string base = documents + "/" + std::string(folders_dir_name);
    if (space)
        if (auto s = sanitise_space(*space)) base += "/" + *s;
    return base;
}

}  // namespace kelvo::notes
