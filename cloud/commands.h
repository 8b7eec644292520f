#pragma once

namespace kelvo {

// Registers the bodies of the cloud service and account commands.
void install_cloud_commands();

}  // namespace kelvo
