/*
 * Starts each session worker as a one-shot thread and keeps a process-wide count of the workers
 * that have not yet finished. Before anything is counted, a test hook is consulted under its own
 * mutex, and it can make a start fail by the worker's name.
 */
#include "dictation/workers.h"

#include <atomic>
#include <exception>
#include <mutex>

#include "app/threads.h"

namespace kelvo::dictation {
namespace {

std::atomic<int> running{0};

struct FailureHook {
    std::mutex mutex;
    std::function<std::optional<std::string>(const std::string&)> fail;
};
FailureHook& failure_hook() {
    // Allocated once and never deleted, so the hook and its mutex stay usable whenever a thread
    // reaches them.
    static auto* h = new FailureHook();
    return *h;
}

}  // namespace

std::optional<std::string> spawn_session_worker(const char* name, std::function<void()> body) {
    {
        auto& h = failure_hook();
        std::lock_guard lock(h.mutex);
        if (h.fail)
            if (auto error = h.fail(name)) return error;
    }
    // Counted before the thread starts, so session_workers never misses a worker that is already
    // running; a start that throws takes the count back.
    ++running;
    try {
        threads::start_one_shot(name, [body = std::move(body)] {
            // The guard's destructor lowers the count when body returns and also when body throws.
            struct Done {
                ~Done() { --running; }
            } done;
            body();
        });
    } catch (const std::exception& e) {
        --running;
        return std::string("the ") + name + " thread could not start: " + e.what();
    }
    return std::nullopt;
}

int session_workers() { return running.load(); }

void set_worker_start_failure_for_tests(std::function<std::optional<std::string>(const std::string&)> failure) {
    auto& h = failure_hook();
    std::lock_guard lock(h.mutex);
    h.fail = std::move(failure);
}

}  // namespace kelvo::dictation
