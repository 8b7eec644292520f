#pragma once
// The bar tracker: every 40 ms it ends a drag once the button is up (and writes the position
// file), lets clicks through except over the bar's clickable parts, refreshes the remembered
// external application every 12th tick, and moves the idle bar to the pointer's monitor
// every 25th tick until the user drags it somewhere.
#include <chrono>
#include <cstdint>
#include <vector>

#include "app/shared_state.h"

namespace kelvo::voice_bar {

struct TrackerParams {
    std::chrono::milliseconds period{40};
    std::uint64_t refresh_every = 12;    // ticks between refreshes of the remembered application
    std::uint64_t placement_every = 25;  // ticks between idle placements
    double placement_tolerance = 0.5;    // points the idle bar may be off before it moves
};

TrackerParams tracker_parameters();

// One tick of the process's tracker (the thread calls it; tests call it with a sim clock).
void tracker_tick();

// Starts the tracker thread on the handle's clock.
void start_bar_tracker();

// Tests only: back to tick 0, the pointer outside.
void reset_tracker_for_tests();

}  // namespace kelvo::voice_bar
