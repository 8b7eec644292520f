#pragma once
// The control endpoint of a `--sim` run: end-to-end tests drive the stand-in
// facilities through it (POST /sim on the browser transport, same token).
#include <nlohmann/json.hpp>

#include "app/bridge/dispatcher.h"
#include "app/bridge/event_hub.h"
#include "platform/headless_shell.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_process_runner.h"

namespace kelvo::sim_control {

struct Facilities {
    platform::HeadlessShell* shell = nullptr;
    platform::SimClock* clock = nullptr;
    platform::SimProcessRunner* processes = nullptr;
    bridge::EventHub* hub = nullptr;
    platform::SimDesktop* desktop = nullptr;
};

// Answers one request {"op": NAME, ...}.
bridge::Answer handle(const Facilities& sim, const nlohmann::ordered_json& request);

}  // namespace kelvo::sim_control
