/*
 * Builds the request that opens this application's notification settings; through
 * open_address_request it is started and not waited for.
 */
#include "platform/macos/notification_settings.h"

#include "platform/macos/system_programs.h"

namespace kelvo::macos {

platform::ProcessRequest notification_settings_request() { return open_address_request(notification_settings_address); }

}  // namespace kelvo::macos
