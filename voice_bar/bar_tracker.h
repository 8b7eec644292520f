#pragma once
// The bar tracker: every 40 ms it ends a drag once the button is up (and writes the position
// file), lets clicks through except over the bar's clickable parts, refreshes the remembered
// external application every 12th tick, and moves the idle bar to the pointer's monitor
// every 25th tick until the user drags it somewhere. While there is no bar out, no drag and no
// pointer over the bar, the ticks in between have nothing to do: it sleeps through them to the
// next refresh, and whatever brings the bar out or starts a drag wakes it.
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

// How long the thread sleeps after a tick: one period while the bar needs following, else
// until the next refresh (the ticks slept through are counted as done).
std::chrono::milliseconds tracker_next_sleep();

// A tick now rather than at the end of an idle sleep: the bar came out or a drag began.
void wake_bar_tracker();

// Starts the tracker thread on the handle's clock.
void start_bar_tracker();

// Tests only: back to tick 0, the pointer outside.
void reset_tracker_for_tests();

}  // namespace kelvo::voice_bar
