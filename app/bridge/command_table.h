#pragma once
// Every command the page may call, with its arguments and their JSON types.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvo::bridge {

enum class ArgType {
    string,
    boolean,
    number,
    unsigned_integer,  // a JSON number that is a whole number >= 0
    string_array,
    rect_array,        // array of [x, y, width, height] number arrays
    object_array,
    any_array,
    any,               // any JSON value, null included
};

struct ArgSpec {
    std::string_view key;
    ArgType type;
    bool optional = false;  // an optional argument may be absent or null
};

struct CommandSpec {
    std::string_view name;
    std::vector<ArgSpec> args;
};

const std::vector<CommandSpec>& command_table();
const CommandSpec* find_command(std::string_view name);

// Checks `args` against the command's arguments. Returns the error text naming
// the command and the argument, or nothing when the call may run.
std::optional<std::string> check_args(const CommandSpec& spec, const nlohmann::ordered_json& args);

}  // namespace kelvo::bridge
