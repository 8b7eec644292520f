#pragma once
// The bodies of the commands, registered by the modules that implement them.
#include <functional>
#include <string_view>
#include <vector>

#include "app/bridge/dispatcher.h"

namespace kelvo::bridge {

enum class RunMode {
    at_once,   // reads or sets a flag, logs, or starts a thread: runs on the calling thread
    blocking,  // waits on something: runs on a worker thread
};

using Handler = std::function<Answer(const CallContext& ctx, const nlohmann::json& args)>;

// Registers the body of a command of the table; a later registration replaces an earlier one.
void register_handler(std::string_view name, RunMode mode, Handler handler);

// Commands of the table that have no body yet, in table order.
std::vector<std::string_view> not_built_commands();

// Tests only: forgets every registered body.
void clear_handlers_for_tests();

}  // namespace kelvo::bridge
