/*
 * Builds the settings of one check from the build's feed, key, version and target. The environment
 * can replace the feed when its value looks like a URL, and the key when its value is not empty.
 */
#include "updater/update_settings.h"

#include <cstdlib>

#include "app/config.h"
#include "app/log.h"
#include "platform/update/manifest.h"
#include "updater/build_settings.h"

namespace kelvo::updater {

// Default-constructed, so the struct's initial values are the parameters in use.
UpdaterParameters updater_parameters() { return {}; }

platform::UpdaterSettings updater_settings(const char* feed_env, const char* key_env) {
    platform::UpdaterSettings s;
    s.feed_url = KELVO_BUILD_UPDATE_FEED_URL;
    s.public_key = KELVO_BUILD_UPDATE_PUBLIC_KEY;
    s.current_version = std::string(config::version);
    s.target = update_target;
    s.request_timeout = updater_parameters().request_timeout_ms;
    // Only the fact of the override is logged, not the URL.
    if (feed_env && update::looks_like_url(feed_env)) {
        log::line("[update] using the feed KELVO_UPDATE_FEED points to\n");
        s.feed_url = feed_env;
    }
    // An empty variable keeps the build's key.
    if (key_env && *key_env) s.public_key = key_env;
    return s;
}

platform::UpdaterSettings updater_settings_from_environment() {
    return updater_settings(std::getenv("KELVO_UPDATE_FEED"), std::getenv("KELVO_UPDATE_PUBLIC_KEY"));
}

}  // namespace kelvo::updater
