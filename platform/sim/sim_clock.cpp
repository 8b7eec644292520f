/*
 * Keeps a manual monotonic time and a manual wall time under one mutex, with a condition variable
 * for sleepers. A sleeper blocks until advance moves the monotonic time past its deadline,
 * follow_real_time switches on, or release_all is called. In real-time mode, readings and sleeps
 * go to the system clocks. sleepers_ counts threads blocked in manual sleeps, so tests can wait
 * for one to arrive before advancing.
 */
#include "platform/sim/sim_clock.h"

#include <thread>

namespace kelvo::platform {

SimClock::SimClock(bool follow_real_time)
    // A fixed, recognisable start: 2026-01-05 09:00:00 UTC.
    : mono_(std::chrono::steady_clock::time_point(std::chrono::hours(1))),
      wall_(std::chrono::system_clock::time_point(std::chrono::seconds(1767603600))),
      real_(follow_real_time) {}

std::chrono::steady_clock::time_point SimClock::monotonic_now() {
    std::lock_guard lock(mutex_);
    return real_ ? std::chrono::steady_clock::now() : mono_;
}

std::chrono::system_clock::time_point SimClock::wall_now() {
    std::lock_guard lock(mutex_);
    return real_ ? std::chrono::system_clock::now() : wall_;
}

void SimClock::sleep_for(std::chrono::nanoseconds duration) {
    std::unique_lock lock(mutex_);
    if (real_) {
        lock.unlock();
        std::this_thread::sleep_for(duration);
        return;
    }
    // The deadline is fixed from manual time at entry. With mono_ at 1 h and a 10 ms sleep, the
    // call returns once advance brings mono_ to 1 h 10 ms or beyond.
    const auto deadline = mono_ + duration;
    ++sleepers_;
    cv_.notify_all();
    // Switching to real time ends a manual sleep at once rather than sleeping the rest in real
    // time.
    cv_.wait(lock, [&] { return released_ || real_ || mono_ >= deadline; });
    --sleepers_;
}

void SimClock::sleep_unless(std::chrono::nanoseconds duration, const std::atomic<bool>& cut_short) {
    std::unique_lock lock(mutex_);
    if (real_) {
        // In real mode, cut_short is checked only when cv_ is notified, for example by
        // wake_sleepers, or when the timeout expires. Setting the flag alone does not wake the
        // sleeper.
        cv_.wait_for(lock, duration, [&] { return released_ || cut_short.load(); });
        return;
    }
    const auto deadline = mono_ + duration;
    ++sleepers_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return released_ || real_ || cut_short.load() || mono_ >= deadline; });
    --sleepers_;
}

void SimClock::wake_sleepers() {
    std::lock_guard lock(mutex_);
    cv_.notify_all();
}

void SimClock::advance(std::chrono::nanoseconds by) {
    std::lock_guard lock(mutex_);
    mono_ += by;
    // Wall time moves by the same amount, cast to system_clock's period. set_wall moves it on its
    // own and wakes no one.
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
    cv_.notify_all();
}

void SimClock::set_wall(std::chrono::system_clock::time_point wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

void SimClock::follow_real_time(bool on) {
    std::lock_guard lock(mutex_);
    real_ = on;
    cv_.notify_all();
}

int SimClock::sleepers() const {
    std::lock_guard lock(mutex_);
    return sleepers_;
}

void SimClock::release_all() {
    std::lock_guard lock(mutex_);
    // released_ is never reset, so every later sleep also returns at once.
    released_ = true;
    cv_.notify_all();
}

}  // namespace kelvo::platform
