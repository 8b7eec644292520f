/*
 * Measures the status without requesting anything; accessibility needs both trust and key posting,
 * as in the permission report.
 */
#include "system/system_status.h"

namespace kelvo::system {

SystemStatus measure_system_status(platform::Permissions& permissions) {
    SystemStatus status;
    status.input_monitoring = permissions.listen_event_allowed();
    status.accessibility = permissions.accessibility_trusted(false) && permissions.post_event_allowed();
    status.secure_input_app = permissions.secure_input_app();
    return status;
}

}  // namespace kelvo::system
