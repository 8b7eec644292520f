/*
 * Runs blocking tasks on detached threads that share one queue. run_blocking adds a task and
 * starts a new thread when there are more queued tasks than idle workers, up to 64 threads. Each
 * worker takes tasks in queue order until it has waited 30 s with nothing to do, then exits.
 */
#include "app/bridge/worker_pool.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kelvo::workers {
namespace {

constexpr int max_workers = 64;
constexpr auto idle_timeout = std::chrono::seconds(30);

struct Pool {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> tasks;
    int workers = 0;
    int idle = 0;
};

Pool& pool() {
    static auto* p = new Pool();  // outlives the detached workers
    return *p;
}

void worker_loop() {
    auto& p = pool();
    std::unique_lock lock(p.mutex);
    for (;;) {
        ++p.idle;
        // With a predicate, wait_for returns false only when 30 s pass with the queue still empty.
        bool woke = p.cv.wait_for(lock, idle_timeout, [&] { return !p.tasks.empty(); });
        --p.idle;
        if (!woke) {
            --p.workers;
            return;
        }
        auto task = std::move(p.tasks.front());
        p.tasks.pop_front();
        // The lock is released while the task runs so others can queue work and other workers can
        // take tasks.
        lock.unlock();
        try {
            task();
        } catch (...) {
            // Tasks answer their own failures; nothing may end the worker.
        }
        lock.lock();
    }
}

}  // namespace

void run_blocking(std::function<void()> task) {
    auto& p = pool();
    std::lock_guard lock(p.mutex);
    p.tasks.push_back(std::move(task));
    // E.g. with two idle workers and three queued tasks, 2 < 3, so a third thread starts.
    if (p.idle < static_cast<int>(p.tasks.size()) && p.workers < max_workers) {
        ++p.workers;
        std::thread(worker_loop).detach();
    }
    p.cv.notify_one();
}

}  // namespace kelvo::workers
