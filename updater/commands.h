#pragma once

namespace kelvo::updater {

// Registers update_state, update_check and update_restart.
void install_commands();

// The setup step: tidies what an earlier installation left and starts the schedule.
void start();

}  // namespace kelvo::updater
