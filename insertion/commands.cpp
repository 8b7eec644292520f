/*
 * Binds five desktop commands to the bridge as blocking handlers. Each reads its arguments from a
 * JSON object and calls an insertion helper for application context, field context, paste,
 * clipboard copy or share. Each handler reads the app handle when called and checks that the
 * desktop services it needs are present before using them. Every handler except focused_text_field
 * runs inside guarded, which turns a thrown exception into a failure prefixed with the command's
 * label. focused_text_field instead turns every problem into an empty field record answered with
 * ok.
 */
#include "insertion/commands.h"

#include "app/bridge/args.h"
#include "app/bridge/handlers.h"
#include "app/handle.h"
#include "insertion/app_context.h"
#include "insertion/field_context.h"
#include "insertion/paste.h"
#include "insertion/share.h"

namespace kelvo::insertion {
namespace {

using bridge::Answer;
using bridge::CallContext;
using bridge::fail;
using bridge::ok;
using nlohmann::ordered_json;

// This is the failure answer for get_active_app_context, inject_text_into_active_app and
// copy_to_clipboard when a service they need is null.
constexpr const char* no_desktop = "not_available: the desktop facilities are not running";

// A failure of the work itself is answered under the command's own name, never as a crash.
template <class Work>
Answer guarded(const char* what, Work&& work) {
    try {
        return work();
    } catch (const std::exception& e) {
        // The exception's message follows the label. For example, the label "Clipboard task error"
        // and the message "x" give "Clipboard task error: x".
        return fail(std::string(what) + ": " + e.what());
    } catch (...) {
        // Anything thrown that is not a std::exception carries no message, so a fixed text follows
        // the label instead.
        return fail(std::string(what) + ": unknown failure");
    }
}

Answer get_active_app_context(const CallContext&, const ordered_json&) {
    return guarded("Task join error", [] {
        // A null apps service means there is no desktop, and it must be checked before it is
        // dereferenced below.
        auto* apps = app::handle().desktop.apps;
        if (!apps) return fail(no_desktop);
        auto answer = active_app_context(*apps);
        // An answer without a context carries its error text, which becomes the failure.
        return answer.context ? ok(to_json(*answer.context)) : fail(answer.error);
    });
}

Answer focused_text_field(const CallContext&, const ordered_json& args) {
    // This is a copy of the desktop's service pointers, taken once and used for both the checks
    // and the call.
    const auto desktop = app::handle().desktop;
    try {
        auto bundle_id = bridge::required_string(args, "bundleId");
        // A missing service, or a bundleId that required_string rejects, gives the empty record
        // with ok, not a failure.
        if (!desktop.apps || !desktop.accessibility || !bundle_id.ok()) return ok(to_json(FieldContext{}));
        return ok(to_json(read_field_context(*desktop.apps, *desktop.accessibility, bundle_id.value)));
    } catch (...) {
        return ok(to_json(FieldContext{}));  // this command never fails
    }
}

Answer inject_text_into_active_app(const CallContext&, const ordered_json& args) {
    return guarded("Inject task error", [&] {
        const auto h = app::handle();
        const auto& d = h.desktop;
        // Every service paste_text dereferences, and the clock used for its waits, must be
        // present. A null one fails before any argument is read.
        if (!d.apps || !d.clipboard || !d.keys || !d.permissions || !h.clock) return fail(no_desktop);
        auto text = bridge::required_string(args, "text");
        auto target_app = bridge::optional_string(args, "targetApp");
        auto target_bundle = bridge::optional_string(args, "targetBundleId");
        // Any argument error stops the command before the clipboard is touched.
        if (auto error = bridge::first_error(text, target_app, target_bundle)) return fail(*error);
        // An absent target becomes an empty string, which clean_target keeps empty and bring_back
        // treats as no target to activate.
        auto answer = paste_text(d, *h.clock, text.value, target_app.value.value_or(""),
                                 target_bundle.value.value_or(""));
        // Success answers with whether the keystroke went out. Not sent with no error is still
        // ok(false), as when this application was in front.
        return answer.error.empty() ? ok(answer.sent) : fail(answer.error);
    });
}

Answer copy_to_clipboard(const CallContext&, const ordered_json& args) {
    return guarded("Clipboard task error", [&] {
        auto* clipboard = app::handle().desktop.clipboard;
        if (!clipboard) return fail(no_desktop);
        auto text = bridge::required_string(args, "text");
        // Only one argument is read, so its error is returned directly rather than through
        // first_error.
        if (!text.ok()) return fail(text.error);
        auto result = clipboard->copy(text.value);
        // With an empty error the answer is the copy's success flag, so a copy reporting neither
        // an error nor success answers ok(false).
        return result.error.empty() ? ok(result.succeeded) : fail(result.error);
    });
}

Answer share(const CallContext& ctx, const ordered_json& args) {
    return guarded("share failed", [&] {
        const auto h = app::handle();
        // The command needs the shell, to reach the main thread, and the share picker. It fails
        // with its own text rather than no_desktop.
        if (!h.shell || !h.desktop.share) return fail("share failed: no share picker on this desktop");
        auto text = bridge::required_string(args, "text");
        auto x = bridge::required_number(args, "x");
        auto y = bridge::required_number(args, "y");
        auto width = bridge::required_number(args, "width");
        auto height = bridge::required_number(args, "height");
        if (auto error = bridge::first_error(text, x, y, width, height)) return fail(*error);
        // The four numbers form the rectangle the picker is shown from. They are used as given,
        // without range checks.
        const platform::ShareRect rect{x.value, y.value, width.value, height.value};
        auto error = share_text(*h.shell, *h.desktop.share, ctx.window, text.value, rect);
        // share_text gives no value on success and the error text otherwise.
        return error ? fail(*error) : ok();
    });
}

}  // namespace

void install_commands() {
    using bridge::RunMode;
    bridge::register_handler("get_active_app_context", RunMode::blocking, get_active_app_context);
    bridge::register_handler("focused_text_field", RunMode::blocking, focused_text_field);
    bridge::register_handler("inject_text_into_active_app", RunMode::blocking, inject_text_into_active_app);
    bridge::register_handler("copy_to_clipboard", RunMode::blocking, copy_to_clipboard);
    // This handler is registered under "share_text", not under the function's own name.
    bridge::register_handler("share_text", RunMode::blocking, share);
}

}  // namespace kelvo::insertion
