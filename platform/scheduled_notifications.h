#pragma once
// A notification centre for a system without scheduled notifications: the pending requests
// are kept in a file (so they outlast the process, as a system centre's would) and one
// thread shows each at its moment through a `NotificationDisplay`. A request is shown once:
// the kept file remembers what was shown (identifier and moment), so a restart, or the same
// request sent again, never shows it twice; one sent again with a new moment is new.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/notification_centre.h"
#include "platform/notification_display.h"

namespace kelvo::platform {

struct ScheduleParams {
    // The due thread looks again at least this often: a sleep on the clock cannot be cut short
    // by a new set, and the wall clock may jump (suspend, time set by hand).
    int due_check_max_ms = 1000;
    // A show the display refused is tried again after this long.
    int failed_show_retry_ms = 30000;
    // How many shown requests are remembered (oldest forgotten first).
    std::size_t shown_kept_max = 1000;
    // A kept file larger than this is not read.
    std::size_t kept_file_max_bytes = 4 * 1024 * 1024;
};
ScheduleParams schedule_parameters();

// The pending set and what was shown; plain data, changed by the functions below.
struct ScheduleState {
    std::vector<NotificationRequest> pending;                 // in the order added
    std::vector<std::pair<std::string, std::int64_t>> shown;  // (identifier, at_ms), oldest first
};
// Adds each request, replacing a pending one with its identifier in place.
void schedule_add(ScheduleState& state, const std::vector<NotificationRequest>& requests);
void schedule_remove(ScheduleState& state, const std::vector<std::string>& identifiers);
// The earliest pending moment, or nothing.
std::optional<std::int64_t> schedule_next_ms(const ScheduleState& state);
// Takes every request due at `now_ms` out of the pending set; answers those never shown
// before, in moment order, and remembers them as shown.
std::vector<NotificationRequest> schedule_take_due(ScheduleState& state, std::int64_t now_ms,
                                                   std::size_t shown_kept_max);
// A request taken but not shown after all: pending again, and no longer counted as shown.
void schedule_put_back(ScheduleState& state, const NotificationRequest& request);
std::string schedule_to_json(const ScheduleState& state);
// Nothing when the text is not a kept schedule.
std::optional<ScheduleState> schedule_from_json(const std::string& text);

class ScheduledNotifications final : public NotificationCentre {
public:
    // `kept_path` empty: the set lives in memory only. `log` gets one line per event.
    ScheduledNotifications(Clock& clock, std::shared_ptr<NotificationDisplay> display, std::string kept_path,
                           std::function<void(const std::string&)> log, ScheduleParams params = schedule_parameters());
    // Stops the due thread; a sim clock it sleeps on must have been released or advanced.
    ~ScheduledNotifications() override;

    int status() override;
    // No prompt exists here: the answer is the status.
    int request_permission() override;
    std::optional<std::vector<std::string>> pending() override;
    void remove_pending(const std::vector<std::string>& identifiers) override;
    void add(const std::vector<NotificationRequest>& requests) override;
    void start(NotificationClickHandler on_click) override;
    bool open_settings() override;

    // Shows what is due now (the due thread's work; tests call it directly). Answers how many were shown.
    int show_due();

private:
    void run_due_thread();
    void save_locked();
    std::int64_t now_ms();

    Clock& clock_;
    std::shared_ptr<NotificationDisplay> display_;
    std::string kept_path_;
    std::function<void(const std::string&)> log_;
    ScheduleParams params_;

    mutable std::mutex mutex_;
    std::condition_variable changed_cv_;
    ScheduleState state_;
    std::int64_t retry_not_before_ms_ = 0;
    std::uint64_t generation_ = 0;  // grows with every change of the pending set
    bool started_ = false;
    bool stopping_ = false;
    std::thread due_thread_;
};

}  // namespace kelvo::platform
