#pragma once
// Semantic versions (MAJOR.MINOR.PATCH, an optional pre-release after '-', build data after
// '+' ignored), compared by their precedence rules.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::update {

struct SemVer {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers; empty: a release
};

// Nothing when `text` is not a version (leading zeros, empty parts, stray characters, too long).
std::optional<SemVer> parse_semver(std::string_view text);

// Negative, zero or positive as `a` comes before, equals or comes after `b`.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace kelvo::update
