#pragma once
// The application in front, as the page's paste target, and the remembered
// external application that stands in for it while this application is in front.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/shared_state.h"
#include "platform/front_apps.h"

namespace kelvo::insertion {

// {"app_name", "bundle_id", "before_text"}, in this order.
nlohmann::ordered_json to_json(const AppContext& context);

// The front application as a context: "Unknown" / "unknown.bundle" for what could not be read.
AppContext context_of(const platform::FrontApp& app);

struct AppContextAnswer {
    std::optional<AppContext> context;
    std::string error;  // when `context` is empty
};

// The answer of `get_active_app_context`.
AppContextAnswer active_app_context(platform::FrontApps& apps);

// Stores the front application as the remembered external one, unless it is this application
// or could not be named. Called by the Voice Bar loop.
void remember_front_app(platform::FrontApps& apps);

}  // namespace kelvo::insertion
