#include "app/handle.h"

#include <mutex>

namespace kelvo::app {
namespace {
std::mutex handle_mutex;
Handle current;
}  // namespace

void set_handle(const Handle& handle) {
    std::lock_guard lock(handle_mutex);
    current = handle;
}

Handle handle() {
    std::lock_guard lock(handle_mutex);
    return current;
}

}  // namespace kelvo::app
