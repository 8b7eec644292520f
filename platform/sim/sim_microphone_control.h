#pragma once
// The /sim control's "microphone" op: what the sim microphone is and plays.
//   {"op": "microphone", "file": WAV path | "samples": [numbers], "rate": Hz, "channels": n,
//    "format": "f32" | "s16" | any other name (unsupported), "device": false (no microphone),
//    "fail_build": text, "fail_start": text ("" clears), "error": text (raised on the running
//    stream now), "deliver": frames (played now, on this thread)}
// Every member is optional; the answer describes the microphone afterwards.
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/sim_audio_input.h"
#include "platform/sim/sim_reply.h"
#include "platform/sound_samples.h"

namespace kelvo::platform {

// Reads a sound file, or says why it cannot in `error`.
using SimSoundReader = std::function<std::optional<SoundSamples>(const std::string& path, std::string& error)>;

// Plays `sound` from the next stream on, in its own channels and rate.
void play_sim_sound(SimAudioInput& mic, SoundSamples sound);

// Without a reader, a "file" is refused.
SimReply script_sim_microphone(SimAudioInput* mic, const nlohmann::json& request, const SimSoundReader& read_file = {});

}  // namespace kelvo::platform
