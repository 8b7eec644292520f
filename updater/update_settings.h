#pragma once
// What the updater is built with: the feed, the public key, the target, the time-outs and the
// schedule, and the feed override of a run (KELVO_UPDATE_FEED).
#include <chrono>
#include <string>

#include "platform/updater.h"

namespace kelvo::updater {

struct UpdaterParameters {
    std::chrono::milliseconds first_check_delay_ms{20'000};
    std::chrono::milliseconds check_period_ms{21'600'000};  // 6 hours
    std::chrono::milliseconds request_timeout_ms{60'000};
    double progress_step = 0.02;  // least growth of the download fraction between two progress events
};
UpdaterParameters updater_parameters();

// The manifest's key for this build's system and processor.
inline constexpr const char* update_target = "linux-x86_64";

// The settings of one check. `feed_env` is KELVO_UPDATE_FEED: when it has the form of a URL
// it replaces the feed (logged without the URL); other text is ignored. `key_env` is
// KELVO_UPDATE_PUBLIC_KEY, which replaces the build's key when set (tests sign with their own).
platform::UpdaterSettings updater_settings(const char* feed_env, const char* key_env);

// The same, read from this process's environment.
platform::UpdaterSettings updater_settings_from_environment();

}  // namespace kelvo::updater
