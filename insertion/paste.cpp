#include "insertion/paste.h"

#include <optional>

#include "app/log.h"
#include "insertion/identity.h"
#include "platform/text/log_text.h"
#include "platform/text/utf16.h"
#include "system/system_status.h"

using kelvo::text::count_scalars;
using kelvo::text::for_log;

namespace kelvo::insertion {
namespace {

using namespace std::chrono_literals;
using platform::FrontApp;

// Lets the clipboard owner settle before the target reads it.
constexpr auto clipboard_settle = 35ms;
constexpr auto activation_poll = 40ms;
constexpr int activation_polls = 10;
constexpr auto key_hold = 8ms;

std::string quoted(std::string_view s) { return "\"" + for_log(s) + "\""; }

std::string describe(const std::optional<FrontApp>& app) {
    return app ? quoted(app->name) + "/" + quoted(app->bundle_id) : "none";
}

std::optional<FrontApp> query_front(platform::FrontApps& apps) { return apps.front_app().app; }

std::string status_line(const SystemStatus& s) {
    return std::string(" fn=") + (s.input_monitoring ? "allowed" : "NOT ALLOWED") +
           " paste=" + (s.accessibility ? "allowed" : "NOT ALLOWED") +
           " secure-input=" + (s.secure_input_app ? "ON (" + for_log(*s.secure_input_app) + ")" : "off");
}

// Brings the cleaned target forward when something else is in front; returns the front as last seen.
std::optional<FrontApp> bring_back(platform::FrontApps& apps, platform::Clock& clock, const std::string& app,
                                   const std::string& bundle, std::optional<FrontApp> front) {
    if (!bundle.empty() && (!front || front->bundle_id != bundle)) {
        apps.activate_by_bundle_id(bundle);
    } else if (!app.empty() && (!front || front->name != app)) {
        apps.activate_by_name(app);
    } else {
        return front;
    }
    const auto matches = [&](const std::optional<FrontApp>& f) {
        return f && (!bundle.empty() ? f->bundle_id == bundle : f->name == app);
    };
    for (int i = 0; i < activation_polls; ++i) {
        clock.sleep_for(activation_poll);
        front = query_front(apps);
        if (matches(front)) break;
    }
    log::line("[paste] re-activated target, front now=" + describe(front));
    return front;
}

}  // namespace

PasteAnswer paste_text(const platform::Desktop& desktop, platform::Clock& clock, const std::string& text,
                       std::string_view target_app, std::string_view target_bundle_id) {
    // The clipboard comes first, so the text is never lost whatever happens next.
    const auto copied = desktop.clipboard->copy(text);
    if (!copied.error.empty()) return {false, copied.error};

    const bool trusted = desktop.permissions->accessibility_trusted(false);
    const bool may_post = desktop.permissions->post_event_allowed();
    if (!trusted || !may_post) {
        log::line(std::string("[paste] blocked: accessibility=") + (trusted ? "true" : "false") +
                  " post_event=" + (may_post ? "true" : "false"));
        return {false, std::string(accessibility_denied)};
    }

    clock.sleep_for(clipboard_settle);
    const std::string app = clean_target(target_app);
    const std::string bundle = clean_target(target_bundle_id);
    auto front = query_front(*desktop.apps);

    log::line("[paste " + log::time_of_day(clock.wall_now()) + "] target=" + quoted(app) + "/" + quoted(bundle) +
              " front=" + describe(front) + status_line(system::measure_system_status(*desktop.permissions)));

    front = bring_back(*desktop.apps, clock, app, bundle, std::move(front));
    if (front && is_this_application(front->name, front->bundle_id)) {
        log::line("[paste] skipped: Kelvo Flow is in front");
        return {false, {}};
    }

    desktop.keys->post_paste_key(true, front);
    clock.sleep_for(key_hold);
    desktop.keys->post_paste_key(false, front);
    clock.sleep_for(key_hold);
    log::line("[paste] sent ⌘V (" + std::to_string(count_scalars(text)) + " chars)");
    return {true, {}};
}

}  // namespace kelvo::insertion
