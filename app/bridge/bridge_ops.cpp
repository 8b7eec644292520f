/*
 * Dispatches "op" messages to the two built-in operations or to ones registered at run time. The
 * built-ins relay a page event to every window or start a window drag. Registrations sit in a
 * mutex-guarded map of shared_ptr entries. run_bridge_op looks a name up and either runs the
 * handler on the calling thread or hands copies of the entry, context, arguments and reply to the
 * worker pool. Each path runs the body inside a try, so a thrown exception becomes an "internal"
 * answer and reply is still called.
 */
#include "app/bridge/bridge_ops.h"

#include "app/bridge/worker_pool.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "app/events.h"
#include "app/handle.h"
#include "platform/text/log_text.h"

namespace kelvo::bridge {
namespace {

using nlohmann::ordered_json;

// Only these names may be relayed from a page; the list is searched linearly on each emit.
constexpr std::array<std::string_view, 7> page_events = {
    "bar-state", "bar-live-text", "bar-notice-done", "bar-undo", "bar-open-folder", "bar-permission",
    "bar-choose-folder",
};

// Enough for a bar state with a long folder list; a live transcript is far smaller.
constexpr std::size_t page_event_payload_bytes = 256 * 1024;

// How much of a name sent by the page an error quotes.
constexpr std::size_t ops_quoted_bytes = 64;

// A name sent by the page passes through for_log with a 64-byte cap before it is echoed into an
// error, so a long name does not bloat the answer.
std::string ops_quoted(std::string_view text) { return "'" + text::for_log(text, ops_quoted_bytes) + "'"; }

Answer relay_page_event(const ordered_json& args) {
    if (!args.is_object()) return fail("bad_request: emit needs an object with name and payload");
    const auto name = args.find("name");
    if (name == args.end() || !name->is_string()) return fail("bad_request: emit needs the event name as a string");
    const std::string& event = name->get_ref<const std::string&>();
    if (std::find(page_events.begin(), page_events.end(), event) == page_events.end())
        return fail("forbidden: a page may not send the event " + ops_quoted(event));
    const auto found = args.find("payload");
    // A missing payload is relayed as null rather than refused.
    const ordered_json payload = found == args.end() ? ordered_json(nullptr) : *found;
    // The size limit is measured on compact JSON text; invalid UTF-8 inside strings is replaced
    // instead of making dump throw.
    const std::string text = payload.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    if (text.size() > page_event_payload_bytes)
        return fail("bad_request: the payload of " + event + " is larger than " +
                    std::to_string(page_event_payload_bytes) + " bytes");
    if (!events::emit(event, payload)) return fail("not_available: the event " + event + " could not be delivered");
    return ok();
}

Answer start_window_drag(const CallContext& ctx) {
    auto* shell = app::handle().shell;
    if (!shell) return fail("not_available: there are no windows to move");
    // begin_window_drag answers an error text when it cannot start, and that text is passed on
    // unchanged.
    if (auto error = shell->begin_window_drag(ctx.window)) return fail(*error);
    return ok();
}

struct RegisteredOp {
    RunMode mode;
    Handler handler;
};

struct OpRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const RegisteredOp>> ops;
};

// Allocated once and never freed, so the registry stays valid during static destruction for any
// thread still looking up an operation.
OpRegistry& op_registry() {
    static auto* r = new OpRegistry();
    return *r;
}

// Returns a shared_ptr copy taken under the lock, so a later registration that replaces the entry
// cannot free the handler while it runs.
std::shared_ptr<const RegisteredOp> find_op(std::string_view name) {
    auto& r = op_registry();
    std::lock_guard lock(r.mutex);
    auto it = r.ops.find(std::string(name));
    return it == r.ops.end() ? nullptr : it->second;
}

// Catches everything so that reply always gets an answer; a std::exception adds its what() text to
// the message.
Answer run_op_caught(const RegisteredOp& op, const CallContext& ctx, const std::string& name, const ordered_json& args) {
    try {
        return op.handler(ctx, args);
    } catch (const std::exception& e) {
        return fail("internal: " + name + " failed: " + e.what());
    } catch (...) {
        return fail("internal: " + name + " failed");
    }
}

// Unknown names also end here, since run_bridge_op comes here whenever no registered entry was
// found.
Answer run_own_op(const CallContext& ctx, std::string_view op, const ordered_json& args) {
    try {
        if (op == "emit") return relay_page_event(args);
        if (op == "start_dragging") return start_window_drag(ctx);
        return fail("unknown_operation: the bridge has no operation " + ops_quoted(op));
    } catch (const std::exception& e) {
        return fail(std::string("internal: ") + e.what());
    }
}

}  // namespace

void register_bridge_op(std::string_view name, RunMode mode, Handler handler) {
    auto& r = op_registry();
    std::lock_guard lock(r.mutex);
    // Replacing an entry only swaps the pointer, so calls already holding the old entry finish
    // with the old handler.
    r.ops[std::string(name)] = std::make_shared<const RegisteredOp>(RegisteredOp{mode, std::move(handler)});
}

std::span<const std::string_view> page_event_names() { return page_events; }

std::size_t page_event_max_bytes() { return page_event_payload_bytes; }

void run_bridge_op(const CallContext& ctx, std::string_view op, const ordered_json& args, Reply reply) {
    // The bridge's own operations cannot be replaced.
    auto registered = op == "emit" || op == "start_dragging" ? nullptr : find_op(op);
    // When nothing is registered under the name, the built-ins and the unknown_operation answer
    // come from run_own_op on this thread.
    if (!registered) return reply(run_own_op(ctx, op, args));
    if (registered->mode == RunMode::at_once) return reply(run_op_caught(*registered, ctx, std::string(op), args));
    // The lambda captures the context, arguments and name by value, and `registered` keeps the
    // entry alive, because the caller's references may be gone by the time a worker runs it.
    workers::run_blocking([registered, ctx, name = std::string(op), args, reply = std::move(reply)] {
        reply(run_op_caught(*registered, ctx, name, args));
    });
}

}  // namespace kelvo::bridge
