/*
 * Reads one named argument from a command's JSON arguments and answers either its value or a
 * "bad_request" text, never throwing for a wrong type. Every reader starts with find, which treats
 * a non-object, a missing key and an explicit null alike as absent. The optional readers answer an
 * empty Arg for absent, and the required ones answer the missing text. A present value of the
 * wrong type gets the not_a text, and integers go through whole_number, so 5, 5u and 5.0 all read
 * as 5.
 */
#include "app/bridge/args.h"

#include <cmath>
#include <limits>

namespace kelvo::bridge {
namespace {

using nlohmann::ordered_json;

// The argument under `key`, or nothing when it is absent or null (or there are no arguments).
const ordered_json* find(const ordered_json& args, std::string_view key) {
    // A non-object, including the null of a call sent without args, has no members, so every key
    // reads as absent.
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    // An explicit null is folded into absent, so {"x": null} behaves like {} for both the optional
    // and the required readers.
    return it == args.end() || it->is_null() ? nullptr : &*it;
}

std::string missing(std::string_view key) { return "bad_request: the argument " + std::string(key) + " is missing"; }

std::string not_a(std::string_view key, std::string_view what) {
    return "bad_request: argument " + std::string(key) + " must be " + std::string(what);
}

// Whole numbers only; a float is taken when it has no fraction and fits.
std::optional<std::int64_t> whole_number(const ordered_json& v) {
    // Signed integers come straight through; values stored as unsigned are handled below because
    // they can exceed int64.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        // Example: 9223372036854775808 (2^63) is stored unsigned and is refused here rather than
        // wrapping to a negative number.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // 2^63 is exactly representable; every whole double below it fits.
        constexpr double limit = 9223372036854775808.0;
        // Example: 3.0 passes and reads as 3, and 3.5 fails the trunc test. 1e19 is past the
        // limit, and NaN and infinity fail isfinite. The lower bound -2^63 is itself allowed,
        // since it is exactly int64's minimum.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -limit || d >= limit) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    // Strings, booleans and containers are never coerced, so "5" is refused.
    return std::nullopt;
}

}  // namespace

Arg<std::optional<std::string>> optional_string(const ordered_json& args, std::string_view key) {
    const auto* v = find(args, key);
    if (!v) return {};
    // Present but mistyped is an error even for an optional argument, so a bad value is never
    // treated as absent.
    if (!v->is_string()) return {{}, not_a(key, "a string")};
    return {v->get<std::string>(), {}};
}

Arg<std::optional<std::int64_t>> optional_integer(const ordered_json& args, std::string_view key) {
    const auto* v = find(args, key);
    if (!v) return {};
    auto n = whole_number(*v);
    // One text covers both a non-number and a number that is fractional or outside int64.
    if (!n) return {{}, not_a(key, "a whole number")};
    return {n, {}};
}

Arg<std::string> required_string(const ordered_json& args, std::string_view key) {
    const auto* v = find(args, key);
    if (!v) return {{}, missing(key)};
    if (!v->is_string()) return {{}, not_a(key, "a string")};
    return {v->get<std::string>(), {}};
}

Arg<bool> required_bool(const ordered_json& args, std::string_view key) {
    const auto* v = find(args, key);
    if (!v) return {{}, missing(key)};
    if (!v->is_boolean()) return {{}, not_a(key, "a boolean")};
    return {v->get<bool>(), {}};
}

Arg<double> required_number(const ordered_json& args, std::string_view key) {
    const auto* v = find(args, key);
    if (!v) return {{}, missing(key)};
    if (!v->is_number()) return {{}, not_a(key, "a number")};
    // Integers are widened to double, so a value above 2^53 may lose precision.
    return {v->get<double>(), {}};
}

Arg<std::vector<std::string>> required_strings(const ordered_json& args, std::string_view key) {
    const auto* v = find(args, key);
    if (!v) return {{}, missing(key)};
    if (!v->is_array()) return {{}, not_a(key, "an array of strings")};
    std::vector<std::string> out;
    out.reserve(v->size());
    for (const auto& e : *v) {
        // One non-string element rejects the whole array, and the partly filled vector is dropped.
        if (!e.is_string()) return {{}, not_a(key, "an array of strings")};
        out.push_back(e.get<std::string>());
    }
    return {std::move(out), {}};
}

}  // namespace kelvo::bridge
