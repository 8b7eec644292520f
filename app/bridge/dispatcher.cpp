/*
 * Routes each call from the page to its registered body. invoke looks the name up in the command
 * table and checks the arguments. It then finds the body in a process-wide registry guarded by a
 * reader-writer lock and drops optional arguments sent as null. Finally it runs the body inline or
 * hands it to the worker pool, according to the body's run mode. Bodies are held by shared_ptr, so
 * a queued call keeps its body alive even if a later registration replaces it; invoke_message
 * parses transport text first, and answer_json builds the reply text.
 */
#include "app/bridge/dispatcher.h"

#include <memory>
#include <optional>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "app/bridge/bridge_ops.h"
#include "app/bridge/call_message.h"
#include "app/bridge/command_table.h"
#include "app/bridge/handlers.h"
#include "app/bridge/worker_pool.h"
#include "platform/text/log_text.h"

namespace kelvo::bridge {
namespace {

struct Registered {
    RunMode mode;
    Handler handler;
};

struct Registry {
    std::shared_mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const Registered>> handlers;
};

Registry& registry() {
    // Allocated once and never destroyed, so a lookup made late in the process never touches a
    // destroyed map.
    static auto* r = new Registry();
    return *r;
}

std::shared_ptr<const Registered> find_handler(std::string_view name) {
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.handlers.find(std::string(name));
    return it == r.handlers.end() ? nullptr : it->second;
}

// A name from outside is quoted in an error text at most this long.
constexpr std::size_t quoted_name_bytes = 64;

// A body sees the arguments as one object in which an optional argument sent as null is
// absent, as if the page had left it out. Nothing when the arguments are fine as sent.
std::optional<nlohmann::ordered_json> tidy_args(const CommandSpec& spec, const nlohmann::ordered_json& args) {
    // check_args has already accepted the arguments, so a non-object here can only be null or
    // absent, and the body gets an empty object.
    if (!args.is_object()) return nlohmann::ordered_json::object();  // absent: check_args let only null through
    std::optional<nlohmann::ordered_json> out;
    for (const auto& arg : spec.args) {
        if (!arg.optional) continue;
        const std::string key(arg.key);
        auto it = args.find(key);
        if (it == args.end() || !it->is_null()) continue;
        // The copy is made only at the first optional null, so a call with none returns nothing
        // and the caller keeps using the sent JSON; e.g. {"a":1,"b":null} with b optional becomes
        // {"a":1}.
        if (!out) out = args;
        out->erase(key);
    }
    return out;
}

Answer run_caught(const Registered& reg, const CallContext& ctx, std::string_view name,
                  const nlohmann::ordered_json& args) {
    try {
        // Any exception becomes a failure answer, so the caller's reply is still called exactly
        // once.
        return reg.handler(ctx, args);
    } catch (const std::exception& e) {
        return fail("internal: " + std::string(name) + " failed: " + e.what());
    } catch (...) {
        return fail("internal: " + std::string(name) + " failed");
    }
}

}  // namespace

void detail::add_handler(std::string_view name, RunMode mode, Handler handler) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    // Replaces any earlier body under this name; calls already holding the old shared_ptr finish
    // with it.
    r.handlers[std::string(name)] = std::make_shared<const Registered>(Registered{mode, std::move(handler)});
}

std::vector<std::string_view> not_built_commands() {
    std::vector<std::string_view> out;
    for (const auto& c : command_table())
        if (!find_handler(c.name)) out.push_back(c.name);
    return out;
}

void clear_handlers_for_tests() {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    r.handlers.clear();
}

void invoke(const CallContext& ctx, std::string_view name, const nlohmann::ordered_json& sent, Reply reply) {
    const CommandSpec* spec = find_command(name);
    // The name comes from the page, so it is passed through for_log and quoted at most 64 bytes
    // long.
    if (!spec) return reply(fail("unknown_command: there is no command " + text::for_log(name, quoted_name_bytes)));
    if (auto problem = check_args(*spec, sent)) return reply(fail(*problem));
    // Arguments are checked before the body is looked up, so a command without a body still
    // reports bad arguments first.
    auto reg = find_handler(spec->name);
    if (!reg) return reply(fail("not_available: " + std::string(spec->name) + " is not built yet"));
    std::optional<nlohmann::ordered_json> tidied = tidy_args(*spec, sent);
    const nlohmann::ordered_json& args = tidied ? *tidied : sent;
    if (reg->mode == RunMode::at_once) return reply(run_caught(*reg, ctx, spec->name, args));
    // Everything is captured by value (the body's shared_ptr, context, arguments and reply),
    // because the caller's references may be gone when the worker runs.
    workers::run_blocking([reg, ctx, name = spec->name, args, reply = std::move(reply)] {
        reply(run_caught(*reg, ctx, name, args));
    });
}

void invoke_message(const CallContext& ctx, std::string_view message, Reply reply) {
    CallMessage call = parse_call(message);
    if (!call.error.empty()) return reply(fail(call.error));
    // A bridge op bypasses the command table and goes to run_bridge_op instead.
    if (!call.op.empty()) return run_bridge_op(ctx, call.op, call.args, std::move(reply));
    invoke(ctx, call.cmd, call.args, std::move(reply));
}

std::string answer_json(const Answer& answer) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (answer.ok) out["ok"] = answer.value;
    else out["err"] = answer.error;
    // Invalid UTF-8 in strings is replaced rather than thrown, so an answer can always be
    // serialized.
    return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kelvo::bridge
