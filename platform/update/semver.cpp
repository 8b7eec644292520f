/*
 * Parses semantic version text into a SemVer and orders two of them. parse_semver first strips
 * build data after '+', checking it and then dropping it. It then takes the pre-release after the
 * first '-' and requires exactly three dot-separated numeric core parts. The helpers split text
 * and test identifiers and numbers. compare_semver compares the core numbers, then walks the
 * pre-release identifiers, using the same all-digits test to choose numeric or text order.
 */
#include "platform/update/semver.h"

namespace kelvo::update {
namespace {

// Longer text is refused before any splitting, so the work done per parse stays bounded.
constexpr size_t semver_text_limit = 256;

bool semver_all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Refuses leading zeros ("01"), empty parts and more than 19 digits. Any 19-digit value is below
// 2^64, so the loop that follows cannot overflow.
std::optional<uint64_t> semver_number(std::string_view s) {
    if (!semver_all_digits(s) || (s.size() > 1 && s[0] == '0') || s.size() > 19) return std::nullopt;
    uint64_t n = 0;
    for (char c : s) n = n * 10 + static_cast<uint64_t>(c - '0');
    return n;
}

bool semver_identifier_ok(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Empty parts are kept: "1..2" gives "1", "", "2", and an empty text gives one empty part, so
// callers reject doubled or trailing dots.
std::vector<std::string_view> semver_split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    if (text.empty() || text.size() > semver_text_limit) return std::nullopt;
    // Build data is validated but not stored, so "1.0.0+a" and "1.0.0+b" parse equal. It is cut
    // off before looking for '-', so "1.0.0+x-y" has no pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto id : semver_split(text.substr(plus + 1), '.'))
            if (!semver_identifier_ok(id)) return std::nullopt;
        text = text.substr(0, plus);
    }
    std::string_view pre;
    bool has_pre = false;
    // Only the first '-' starts the pre-release; later ones belong to identifiers, e.g.
    // "1.0.0-rc-1" has the single identifier "rc-1".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        pre = text.substr(dash + 1);
        text = text.substr(0, dash);
        has_pre = true;
    }
    auto core = semver_split(text, '.');
    if (core.size() != 3) return std::nullopt;
    SemVer v;
    auto major = semver_number(core[0]), minor = semver_number(core[1]), patch = semver_number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major, v.minor = *minor, v.patch = *patch;
    if (has_pre) {
        for (auto id : semver_split(pre, '.')) {
            if (!semver_identifier_ok(id)) return std::nullopt;
            // A numeric identifier may not have a leading zero ("01" is refused, "0" is accepted);
            // "0a" passes because it is not all digits.
            if (semver_all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
            v.pre_release.emplace_back(id);
        }
    }
    return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    // A release comes after any of its pre-releases.
    if (a.pre_release.empty() || b.pre_release.empty())
        return a.pre_release.empty() == b.pre_release.empty() ? 0 : (a.pre_release.empty() ? 1 : -1);
    // Identifiers are compared pairwise over the shorter list; the length tie-break follows the
    // loop.
    const size_t n = std::min(a.pre_release.size(), b.pre_release.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string& x = a.pre_release[i];
        const std::string& y = b.pre_release[i];
        const bool xn = semver_all_digits(x), yn = semver_all_digits(y);
        if (xn && yn) {
            // Parsing forbids leading zeros, so a longer digit string is the larger number ("10"
            // beats "9"). Equal lengths compare as text, which matches numeric order, even past
            // uint64_t.
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;  // no leading zeros
            if (x != y) return x < y ? -1 : 1;
        } else if (xn != yn) {
            return xn ? -1 : 1;  // numbers come before words
        } else if (x != y) {
            // Plain byte order, so uppercase sorts before lowercase: "RC" comes before "alpha".
            return x < y ? -1 : 1;
        }
    }
    // When one list is a prefix of the other, the longer one ranks higher: "1.0.0-alpha" comes
    // before "1.0.0-alpha.1".
    if (a.pre_release.size() != b.pre_release.size()) return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
    return 0;
}

}  // namespace kelvo::update
