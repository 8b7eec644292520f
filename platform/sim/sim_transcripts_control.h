#pragma once
// The /sim control's "transcriber" op: what the dictation's stop and live partials answer in
// place of the speech engine, after their own path has run.
//   {"op": "transcriber", "text": the answer of every stop, "queue": [answers, one per stop,
//    before "text"], "error": an error text every stop answers instead, "partial": the answer of
//    every live partial, "clear": true (forget everything first: the engine answers again)}
// Every member is optional; null removes that answer. A bad request changes nothing. The answer
// holds the script afterwards and how many stops and partials it has answered.
#include <nlohmann/json.hpp>

#include "platform/sim/sim_reply.h"
#include "platform/sim/sim_transcripts.h"

namespace kelvo::platform {

SimReply script_sim_transcripts(SimTranscripts* transcripts, const nlohmann::json& request);

}  // namespace kelvo::platform
