#include "dictation/workers.h"

#include <atomic>

#include "app/threads.h"

namespace kelvo::dictation {
namespace {
std::atomic<int> running{0};
}

void spawn_session_worker(const char* name, std::function<void()> body) {
    ++running;
    threads::start_one_shot(name, [body = std::move(body)] {
        struct Done {
            ~Done() { --running; }
        } done;
        body();
    });
}

int session_workers() { return running.load(); }

}  // namespace kelvo::dictation
