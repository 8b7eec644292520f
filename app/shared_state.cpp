#include "app/shared_state.h"

namespace kelvo {

SharedState& shared() {
    // Never destroyed: detached threads may still read it while the process exits.
    static auto* state = new SharedState();
    return *state;
}

}  // namespace kelvo
