#pragma once

namespace kelvo::insertion {

// Registers the bodies of the desktop commands: application and field context, paste,
// clipboard and share.
void install_commands();

}  // namespace kelvo::insertion
