#pragma once

namespace kelvo::app {

// Registers the bodies of the application's own commands (the page's log line).
void install_commands();

}  // namespace kelvo::app
