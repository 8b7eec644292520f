#include "insertion/commands.h"

#include "app/bridge/handlers.h"
#include "app/handle.h"
#include "insertion/app_context.h"
#include "insertion/field_context.h"
#include "insertion/paste.h"
#include "insertion/share.h"
#include "system/commands.h"

namespace kelvo::insertion {
namespace {

using bridge::Answer;
using bridge::CallContext;
using bridge::fail;
using bridge::ok;
using nlohmann::json;

constexpr const char* no_desktop = "not_available: the desktop facilities are not running";

std::string optional_string(const json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A failure of the work itself is answered under the command's own name, never as a crash.
template <class Work>
Answer guarded(const char* what, Work&& work) {
    try {
        return work();
    } catch (const std::exception& e) {
        return fail(std::string(what) + ": " + e.what());
    } catch (...) {
        return fail(std::string(what) + ": unknown failure");
    }
}

Answer get_active_app_context(const CallContext&, const json&) {
    return guarded("Task join error", [] {
        auto* apps = app::handle().desktop.apps;
        if (!apps) return fail(no_desktop);
        auto answer = active_app_context(*apps);
        return answer.context ? ok(to_json(*answer.context)) : fail(answer.error);
    });
}

Answer focused_text_field(const CallContext&, const json& args) {
    const auto desktop = app::handle().desktop;
    try {
        if (!desktop.apps || !desktop.accessibility) return ok(to_json(FieldContext{}));
        return ok(to_json(read_field_context(*desktop.apps, *desktop.accessibility, args["bundleId"].get<std::string>())));
    } catch (...) {
        return ok(to_json(FieldContext{}));  // this command never fails
    }
}

Answer inject_text_into_active_app(const CallContext&, const json& args) {
    return guarded("Inject task error", [&] {
        const auto h = app::handle();
        const auto& d = h.desktop;
        if (!d.apps || !d.clipboard || !d.keys || !d.permissions || !h.clock) return fail(no_desktop);
        auto answer = paste_text(d, *h.clock, args["text"].get<std::string>(), optional_string(args, "targetApp"),
                                 optional_string(args, "targetBundleId"));
        return answer.error.empty() ? ok(answer.sent) : fail(answer.error);
    });
}

Answer copy_to_clipboard(const CallContext&, const json& args) {
    return guarded("Clipboard task error", [&] {
        auto* clipboard = app::handle().desktop.clipboard;
        if (!clipboard) return fail(no_desktop);
        auto result = clipboard->copy(args["text"].get<std::string>());
        return result.error.empty() ? ok(result.succeeded) : fail(result.error);
    });
}

Answer share(const CallContext& ctx, const json& args) {
    return guarded("share failed", [&] {
        const auto h = app::handle();
        if (!h.shell || !h.desktop.share) return fail("share failed: no share picker on this desktop");
        const platform::ShareRect rect{args["x"].get<double>(), args["y"].get<double>(), args["width"].get<double>(),
                                       args["height"].get<double>()};
        auto error = share_text(*h.shell, *h.desktop.share, ctx.window, args["text"].get<std::string>(), rect);
        return error ? fail(*error) : ok();
    });
}

}  // namespace

void install_desktop_commands() {
    using bridge::RunMode;
    bridge::register_handler("get_active_app_context", RunMode::blocking, get_active_app_context);
    bridge::register_handler("focused_text_field", RunMode::blocking, focused_text_field);
    bridge::register_handler("inject_text_into_active_app", RunMode::blocking, inject_text_into_active_app);
    bridge::register_handler("copy_to_clipboard", RunMode::blocking, copy_to_clipboard);
    bridge::register_handler("share_text", RunMode::blocking, share);
    system::install_commands();
}

}  // namespace kelvo::insertion
