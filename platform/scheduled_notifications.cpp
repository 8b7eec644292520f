/*
 * Keeps a set of future notifications and shows each once at its moment. The free schedule_*
 * functions do all the bookkeeping on a plain ScheduleState. ScheduledNotifications holds one such
 * state under its mutex: each change bumps a generation counter, rewrites the kept file whole and
 * wakes the due thread. The due thread sleeps until the earliest pending moment (or the retry time
 * after a refused show), at most due_check_max_ms at a time, then calls show_due. show_due takes
 * what is due, shows it, and puts back whatever the display refused.
 */
#include "platform/scheduled_notifications.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace kelvo::platform {

ScheduleParams schedule_parameters() { return {}; }

// A linear search per request; a later request in the same batch with an earlier one's identifier
// replaces it, and a replaced entry keeps its place in the add order.
void schedule_add(ScheduleState& state, const std::vector<NotificationRequest>& requests) {
    for (const auto& r : requests) {
        auto same = std::find_if(state.pending.begin(), state.pending.end(),
                                 [&](const NotificationRequest& p) { return p.identifier == r.identifier; });
        if (same != state.pending.end())
            *same = r;
        else
            state.pending.push_back(r);
    }
}

// Identifiers that are not pending are ignored; `shown` is left alone, so a removed request that
// was already shown stays remembered.
void schedule_remove(ScheduleState& state, const std::vector<std::string>& identifiers) {
    const std::set<std::string> gone(identifiers.begin(), identifiers.end());
    std::erase_if(state.pending, [&](const NotificationRequest& p) { return gone.count(p.identifier) > 0; });
}

std::optional<std::int64_t> schedule_next_ms(const ScheduleState& state) {
    std::optional<std::int64_t> next;
    // Strict `<`, so among equal moments the first in add order wins; an empty set answers
    // nothing.
    for (const auto& p : state.pending)
        if (!next || p.at_ms < *next) next = p.at_ms;
    return next;
}

std::vector<NotificationRequest> schedule_take_due(ScheduleState& state, std::int64_t now_ms,
                                                   std::size_t shown_kept_max) {
    std::vector<NotificationRequest> due;
    std::vector<NotificationRequest> later;
    // Splits on `at_ms <= now_ms`: pending a@100 and b@300 with now 200 leave due [a] and pending
    // [b]. Already-shown requests are taken out of pending here too and are dropped below, never
    // returned.
    for (auto& p : state.pending) (p.at_ms <= now_ms ? due : later).push_back(std::move(p));
    state.pending = std::move(later);
    // Stable, so requests due at the same moment keep their add order.
    std::stable_sort(due.begin(), due.end(),
                     [](const NotificationRequest& a, const NotificationRequest& b) { return a.at_ms < b.at_ms; });
    // A match needs both identifier and moment, so a request sent again with a new moment is shown
    // again.
    std::erase_if(due, [&](const NotificationRequest& r) {
        return std::find(state.shown.begin(), state.shown.end(), std::make_pair(r.identifier, r.at_ms)) !=
               state.shown.end();
    });
    for (const auto& r : due) state.shown.emplace_back(r.identifier, r.at_ms);
    // Trims the oldest first: with 1003 entries and a maximum of 1000, the first 3 go.
    if (state.shown.size() > shown_kept_max)
        state.shown.erase(state.shown.begin(), state.shown.end() - static_cast<std::ptrdiff_t>(shown_kept_max));
    return due;
}

void schedule_put_back(ScheduleState& state, const NotificationRequest& request) {
    // Removing the (identifier, moment) pair first lets the next schedule_take_due return it
    // again.
    std::erase(state.shown, std::make_pair(request.identifier, request.at_ms));
    schedule_add(state, {request});
}

