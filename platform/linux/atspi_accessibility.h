#pragma once
// The focused element of another application through AT-SPI. libatspi is not
// thread-safe: every request is made under one lock.
#include <mutex>

#include "platform/accessibility.h"

namespace kelvo::platform {

class AtspiAccessibility final : public Accessibility {
public:
    std::unique_ptr<AxApplication> application(int pid) override;
    // The accessibility bus answers (what "Accessibility allowed" means on this desktop).
    bool available();
};

}  // namespace kelvo::platform
