#pragma once
// A shared record behind its own mutex, with the rule for a holder that crashes:
// when a writer throws while holding the lock, the lock is released, the record
// is marked broken, and from then on readers see the idle value and writers skip
// their update. The exception goes on to the thread's own top level.
#include <mutex>
#include <utility>

namespace kelvo {

template <class T>
class Guarded {
public:
    explicit Guarded(T idle = T{}) : value_(idle), idle_(std::move(idle)) {}

    // A copy of the record, or the idle value when broken.
    T read() const {
        std::lock_guard lock(mutex_);
        return broken_ ? idle_ : value_;
    }

    // Runs `reader(const T&)` under the lock on the record, or on the idle value when broken.
    template <class F>
    auto inspect(F&& reader) const {
        std::lock_guard lock(mutex_);
        return reader(broken_ ? idle_ : value_);
    }

    // Runs `writer(T&)` under the lock. False (and `writer` not run) when broken.
    template <class F>
    bool update(F&& writer) {
        std::lock_guard lock(mutex_);
        if (broken_) return false;
        try {
            writer(value_);
        } catch (...) {
            broken_ = true;
            value_ = idle_;
            throw;
        }
        return true;
    }

    // Like update, but gives up at once when another thread holds the lock.
    template <class F>
    bool try_update(F&& writer) {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock() || broken_) return false;
        try {
            writer(value_);
        } catch (...) {
            broken_ = true;
            value_ = idle_;
            throw;
        }
        return true;
    }

    bool broken() const {
        std::lock_guard lock(mutex_);
        return broken_;
    }

private:
    mutable std::mutex mutex_;
    T value_;
    const T idle_;
    bool broken_ = false;
};

}  // namespace kelvo
