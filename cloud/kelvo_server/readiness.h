#pragma once
// The readiness probe ("/health") and the warm-up ("/prewarm") of the cloud service.
#include <string_view>

namespace kelvo::cloud {

// True when "/health" answers with any 2xx status, whatever its body.
bool service_reachable();

// True when "/health" answers a JSON object whose member `feature` is true.
bool service_has(std::string_view feature);

// Wakes the service; the outcome is of no interest.
void prewarm_service();

}  // namespace kelvo::cloud
