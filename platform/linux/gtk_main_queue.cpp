/*
 * Implements MainQueue. post appends under the mutex and schedules at most one idle drain at a
 * time, and that idle source holds a shared_ptr to the queue while it exists. drain swaps out the
 * whole batch and runs each task guarded, checking closed_ before each one. The queue must be
 * owned by a shared_ptr, because post calls shared_from_this.
 */
#include "platform/linux/gtk_main_queue.h"

#include <glib.h>

#include <exception>

namespace kelvo::platform {

void run_guarded(const ShellReport& report, const std::string& where, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        if (report) report(where + ": " + e.what());
    } catch (...) {
        if (report) report(where + ": unknown exception");
    }
}

bool MainQueue::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        tasks_.push_back(std::move(task));
        // A drain already pending will pick this task up.
        if (drain_scheduled_) return true;
        drain_scheduled_ = true;
    }
    // The idle source keeps the queue alive until it has run.
    auto* keep = new std::shared_ptr<MainQueue>(shared_from_this());
    g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain_once, keep,
                    [](gpointer data) { delete static_cast<std::shared_ptr<MainQueue>*>(data); });
    return true;
}

void MainQueue::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // The dropped tasks are destroyed when `dropped` leaves scope, after the lock is released,
        // so their destructors may call post or close.
        dropped.swap(tasks_);
    }
}

int MainQueue::drain_once(void* data) {
    (*static_cast<std::shared_ptr<MainQueue>*>(data))->drain();
    // A one-shot source; the next post after this drain schedules a new one.
    return G_SOURCE_REMOVE;
}

void MainQueue::drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(tasks_);
        drain_scheduled_ = false;  // tasks posted from here on get a new drain, after this batch
    }
    for (auto& task : batch) {
        {
            std::lock_guard lock(mutex_);
            // A close during a batch stops the rest; those tasks are destroyed with `batch`.
            if (closed_) return;
        }
        // Tasks run without the lock, so a task may post more work, which goes to a later drain.
        run_guarded(report_, "main-thread task", task);
    }
}

}  // namespace kelvo::platform