std::string schedule_to_json(const ScheduleState& state) {
    nlohmann::ordered_json pending = nlohmann::ordered_json::array();
    for (const auto& p : state.pending)
        pending.push_back({{"identifier", p.identifier}, {"title", p.title}, {"body", p.body}, {"at", p.at_ms}});
    nlohmann::ordered_json shown = nlohmann::ordered_json::array();
    for (const auto& [id, at] : state.shown) shown.push_back({{"identifier", id}, {"at", at}});
    nlohmann::ordered_json kept = {{"pending", pending}, {"shown", shown}};
    // Compact output; the replace handler substitutes invalid UTF-8 instead of throwing.
    return kept.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<ScheduleState> schedule_from_json(const std::string& text) {
    // With exceptions off, a syntax error yields a discarded value rather than a throw.
    auto kept = nlohmann::json::parse(text, nullptr, false);
    if (kept.is_discarded() || !kept.is_object()) return std::nullopt;
    auto pending = kept.find("pending");
    auto shown = kept.find("shown");
    if (pending == kept.end() || !pending->is_array() || shown == kept.end() || !shown->is_array())
        return std::nullopt;
    ScheduleState state;
    // Any malformed entry rejects the whole file; is_number_integer rejects a moment such as 1.5.
    for (const auto& p : *pending) {
        if (!p.is_object()) return std::nullopt;
        auto id = p.find("identifier"), title = p.find("title"), body = p.find("body"), at = p.find("at");
        if (id == p.end() || !id->is_string() || title == p.end() || !title->is_string() || body == p.end() ||
            !body->is_string() || at == p.end() || !at->is_number_integer())
            return std::nullopt;
        state.pending.push_back({id->get<std::string>(), title->get<std::string>(), body->get<std::string>(),
                                 at->get<std::int64_t>()});
    }
    for (const auto& s : *shown) {
        if (!s.is_object()) return std::nullopt;
        auto id = s.find("identifier"), at = s.find("at");
        if (id == s.end() || !id->is_string() || at == s.end() || !at->is_number_integer()) return std::nullopt;
        state.shown.emplace_back(id->get<std::string>(), at->get<std::int64_t>());
    }
    return state;
}

namespace {

// Replaces the file whole (a temporary beside it, synced, renamed), so a reader or the next
// start never finds half of it. Empty on success, else the reason.
std::string schedule_write_file(const std::string& path, const std::string& bytes) {
    // The process id keeps the temporary apart from another process's; O_NOFOLLOW refuses a link
    // at that name and mode 0600 leaves it to the owner.
    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::string("cannot create ") + temp;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried; a write of zero bytes counts as failure and ends the
        // loop.
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // Synced before the rename, so the name never points at unwritten data; close is checked even
    // after a failure.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // On any failure the temporary is removed and the old file stays as it was.
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return "cannot write " + path;
    }
    return {};
}

}  // namespace

ScheduledNotifications::ScheduledNotifications(Clock& clock, std::shared_ptr<NotificationDisplay> display,
                                               std::string kept_path, std::function<void(const std::string&)> log,
                                               ScheduleParams params)
    : clock_(clock),
      display_(std::move(display)),
      kept_path_(std::move(kept_path)),
      log_(log ? std::move(log) : [](const std::string&) {}),
      params_(params) {
    if (kept_path_.empty()) return;
    std::ifstream in(kept_path_, std::ios::binary);
    if (!in) return;  // nothing kept yet
    std::ostringstream text;
    text << in.rdbuf();
    const std::string t = text.str();
    // An oversized or unreadable file leaves the state empty; the next save overwrites it.
    auto kept = t.size() <= params_.kept_file_max_bytes ? schedule_from_json(t) : std::nullopt;
    if (kept)
        state_ = std::move(*kept);
    else
        log_("[reminders] the kept reminders could not be read; starting empty");
}

ScheduledNotifications::~ScheduledNotifications() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so the due thread cannot miss it between its check and its wait; a
        // thread inside clock_.sleep_for sees it only when that sleep returns.
        stopping_ = true;
    }
    changed_cv_.notify_all();
    if (due_thread_.joinable()) due_thread_.join();
}

std::int64_t ScheduledNotifications::now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.wall_now().time_since_epoch()).count();
}

