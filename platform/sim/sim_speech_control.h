#pragma once
// The /sim control's "speech" op: what the sim recogniser answers, and what it has seen.
//   {"op": "speech", "status": 0-3 (authorisation), "user_locale": text,
//    "on_device": [locales recognised on the device], "task_starts": bool,
//    "partials": [texts, one more reported with each append], "final": text, or null for a
//    final result that never comes, "final_delay_ms": n (a late answer), "fail": bool (an error
//    instead of the final result)}
// Every member is optional and a bad request changes nothing. The answer holds the script
// afterwards and what the recogniser has seen so far.
#include <nlohmann/json.hpp>

#include "platform/sim/sim_reply.h"
#include "platform/sim/sim_speech.h"

namespace kelvo::platform {

SimReply script_sim_speech(SimSpeech* speech, const nlohmann::json& request);

}  // namespace kelvo::platform
