#pragma once
// The /sim control's "microphone" op: what the sim microphone is and plays.
//   {"op": "microphone", "file": WAV path | "samples": [numbers], "rate": Hz, "channels": n,
//    "format": "f32" | "s16" | any other name (unsupported), "device": false (no microphone),
//    "fail_build": text, "fail_start": text ("" clears), "error": text (raised on the running
//    stream now), "deliver": frames (played now, on this thread)}
// Every member is optional; the answer describes the microphone afterwards.
#include <nlohmann/json.hpp>

#include "app/bridge/dispatcher.h"
#include "platform/sim/sim_audio_input.h"

namespace kelvo::dictation {

bridge::Answer script_sim_microphone(platform::SimAudioInput* mic, const nlohmann::json& request);

}  // namespace kelvo::dictation
