#include "app/bridge/dispatcher.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "app/bridge/command_table.h"
#include "app/bridge/handlers.h"
#include "app/bridge/json_depth.h"
#include "app/bridge/worker_pool.h"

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
    static auto* r = new Registry();
    return *r;
}

std::shared_ptr<const Registered> find_handler(std::string_view name) {
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.handlers.find(std::string(name));
    return it == r.handlers.end() ? nullptr : it->second;
}

// A name from outside, made safe to quote in an error text.
std::string quoted_name(std::string_view name) {
    constexpr size_t limit = 64;
    std::string out;
    for (char c : name.substr(0, limit)) out.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
    if (name.size() > limit) out += "...";
    return out;
}

Answer run_caught(const Registered& reg, const CallContext& ctx, std::string_view name, const nlohmann::json& args) {
    try {
        return reg.handler(ctx, args);
    } catch (const std::exception& e) {
        return fail("internal: " + std::string(name) + " failed: " + e.what());
    } catch (...) {
        return fail("internal: " + std::string(name) + " failed");
    }
}

}  // namespace

void register_handler(std::string_view name, RunMode mode, Handler handler) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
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

void invoke(const CallContext& ctx, std::string_view name, const nlohmann::json& args, Reply reply) {
    const CommandSpec* spec = find_command(name);
    if (!spec) return reply(fail("unknown_command: there is no command " + quoted_name(name)));
    if (auto problem = check_args(*spec, args)) return reply(fail(*problem));
    auto reg = find_handler(spec->name);
    if (!reg) return reply(fail("not_available: " + std::string(spec->name) + " is not built yet"));
    if (reg->mode == RunMode::at_once) return reply(run_caught(*reg, ctx, spec->name, args));
    workers::run_blocking([reg, ctx, name = spec->name, args, reply = std::move(reply)] {
        reply(run_caught(*reg, ctx, name, args));
    });
}

void invoke_message(const CallContext& ctx, std::string_view message, Reply reply) {
    constexpr int max_nesting = 256;
    if (!json_depth_within(message, max_nesting))
        return reply(fail("bad_request: the call nests deeper than " + std::to_string(max_nesting) + " levels"));
    auto call = nlohmann::json::parse(message, nullptr, /*allow_exceptions=*/false);
    if (call.is_discarded()) return reply(fail("bad_request: the call is not valid JSON"));
    if (!call.is_object()) return reply(fail("bad_request: the call must be a JSON object"));
    auto cmd = call.find("cmd");
    if (cmd == call.end() || !cmd->is_string()) return reply(fail("bad_request: the call has no command name"));
    auto args = call.find("args");
    invoke(ctx, cmd->get_ref<const std::string&>(), args == call.end() ? nlohmann::json(nullptr) : *args,
           std::move(reply));
}

std::string answer_json(const Answer& answer) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (answer.ok) out["ok"] = answer.value;
    else out["err"] = answer.error;
    return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kelvo::bridge
