#pragma once
// One check: ask the feed, download a newer version, have it verified and installed, and
// report every phase through the update state and "update-state".
#include "platform/clock.h"
#include "platform/updater.h"
#include "updater/update_state.h"

namespace kelvo::updater {

// Returns at once with the state when a check is running or an update waits for the
// restart; otherwise runs the whole sequence and returns the state it ended in.
UpdateState run_check(platform::Updater& updater, platform::Clock& clock, const platform::UpdaterSettings& settings);

// The same over the application handle's updater and clock, with the environment's settings.
UpdateState run_check_now();

}  // namespace kelvo::updater
