#pragma once
// Reading a command's arguments inside its body. The bridge has checked the table's
// arguments before the body runs; these still answer an error text rather than throw
// when a body reads something the table does not promise.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvo::bridge {

// One argument's value, or the error text that says why it is unusable.
template <class T>
struct Arg {
    T value{};
    std::string error;  // "bad_request: ..." when `value` is unusable
    bool ok() const { return error.empty(); }
};

// Absent or null reads as nothing; anything else must have the named type.
Arg<std::optional<std::string>> optional_string(const nlohmann::ordered_json& args, std::string_view key);
Arg<std::optional<std::int64_t>> optional_integer(const nlohmann::ordered_json& args, std::string_view key);

// Must be present, not null, and of the named type.
Arg<std::string> required_string(const nlohmann::ordered_json& args, std::string_view key);
Arg<bool> required_bool(const nlohmann::ordered_json& args, std::string_view key);
Arg<double> required_number(const nlohmann::ordered_json& args, std::string_view key);
Arg<std::vector<std::string>> required_strings(const nlohmann::ordered_json& args, std::string_view key);

// The first error among arguments read together, or nothing when all are usable.
template <class... Ts>
std::optional<std::string> first_error(const Arg<Ts>&... args) {
    std::optional<std::string> error;
    ((error || args.ok() ? void() : void(error = args.error)), ...);
    return error;
}

}  // namespace kelvo::bridge
