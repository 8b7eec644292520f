#pragma once

namespace kelvo::cloud {

// Registers the bodies of the cloud service and account commands.
void install_commands();

}  // namespace kelvo::cloud
