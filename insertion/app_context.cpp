/*
 * Builds the paste-target context from the front application. While this application itself is in
 * front and its main window is not focused, it answers with the external application remembered
 * earlier in the shared remembered_app slot.
 */
#include "insertion/app_context.h"

#include "insertion/identity.h"
#include "insertion/target_windows.h"

namespace kelvo::insertion {

nlohmann::ordered_json to_json(const AppContext& context) {
    return {{"app_name", context.app_name}, {"bundle_id", context.bundle_id}, {"before_text", context.before_text}};
}

AppContext context_of(const platform::FrontApp& app) {
    // Empty fields get placeholders, and before_text is always empty here.
    return {app.name.empty() ? "Unknown" : app.name, app.bundle_id.empty() ? "unknown.bundle" : app.bundle_id, ""};
}

AppContextAnswer active_app_context(platform::FrontApps& apps) {
    auto front = apps.front_app();
    // With no front application there is no context, and the platform's error is passed on.
    if (!front.app) return {std::nullopt, front.error};
    AppContext context = context_of(*front.app);
    // Falls through to this application's own context when its main window is focused or nothing
    // was remembered.
    if (is_this_application(context.app_name, context.bundle_id) && !apps.main_window_focused()) {
        if (auto remembered = shared().remembered_app.read()) return {*remembered, {}};
    }
    // The page takes this as its paste target: the window in front is the one to come back to.
    if (!is_this_application(context.app_name, context.bundle_id)) remember_window(*front.app);
    return {context, {}};
}

void remember_front_app(platform::FrontApps& apps) {
    auto front = apps.front_app();
    if (!front.app) return;
    AppContext context = context_of(*front.app);
    // Skipping "Unknown" means an application with no readable name never replaces the one already
    // remembered.
    if (is_this_application(context.app_name, context.bundle_id) || context.app_name == "Unknown") return;
    shared().remembered_app.update([&](std::optional<AppContext>& slot) { slot = context; });
    remember_window(*front.app);
}

}  // namespace kelvo::insertion