// With no display, the centre reports unavailable.
int ScheduledNotifications::status() { return display_ ? display_->status() : notify_status::unavailable; }

int ScheduledNotifications::request_permission() { return status(); }

std::optional<std::vector<std::string>> ScheduledNotifications::pending() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> ids;
    for (const auto& p : state_.pending) ids.push_back(p.identifier);
    // Always answers a list, never nothing.
    return ids;
}

void ScheduledNotifications::remove_pending(const std::vector<std::string>& identifiers) {
    {
        std::lock_guard lock(mutex_);
        schedule_remove(state_, identifiers);
        // The generation bump wakes a due thread that is waiting on an empty set; the file is
        // saved even when nothing was removed.
        ++generation_;
        save_locked();
    }
    changed_cv_.notify_all();
}

void ScheduledNotifications::add(const std::vector<NotificationRequest>& requests) {
    {
        std::lock_guard lock(mutex_);
        schedule_add(state_, requests);
        // Clearing the retry time makes the next due check try a refused display again.
        retry_not_before_ms_ = 0;  // a new set is worth a new try
        ++generation_;
        save_locked();
    }
    changed_cv_.notify_all();
}

void ScheduledNotifications::start(NotificationClickHandler on_click) {
    std::lock_guard lock(mutex_);
    // A second call is ignored, its handler included.
    if (started_) return;
    started_ = true;
    // The handler is installed before the thread starts, so the first notification shown already
    // has it.
    if (display_) display_->set_click_handler(std::move(on_click));
    due_thread_ = std::thread([this] { run_due_thread(); });
}

bool ScheduledNotifications::open_settings() { return display_ && display_->open_settings(); }

// Callers hold mutex_, so saves never interleave and the file matches the state as of that change.
void ScheduledNotifications::save_locked() {
    if (kept_path_.empty()) return;
    if (auto error = schedule_write_file(kept_path_, schedule_to_json(state_)); !error.empty())
        log_("[reminders] not kept: " + error);
}

int ScheduledNotifications::show_due() {
    std::lock_guard lock(mutex_);
    const std::int64_t now = now_ms();
    // Still inside the retry window: nothing is taken, shown or saved.
    if (now < retry_not_before_ms_) return 0;
    // Taken and shown under the lock: a set replaced meanwhile waits, so nothing it removed is shown.
    auto due = schedule_take_due(state_, now, params_.shown_kept_max);
    int shown = 0;
    for (const auto& r : due) {
        if (display_ && display_->show(r)) {
            ++shown;
            continue;
        }
        // A refused request goes back to pending, and the rest of the batch is still tried. With
        // now 10000 and a retry of 30000, nothing is shown before 40000.
        schedule_put_back(state_, r);
        retry_not_before_ms_ = now + params_.failed_show_retry_ms;
        log_("[reminders] a reminder could not be shown; trying again later");
    }
    // Saved whenever something was taken, including requests dropped as already shown.
    if (!due.empty()) save_locked();
    return shown;
}

void ScheduledNotifications::run_due_thread() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        auto next = schedule_next_ms(state_);
        // With nothing pending, only an add, a remove or a stop ends the wait.
        if (!next) {
            const auto seen = generation_;
            changed_cv_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            continue;
        }
        // The retry time can push the wake-up past the earliest pending moment.
        const std::int64_t due_at = std::max(*next, retry_not_before_ms_);
        const std::int64_t now = now_ms();
        if (due_at > now) {
            // Capped so a new set or a jump of the wall clock is noticed: with next 5000, now 2000
            // and no retry pending, it sleeps 1000 and then looks again.
            const std::int64_t wait = std::min<std::int64_t>(due_at - now, params_.due_check_max_ms);
            lock.unlock();
            clock_.sleep_for(std::chrono::milliseconds(wait));
            lock.lock();
            continue;
        }
        // show_due takes the lock itself, so it is released here first.
        lock.unlock();
        show_due();
        lock.lock();
    }
}

}  // namespace kelvo::platform
