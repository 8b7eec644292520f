#pragma once
// The control endpoint of a `--sim` run: end-to-end tests drive the stand-in
// facilities through it (POST /sim on the browser transport, same token). Also what the
// application gives the sim backend when it builds it.
#include <nlohmann/json.hpp>

#include "app/bridge/dispatcher.h"
#include "app/bridge/event_hub.h"
#include "platform/backend.h"
#include "platform/headless_shell.h"
#include "platform/sim/sim_microphone_control.h"

namespace kelvo::sim_control {

struct Facilities {
    platform::HeadlessShell* shell = nullptr;
    bridge::EventHub* hub = nullptr;
    platform::SimParts parts;  // the sim backend's scriptable parts
};

// Answers one request {"op": NAME, ...}.
bridge::Answer handle(const Facilities& sim, const nlohmann::ordered_json& request);

// Reads the WAV files the sim microphone plays.
platform::SimSoundReader wav_reader();

// The sim backend of this run: its microphone plays the WAV file named by KELVO_SIM_MICROPHONE
// (nothing when unset; a file that cannot be read is logged and nothing plays).
platform::SimBackendParams backend_params();

}  // namespace kelvo::sim_control
