/*
 * Recognises this application by bundle identifier or display name. It reduces a paste target
 * either to a usable name or to nothing, and tells known file managers by bundle identifier. All
 * matching is by exact string, after ASCII lowercasing where the code lowercases.
 */
#include "insertion/identity.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "app/config.h"

namespace kelvo::insertion {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // Each char is cast to unsigned char first, because passing a negative char to std::tolower is
    // undefined. Bytes above 0x7F are negative where char is signed.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

bool is_this_application(std::string_view name, std::string_view bundle_id) {
    // The identifier is compared exactly. Only the display name is compared without regard to
    // case.
    if (bundle_id == config::bundle_id) return true;
    const std::string n = lower(name);
    return n == "kelvo flow" || n == "kelvo-flow";
}

std::string clean_target(std::string_view target) {
    std::string out;
    // Trimming happens before quotes are dropped. So `  "Notes"  ` gives Notes, while `" Notes "`
    // keeps its inner blanks as ` Notes `.
    for (char c : trim(target))
        if (c != '"' && c != '\\') out += c;
    static constexpr std::array<std::string_view, 6> ignorable{
        "unknown", "desktop", "kelvo-flow", "kelvo flow", "unknown.bundle", "com.tessaro.kelvoflow"};
    const std::string l = lower(out);
    // The comparison is made on the lowercased copy, so "Desktop" also gives the empty string. A
    // kept target keeps its original case.
    if (std::find(ignorable.begin(), ignorable.end(), l) != ignorable.end()) return {};
    return out;
}

bool is_file_manager(std::string_view bundle_id) {
    static constexpr std::array<std::string_view, 9> managers{
        "com.apple.finder", "org.gnome.Nautilus", "org.kde.dolphin", "thunar", "Thunar",
        "nemo",             "caja",               "pcmanfm",         "pcmanfm-qt"};
    // This is an exact, case-sensitive match, so each spelling has to be listed; that is why both
    // "thunar" and "Thunar" appear.
    return std::find(managers.begin(), managers.end(), bundle_id) != managers.end();
}

}  // namespace kelvo::insertion
