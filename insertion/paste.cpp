/*
 * Pastes text into another application in this order: copy it to the clipboard, check the
 * accessibility and event-posting permissions, bring the requested target to the front, then post
 * the paste keystroke as a key-down and key-up pair. bring_back activates the target with the
 * window remembered for it, then polls the front application until the target shows up or the
 * polls run out. Every wait goes through the injected clock, with durations from PasteParameters.
 * The answer carries an error text only for clipboard and permission failures. Every other outcome
 * reports just whether the keystroke was posted.
 */
#include "insertion/paste.h"

#include <optional>

#include "app/log.h"
#include "insertion/identity.h"
#include "platform/text/log_text.h"
#include "platform/text/utf16.h"
#include "insertion/target_windows.h"
#include "system/system_status.h"

using kelvo::text::count_scalars;
using kelvo::text::for_log;

namespace kelvo::insertion {
namespace {

using platform::FrontApp;
using std::chrono::milliseconds;

// Values pass through for_log and are wrapped in double quotes, so an empty target logs as "".
std::string quoted_for_log(std::string_view s) { return "\"" + for_log(s) + "\""; }

std::string describe(const std::optional<FrontApp>& app) {
    return app ? quoted_for_log(app->name) + "/" + quoted_for_log(app->bundle_id) : "none";
}

// Only the application part of the front answer is kept; an empty optional means no front
// application was reported.
std::optional<FrontApp> query_front(platform::FrontApps& apps) { return apps.front_app().app; }

std::string status_line(const SystemStatus& s) {
    // Input monitoring is reported under fn= and accessibility under paste=. The application
    // holding secure input is named when there is one.
    return std::string(" fn=") + (s.input_monitoring ? "allowed" : "NOT ALLOWED") +
           " paste=" + (s.accessibility ? "allowed" : "NOT ALLOWED") +
           " secure-input=" + (s.secure_input_app ? "ON (" + for_log(*s.secure_input_app) + ")" : "off");
}

// Brings the cleaned target forward when something else is in front; returns the front as last seen.
std::optional<FrontApp> bring_back(platform::FrontApps& apps, platform::Clock& clock, const PasteParameters& p,
                                   const std::string& app, const std::string& bundle, std::optional<FrontApp> front) {
    // The window the user was in, not just the application.
    const platform::WindowId window = remembered_window(app, bundle);
    // A non-empty bundle that is not in front is activated by identifier, with the remembered
    // window.
    if (!bundle.empty() && (!front || front->bundle_id != bundle)) {
        apps.activate_by_bundle_id(bundle, window);
    } else if (!app.empty() && (!front || front->name != app)) {
        apps.activate_by_name(app, window);
    } else {
        // This is reached when every non-empty target value already matches the front, including
        // when both are empty, so no polling happens.
        return front;
    }
    const auto matches = [&](const std::optional<FrontApp>& f) {
        return f && (!bundle.empty() ? f->bundle_id == bundle : f->name == app);
    };
    // With the defaults this waits up to 10 × 40 ms = 400 ms and stops at the first match. If the
    // target never comes forward, the last front seen is returned.
    for (int i = 0; i < p.reactivation_polls; ++i) {
        clock.sleep_for(milliseconds(p.reactivation_poll_ms));
        front = query_front(apps);
        if (matches(front)) break;
    }
    log::line("[paste] re-activated target, front now=" + describe(front));
    return front;
}

}  // namespace

// With these defaults a paste waits 35 ms, then up to 400 ms of polling, then 2 × 8 ms: at most
// 451 ms.
PasteParameters default_paste_parameters() {
    PasteParameters p;
    p.clipboard_settle_ms = 35;
    p.reactivation_poll_ms = 40;
    p.reactivation_polls = 10;
    p.key_hold_ms = 8;
    return p;
}

PasteAnswer paste_text(const platform::Desktop& desktop, platform::Clock& clock, const std::string& text,
                       std::string_view target_app, std::string_view target_bundle_id, const PasteParameters& p) {
    // The clipboard comes first, so the text is never lost whatever happens next.
    const auto copied = desktop.clipboard->copy(text);
    if (!copied.error.empty()) return {false, copied.error};

    // Both permission checks come before any wait, so a refused paste returns at once with the
    // text already on the clipboard.
    const bool trusted = desktop.permissions->accessibility_trusted(false);
    const bool may_post = desktop.permissions->post_event_allowed();
    if (!trusted || !may_post) {
        log::line(std::string("[paste] blocked: accessibility=") + (trusted ? "true" : "false") +
                  " post_event=" + (may_post ? "true" : "false"));
        // The error is the fixed accessibility_denied text even when only event posting is
        // refused; the log line above tells which check failed.
        return {false, std::string(accessibility_denied)};
    }

    clock.sleep_for(milliseconds(p.clipboard_settle_ms));
    // Quotes and backslashes are removed here, and names that stand for no target are cleared. So
    // a target of "unknown" leads to no activation.
    const std::string app = clean_target(target_app);
    const std::string bundle = clean_target(target_bundle_id);
    auto front = query_front(*desktop.apps);

    log::line("[paste " + log::time_of_day(clock.wall_now()) + "] target=" + quoted_for_log(app) + "/" + quoted_for_log(bundle) +
              " front=" + describe(front) + status_line(system::measure_system_status(*desktop.permissions)));

    // front now holds the application last seen after activation, and the keystroke is aimed at
    // it.
    front = bring_back(*desktop.apps, clock, p, app, bundle, std::move(front));
    // The check uses the front after activation. So if the target never came back and this
    // application stayed in front, the paste is skipped with the text still on the clipboard.
    if (front && is_this_application(front->name, front->bundle_id)) {
        log::line("[paste] skipped: Kelvo Flow is in front");
        // Not sent, with no error, so the command answers ok(false).
        return {false, {}};
    }

    const std::string chars = std::to_string(count_scalars(text));
    // No key-up without its key-down; a key-down without its key-up is no keystroke either.
    bool posted = desktop.keys->post_paste_key(true, front);
    if (posted) {
        // The hold between key-down and key-up and the wait after key-up are both key_hold_ms, 8
        // ms by default.
        clock.sleep_for(milliseconds(p.key_hold_ms));
        posted = desktop.keys->post_paste_key(false, front);
        clock.sleep_for(milliseconds(p.key_hold_ms));
    }
    // A failed key-down skips the key-up. Either failure answers not sent with no error.
    if (!posted) {
        log::line("[paste] couldn't post ⌘V (" + chars + " chars): the text stays on the clipboard");
        return {false, {}};
    }
    log::line("[paste] sent ⌘V (" + chars + " chars)");
    return {true, {}};
}

}  // namespace kelvo::insertion
