#pragma once
// The system status measured on the spot: may dictation listen to keys, may it paste,
// and does another application hold secure keyboard entry.
#include "app/shared_state.h"
#include "platform/permissions.h"

namespace kelvo::system {

SystemStatus measure_system_status(platform::Permissions& permissions);

}  // namespace kelvo::system
