#pragma once

namespace kelvo::insertion {

// Registers the bodies of the desktop commands: application and field context, paste,
// clipboard and share here, and those of the system integration (system/commands.h).
void install_desktop_commands();

}  // namespace kelvo::insertion
