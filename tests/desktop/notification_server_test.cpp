// A reminder against a real notification service (dunst, started by notification_server.sh):
// shown with its title and body when due, and its default action, invoked through the
// service, reaches the page as `reminder-opened` with the reminder's id.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/bridge/handlers.h"
#include "app/command_modules.h"
#include "app/config.h"
#include "app/handle.h"
#include "notes/reminders.h"
#include "platform/headless_shell.h"
#include "platform/linux/dbus_notifications.h"
#include "platform/linux/posix_process_runner.h"
#include "platform/linux/system_clock.h"
#include "platform/scheduled_notifications.h"
#include "speech_bridge/notify_bridge.h"
#include "tests/unit/test_support.h"

namespace kelvo {
namespace {

using nlohmann::ordered_json;
// Upper bound for every wait on the service or on the page; a wait that runs out fails its
// assertion instead of hanging the test.
constexpr auto service_wait = std::chrono::seconds(10);

// The real display, with a way to wait for its shows.
class WatchedDisplay final : public platform::NotificationDisplay {
public:
    explicit WatchedDisplay(platform::NotificationDisplay& real) : real_(real) {}
    int status() override { return real_.status(); }
    // The real display is called first, and a show is counted only if it succeeded; the count is
    // taken under the mutex and every waiter is woken, because wait_shown reads it from the test
    // thread.
    bool show(const platform::NotificationRequest& r) override {
        const bool ok = real_.show(r);
        std::lock_guard lock(mutex_);
        shown_ += ok ? 1 : 0;
        cv_.notify_all();
        return ok;
    }
    void set_click_handler(platform::NotificationClickHandler h) override { real_.set_click_handler(std::move(h)); }
    bool open_settings() override { return real_.open_settings(); }
    // The count never resets, so n is a running total: the first sync waits for 1, the second for
    // 2. Returns false if service_wait passes first.
    bool wait_shown(int n) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, service_wait, [&] { return shown_ >= n; });
    }

private:
    platform::NotificationDisplay& real_;
    std::mutex mutex_;
    std::condition_variable cv_;
    int shown_ = 0;
};

TEST(NotificationServer, AReminderDueNowIsShownAndItsDefaultActionOpensIt) {
    platform::PosixProcessRunner runner;
    platform::SystemClock clock;
    platform::DbusNotifications dbus(runner, "/usr/bin:/bin");
    // Without an answering notification service the test stops here rather than running into every
    // later timeout.
    ASSERT_EQ(dbus.status(), platform::notify_status::allowed) << "no notification service answers";
    auto display = std::make_shared<WatchedDisplay>(dbus);
    // The scheduler is given the wrapper, not dbus, so each show it makes passes through the
    // counter.
    platform::ScheduledNotifications centre(clock, display, "", nullptr);

    std::mutex events_mutex;
    std::condition_variable events_cv;
    std::vector<platform::DeliveredEvent> events;
    // Events the shell delivers to the page are collected under events_mutex and signalled, so the
    // test can wait for reminder-opened.
    platform::HeadlessShell shell(config::window_states(), [&](const platform::DeliveredEvent& e) {
        std::lock_guard lock(events_mutex);
        events.push_back(e);
        events_cv.notify_all();
    });
    app::Handle h;
    h.shell = &shell;
    h.processes = &runner;
    h.clock = &clock;
    h.notifications = &centre;
    app::set_handle(h);
    app::install_all_commands();
    // The notify bridge's open callback is connected before any reminder is shown, so the later
    // default action has somewhere to go.
    kelvo_notify_init(&notes::on_notification_opened);

    EXPECT_EQ(test::call("reminders_status", ordered_json::object()).value, "allowed");
    const auto now_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall_now().time_since_epoch()).count();
    // Both reminders are due at now_ms, so each is shown as soon as a sync hands it over.
    const ordered_json groceries = {
        {"id", "folder-7::note-3"}, {"title", "Groceries"}, {"body", "Buy milk and eggs, 2 litres"}, {"at", now_ms}};
    const ordered_json call_back = {
        {"id", "folder-7::note-4"}, {"title", "Clients"}, {"body", "Call Ana back"}, {"at", now_ms}};
    auto synced = test::call("reminders_sync", {{"items", {groceries}}});
    ASSERT_TRUE(synced.ok) << synced.error;
    ASSERT_TRUE(display->wait_shown(1)) << "the due reminder was not shown";

    // Dismissed by the user, the service keeps it in its history: the title and body as given.
    platform::PosixProcessRunner tools;
    // Closing the displayed notification moves it into the service's history, which is what the
    // history query below reads.
    ASSERT_EQ(tools.run({"dunstctl", {"close"}}).exit_code, 0);
    auto history = tools.run({"dunstctl", {"history"}});
    ASSERT_EQ(history.exit_code, 0) << history.err;
    auto list = nlohmann::json::parse(history.out, nullptr, false);
    ASSERT_FALSE(list.is_discarded()) << history.out;
    // data[0] holds the history entries; exactly one means only the first reminder has been shown
    // so far.
    ASSERT_EQ(list["data"][0].size(), 1u) << history.out;
    const auto& kept = list["data"][0][0];
    EXPECT_EQ(kept["summary"]["data"], "Groceries");
    EXPECT_EQ(kept["body"]["data"], "Buy milk and eggs, 2 litres");
    EXPECT_EQ(kept["appname"]["data"], "Kelvo Flow");

    // The page sends its list again with one more: the first is not shown twice.
    synced = test::call("reminders_sync", {{"items", {groceries, call_back}}});
    ASSERT_TRUE(synced.ok) << synced.error;
    ASSERT_TRUE(display->wait_shown(2)) << "the second reminder was not shown";
    auto count = tools.run({"dunstctl", {"count", "displayed"}});
    // Only the new reminder is on screen: had the first been shown again, the displayed count
    // would be 2. Only the first character is compared, since the output may end in a newline.
    EXPECT_EQ(count.out.substr(0, 1), "1") << count.out << count.err;

    // The user's click: the service invokes the notification's default action.
    auto action = tools.run({"dunstctl", {"action", "0"}});
    // Action 0 goes to the one displayed notification, the second reminder, so the payload
    // expected below is note-4's id.
    ASSERT_EQ(action.exit_code, 0) << action.err;
    {
        std::unique_lock lock(events_mutex);
        // Waits until at least one reminder-opened event has arrived, not for a particular count.
        ASSERT_TRUE(events_cv.wait_for(lock, service_wait, [&] {
            for (const auto& e : events)
                if (e.name == "reminder-opened") return true;
            return false;
        })) << "no reminder-opened event";
        // Every reminder-opened event must carry the id as a JSON string, quotes included.
        for (const auto& e : events)
            if (e.name == "reminder-opened") EXPECT_EQ(e.payload_json, "\"folder-7::note-4\"");
    }
    // The opened id is also kept, for the page to take with a command.
    EXPECT_EQ(test::call("reminders_take_opened", ordered_json::object()).value, "folder-7::note-4");

    // Unregisters the installed commands and clears the handle, so later tests in the process
    // start without them.
    bridge::clear_handlers_for_tests();
    app::set_handle({});
}

}  // namespace
}  // namespace kelvo
