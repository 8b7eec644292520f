#pragma once
// The bodies of the commands, registered by the modules that implement them.
#include <functional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/bridge/dispatcher.h"

namespace kelvo::bridge {

enum class RunMode {
    at_once,   // reads or sets a flag, logs, or starts a thread: runs on the calling thread
    blocking,  // waits on something: runs on a worker thread
};

// A body gets the arguments in the order the page sent them.
using Handler = std::function<Answer(const CallContext& ctx, const nlohmann::ordered_json& args)>;

namespace detail {
// Converts to the order-keeping arguments and to nothing else. A body written for sorted
// `nlohmann::json` would still compile, through a silent copy that sorts the page's
// records; it cannot take this, so such a body fails to build instead.
struct OrderedArgsOnly {
    operator const nlohmann::ordered_json&() const;
};
void add_handler(std::string_view name, RunMode mode, Handler handler);
}  // namespace detail

// Registers the body of a command of the table; a later registration replaces an earlier one.
template <class Body>
void register_handler(std::string_view name, RunMode mode, Body body) {
    static_assert(std::is_invocable_r_v<Answer, const Body&, const CallContext&, const detail::OrderedArgsOnly&>,
                  "a command body takes (const CallContext&, const nlohmann::ordered_json&)");
    detail::add_handler(name, mode, Handler(std::move(body)));
}

// Commands of the table that have no body yet, in table order.
std::vector<std::string_view> not_built_commands();

// Tests only: forgets every registered body.
void clear_handlers_for_tests();

}  // namespace kelvo::bridge
