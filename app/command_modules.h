#pragma once

namespace kelvo::app {

// Registers the body of every command built into this program: each module's
// install_commands, listed in one place.
void install_all_commands();

}  // namespace kelvo::app
