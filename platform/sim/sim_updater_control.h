#pragma once
// The /sim control's "updater" op: what the sim updater answers, and what it has been asked.
//   {"op": "updater", "offer": version text, or null for "nothing newer",
//    "check_failure": {"network": bool, "message": text} (instead of an answer),
//    "chunks": [piece sizes], "total_bytes": n or null (size not announced),
//    "download_failure": text, "install_failure": text}
// Every member is optional and a bad request changes nothing. The answer counts the checks,
// installations and restarts so far.
#include <nlohmann/json.hpp>

#include "platform/sim/sim_reply.h"
#include "platform/sim/sim_updater.h"

namespace kelvo::platform {

SimReply script_sim_updater(SimUpdater* updater, const nlohmann::json& request);

}  // namespace kelvo::platform
