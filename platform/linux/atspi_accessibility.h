#pragma once
// The focused element of another application through AT-SPI. libatspi is not
// thread-safe: every request is made under one lock, and none walks an element tree.
#include <mutex>

#include "platform/accessibility.h"

namespace kelvo::platform {

class AtspiAccessibility final : public Accessibility {
public:
    // Null without an accessibility bus (tried again on the next call) or without an
    // application of that process on it.
    std::unique_ptr<AxApplication> application(int pid) override;
};

}  // namespace kelvo::platform
