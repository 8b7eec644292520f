// Reminders: the pending set and its due thread on the sim clock, the notification bridge's
// replace rules, and the commands with their event.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "app/bridge/handlers.h"
#include "app/command_modules.h"
#include "notes/reminders.h"
#include "platform/scheduled_notifications.h"
#include "platform/sim/sim_notifications.h"
#include "speech_bridge/notify_bridge.h"
#include "tests/unit/test_support.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using platform::NotificationRequest;
using platform::ScheduledNotifications;
using platform::ScheduleState;
using platform::SimNotifications;

// Moments are written as offsets from this value; t0_ms + 60'000 is one minute after the start.
constexpr std::int64_t t0_ms = 1767225600000;  // the sim clock's wall time in these tests

// Keeps the identifiers in order, so comparisons check both which requests were shown and in what
// order.
std::vector<std::string> ids_of(const std::vector<NotificationRequest>& rs) {
    std::vector<std::string> out;
    for (const auto& r : rs) out.push_back(r.identifier);
    return out;
}

// Each request is identifier, title, body and moment in ms. schedule_take_due(s, now, limit)
// removes every request whose moment is at or before now and returns them in moment order. At 200,
// a (100) and c (200) are due but b (300) is not.
TEST(ReminderSchedule, DueOnceAndNeverTwice) {
    ScheduleState s;
    platform::schedule_add(s, {{"a", "A", "a", 100}, {"b", "B", "b", 300}, {"c", "C", "c", 200}});
    EXPECT_EQ(platform::schedule_next_ms(s), 100);
    EXPECT_TRUE(platform::schedule_take_due(s, 99, 10).empty());   // not yet due
    EXPECT_EQ(ids_of(platform::schedule_take_due(s, 200, 10)), (std::vector<std::string>{"a", "c"}));  // moment order
    EXPECT_EQ(ids_of(s.pending), std::vector<std::string>{"b"});

    // Sent again with the same moment (a list computed just before it was shown): not shown again.
    platform::schedule_add(s, {{"a", "A", "a", 100}});
    // a is re-added with the moment it was already shown at, so it does not come out again; only b
    // does, and nothing stays pending.
    EXPECT_TRUE(platform::schedule_take_due(s, 500, 10).size() == 1);  // only b
    EXPECT_TRUE(s.pending.empty());
    // With a new moment it is a new reminder.
    platform::schedule_add(s, {{"a", "A", "a", 600}});
    EXPECT_EQ(ids_of(platform::schedule_take_due(s, 600, 10)), std::vector<std::string>{"a"});

    // A request added again replaces the pending one in place.
    platform::schedule_add(s, {{"x", "X", "old", 900}, {"y", "Y", "y", 900}});
    // Re-adding x while it is pending replaces its body and moment but keeps its place before y.
    platform::schedule_add(s, {{"x", "X", "new", 950}});
    EXPECT_EQ(ids_of(s.pending), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(s.pending[0].body, "new");

    // What was shown is remembered only up to the limit, oldest forgotten first.
    ScheduleState small;
    // Five requests at moments 0 to 4 are all due at 10. With a limit of 3, only r2, r3 and r4
    // stay in shown.
    for (int i = 0; i < 5; ++i) platform::schedule_add(small, {{"r" + std::to_string(i), "", "", i}});
    platform::schedule_take_due(small, 10, 3);
    ASSERT_EQ(small.shown.size(), 3u);
    EXPECT_EQ(small.shown.front().first, "r2");
}

// The round trip keeps quotes, non-ASCII text, moments and the shown list. The bad texts are empty
// or cut short, a top-level array, a shown that is not an array, a fractional moment, and an item
// without body.
TEST(ReminderSchedule, KeptTextRoundTripsAndBadTextIsRefused) {
    ScheduleState s;
    platform::schedule_add(s, {{"kelvo-rem-f::n", "T \"q\"", "b\u00e9", 123}});
    s.shown.emplace_back("kelvo-rem-old", 7);
    auto back = platform::schedule_from_json(platform::schedule_to_json(s));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->pending.size(), 1u);
    EXPECT_EQ(back->pending[0].title, "T \"q\"");
    EXPECT_EQ(back->pending[0].at_ms, 123);
    EXPECT_EQ(back->shown, s.shown);
    for (std::string bad : {"", "{", "[]", R"({"pending":[],"shown":{}})",
                            R"({"pending":[{"identifier":"a","title":"t","body":"b","at":1.5}],"shown":[]})",
                            R"({"pending":[{"identifier":"a","title":"t","at":1}],"shown":[]})"})
        EXPECT_FALSE(platform::schedule_from_json(bad)) << bad;
}

// Centres made with make() one after another share the kept file, which is how these tests model a
// restart. TearDown wakes any thread asleep on the clock before the centre is destroyed.
struct ReminderCentre : ::testing::Test {
    platform::SimClock clock;
    std::shared_ptr<SimNotifications> display = std::make_shared<SimNotifications>();
    fs::path kept = test::temp_dir("reminders") / "reminders.json";
    std::unique_ptr<ScheduledNotifications> centre;

    void SetUp() override { clock.set_wall(std::chrono::system_clock::time_point(std::chrono::milliseconds(t0_ms))); }
    void TearDown() override {
        clock.release_all();
        centre.reset();
    }
    // Tests copy schedule_parameters() and change single fields before passing them in.
    std::unique_ptr<ScheduledNotifications> make(platform::ScheduleParams params = platform::schedule_parameters()) {
        return std::make_unique<ScheduledNotifications>(clock, display, kept.string(), nullptr, params);
    }
};

// The first centre saves a (10 s) and b (60 s) and ends before either is due. Thirty seconds later
// the second shows a once. The third finds a already shown, so re-adding it changes nothing, and
// at 60 s it shows b. The display gets each exactly once.
TEST_F(ReminderCentre, ARestartShowsWhatWasMissedOnceAndNeverAgain) {
    {
        auto first = make();
        first->add({{"kelvo-rem-a", "A", "a", t0_ms + 10'000}, {"kelvo-rem-b", "B", "b", t0_ms + 60'000}});
    }  // the program ends before either is due
    clock.advance(std::chrono::seconds(30));
    {
        auto second = make();
        EXPECT_EQ(second->pending(), (std::vector<std::string>{"kelvo-rem-a", "kelvo-rem-b"}));
        EXPECT_EQ(second->show_due(), 1);  // a's moment passed while it was not running
        EXPECT_EQ(second->show_due(), 0);
    }
    {
        auto third = make();
        EXPECT_EQ(third->show_due(), 0);
        third->add({{"kelvo-rem-a", "A", "a", t0_ms + 10'000}});  // the page's list, computed a moment too early
        EXPECT_EQ(third->show_due(), 0);
        clock.advance(std::chrono::seconds(30));
        EXPECT_EQ(third->show_due(), 1);  // b
    }
    EXPECT_EQ(ids_of(display->shown()), (std::vector<std::string>{"kelvo-rem-a", "kelvo-rem-b"}));
}

// While the display fails, nothing is counted as shown and the request stays pending. After the
// display recovers, the request waits for failed_show_retry_ms on the clock before it is shown.
TEST_F(ReminderCentre, AShowTheServiceRefusesIsTriedAgainLater) {
    auto params = platform::schedule_parameters();
    centre = make(params);
    centre->add({{"kelvo-rem-a", "A", "a", t0_ms}});
    display->set_failing(true);
    EXPECT_EQ(centre->show_due(), 0);
    display->set_failing(false);
    EXPECT_EQ(centre->show_due(), 0);  // not before the retry time
    clock.advance(std::chrono::milliseconds(params.failed_show_retry_ms));
    EXPECT_EQ(centre->show_due(), 1);
}

// Broken JSON in the kept file gives an empty pending list instead of an error.
TEST_F(ReminderCentre, AnUnreadableKeptFileStartsEmpty) {
    std::ofstream(kept) << "{half a fi";
    centre = make();
    EXPECT_EQ(centre->pending(), std::vector<std::string>{});
}

// Waits (real time, bounded) for the due thread to be asleep on the sim clock.
bool due_thread_asleep(platform::SimClock& clock) {
    // The due thread runs apart from the test, so this polls in real time. Giving up after 10 s
    // lets the caller's assertion fail instead of the test hanging.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (clock.sleepers() == 0)
        if (std::chrono::steady_clock::now() > limit) return false;
        else std::this_thread::yield();
    return true;
}

// A 4 s advance leaves the thread asleep, and one more second reaches a's moment at 5 s.
TEST_F(ReminderCentre, TheDueThreadShowsAtTheMomentAndNeverARemovedReminder) {
    auto params = platform::schedule_parameters();
    params.due_check_max_ms = 3'600'000;  // the thread sleeps exactly until the next moment
    centre = make(params);
    centre->start([](const std::string&) {});
    centre->add({{"kelvo-rem-a", "A", "a", t0_ms + 5'000}});
    ASSERT_TRUE(due_thread_asleep(clock));
    clock.advance(std::chrono::seconds(4));
    EXPECT_TRUE(display->shown().empty());  // its sleep ends only at the moment
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(display->wait_for_shown(1, std::chrono::seconds(10)));

    // Replaced while the thread sleeps towards b: b is never shown, c is.
    centre->add({{"kelvo-rem-b", "B", "b", t0_ms + 15'000}});
    // The thread is now asleep towards b at 15 s. Removing b and adding c at 25 s must keep b from
    // being shown, and two 10 s advances pass both moments.
    ASSERT_TRUE(due_thread_asleep(clock));
    centre->remove_pending({"kelvo-rem-b"});
    centre->add({{"kelvo-rem-c", "C", "c", t0_ms + 25'000}});
    clock.advance(std::chrono::seconds(10));
    clock.advance(std::chrono::seconds(10));
    ASSERT_TRUE(display->wait_for_shown(2, std::chrono::seconds(10)));
    EXPECT_EQ(ids_of(display->shown()), (std::vector<std::string>{"kelvo-rem-a", "kelvo-rem-c"}));
}

// The commands over the bridge, with a sim notification centre in the handle.
struct ReminderCommands : test::SimApp {
    std::shared_ptr<SimNotifications> display = std::make_shared<SimNotifications>();
    std::unique_ptr<ScheduledNotifications> centre;

    // This centre has no kept file. It is placed in the handle before the commands are installed,
    // and any opened reminder left by an earlier test is taken away.
    void SetUp() override {
        SimApp::SetUp();
        clock.set_wall(std::chrono::system_clock::time_point(std::chrono::milliseconds(t0_ms)));
        centre = std::make_unique<ScheduledNotifications>(clock, display, "", nullptr);
        use_centre(centre.get());
        app::install_all_commands();
        while (notes::take_opened_reminder()) {}
    }
    void TearDown() override {
        clock.release_all();
        use_centre(nullptr);
        centre.reset();
        bridge::clear_handlers_for_tests();
        SimApp::TearDown();
    }
    // Only the notification centre in the handle changes; nullptr stands for a desktop without
    // notifications.
    void use_centre(platform::NotificationCentre* c) {
        auto h = app::handle();
        h.notifications = c;
        app::set_handle(h);
    }
    // Builds one item as the page sends it; its moment defaults to one minute after t0_ms.
    static ordered_json item(const std::string& id, std::int64_t at = t0_ms + 60'000) {
        return {{"id", id}, {"title", "Folder"}, {"body", "Note " + id}, {"at", at}};
    }
};

// Each synced id gets the "kelvo-rem-" prefix, and a sync replaces only pending requests that
// carry it, so other-app-1 survives every call. The answer is the number of items synced.
TEST_F(ReminderCommands, SyncReplacesOnlyOurOwnPendingRequests) {
    centre->add({{"other-app-1", "O", "o", t0_ms + 1000}});
    auto a = test::call("reminders_sync", {{"items", {item("f::1"), item("f::2")}}});
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value, 2);
    a = test::call("reminders_sync", {{"items", {item("f::2"), item("g::3")}}});
    EXPECT_EQ(a.value, 2);
    EXPECT_EQ(centre->pending(), (std::vector<std::string>{"other-app-1", "kelvo-rem-f::2", "kelvo-rem-g::3"}));
    // An empty list removes every one of ours and nothing else.
    a = test::call("reminders_sync", {{"items", ordered_json::array()}});
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(centre->pending(), std::vector<std::string>{"other-app-1"});
}

// Each bad list is refused as a whole, with an error naming the item index and field, and "keep"
// stays pending. NaN and infinity are outside any date, while a text at needs a number.
TEST_F(ReminderCommands, BadItemsAreRefusedAndNothingPendingIsRemoved) {
    ASSERT_TRUE(test::call("reminders_sync", {{"items", {item("keep")}}}).ok);
    ordered_json many = ordered_json::array();
    for (int i = 0; i < 5000; ++i) many.push_back(item(std::to_string(i)));
    ordered_json no_title = item("x");
    no_title.erase("title");
    ordered_json nul_title = item("x");
    nul_title["title"] = std::string("a\0b", 3);
    ordered_json nan_at = item("x");
    nan_at["at"] = std::nan("");
    ordered_json inf_at = item("x");
    inf_at["at"] = INFINITY;
    ordered_json text_at = item("x");
    text_at["at"] = "tomorrow";
    ordered_json number_id = item("x");
    number_id["id"] = 7;
    struct Case {
        ordered_json items;
        std::string error;
    } cases[] = {
        {many, "bad_request: reminders_sync: at most 500 reminders"},
        {{item("ok"), no_title}, "bad_request: reminders_sync: item 1 needs the string title"},
        {{nul_title}, "bad_request: reminders_sync: item 0 has a NUL character in title"},
        {{nan_at}, "bad_request: reminders_sync: item 0 has an at outside any date"},
        {{inf_at}, "bad_request: reminders_sync: item 0 has an at outside any date"},
        {{text_at}, "bad_request: reminders_sync: item 0 needs the number at"},
        {{number_id}, "bad_request: reminders_sync: item 0 needs the string id"},
    };
    for (const auto& c : cases) {
        auto a = test::call("reminders_sync", {{"items", c.items}});
        EXPECT_EQ(a.error, c.error);
        EXPECT_EQ(centre->pending(), std::vector<std::string>{"kelvo-rem-keep"}) << c.error;
    }
}

// kelvo_notify_replace answers -1 for empty or non-JSON text, a non-array, a number id, a missing
// at, an at too large for a double and a non-object item. It never removes "keep".
TEST_F(ReminderCommands, TheBridgeRefusesWhatIsNotAReminderListAndRemovesNothing) {
    ASSERT_TRUE(test::call("reminders_sync", {{"items", {item("keep")}}}).ok);
    for (const char* text : {"", "not json", "{}", R"([{"id":1,"title":"t","body":"b","at":1}])",
                             R"([{"id":"a","title":"t","body":"b"}])", R"([{"id":"a","title":"t","body":"b","at":1e999}])",
                             R"([1])"}) {
        EXPECT_EQ(kelvo_notify_replace(text), -1) << text;
        EXPECT_EQ(centre->pending(), std::vector<std::string>{"kelvo-rem-keep"}) << text;
    }
    EXPECT_EQ(kelvo_notify_replace(nullptr), -1);
    // A text that would hold a NUL becomes "", which the bridge refuses.
    EXPECT_EQ(notes::reminder_replace_text(ordered_json::array({item("a")})).find('\0'), std::string::npos);
}

// sync reports "unavailable" as an error, while status and ask give it as their value.
TEST_F(ReminderCommands, WithoutACentreEverythingIsUnavailable) {
    use_centre(nullptr);
    EXPECT_EQ(test::call("reminders_sync", {{"items", {item("a")}}}).error, "unavailable");
    EXPECT_EQ(test::call("reminders_status", ordered_json::object()).value, "unavailable");
    EXPECT_EQ(test::call("reminders_ask", ordered_json::object()).value, "unavailable");
}

// Only 0, 1 and 3 have names; -1, 2 and any other number read as "unavailable".
TEST_F(ReminderCommands, StatusTexts) {
    struct Case {
        int number;
        const char* text;
    } cases[] = {{-1, "unavailable"}, {0, "not_asked"}, {1, "denied"}, {2, "unavailable"}, {3, "allowed"}, {9, "unavailable"}};
    for (const auto& c : cases) EXPECT_EQ(notes::notify_status_text(c.number), c.text) << c.number;
    display->set_status(platform::notify_status::unavailable);
    EXPECT_EQ(test::call("reminders_status", ordered_json::object()).value, "unavailable");
    display->set_status(platform::notify_status::allowed);
    EXPECT_EQ(test::call("reminders_ask", ordered_json::object()).value, "allowed");
}

// With main hidden, a click on our request shows main, sends "reminder-opened" with the id
// stripped of its prefix as a JSON string, and keeps that id. The first take returns it and the
// second returns null.
TEST_F(ReminderCommands, AClickOpensTheMainWindowTellsThePageAndWaitsToBeTaken) {
    kelvo_notify_init(&notes::on_notification_opened);
    shell.hide_window("main");
    ASSERT_TRUE(test::call("reminders_sync", {{"items", {item("f::n", t0_ms)}}}).ok);
    centre->show_due();  // or the due thread, whichever comes first
    ASSERT_TRUE(display->wait_for_shown(1, std::chrono::seconds(10)));
    ASSERT_TRUE(display->click("kelvo-rem-f::n"));
    EXPECT_TRUE(shell.window("main")->visible);
    auto events = shell.delivered_events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "reminder-opened");
    EXPECT_EQ(events.back().payload_json, "\"f::n\"");
    // It survives until taken, then it is gone.
    EXPECT_EQ(test::call("reminders_take_opened", ordered_json::object()).value, "f::n");
    EXPECT_EQ(test::call("reminders_take_opened", ordered_json::object()).value, nullptr);
}

TEST_F(ReminderCommands, AClickWithoutTheMainWindowIsStillKeptAndSent) {
    // This shell has no main window, yet the click still delivers the event and keeps the id. A
    // null identifier changes nothing.
    platform::HeadlessShell pill_only{{{"pill", "Voice Bar", false, 10, 10, ""}}};
    auto h = app::handle();
    h.shell = &pill_only;
    app::set_handle(h);
    notes::on_notification_opened("kelvo-rem-f::n");
    notes::on_notification_opened(nullptr);  // ignored
    EXPECT_FALSE(pill_only.window("main"));
    ASSERT_FALSE(pill_only.delivered_events().empty());
    EXPECT_EQ(pill_only.delivered_events().back().name, "reminder-opened");
    EXPECT_EQ(notes::take_opened_reminder(), "f::n");
}

// A click on a request without our prefix leaves nothing to take.
TEST_F(ReminderCommands, ForeignNotificationsNeverReachTheCore) {
    kelvo_notify_init(&notes::on_notification_opened);
    centre->add({{"other-app-1", "O", "o", t0_ms}});
    centre->show_due();
    ASSERT_TRUE(display->wait_for_shown(1, std::chrono::seconds(10)));
    ASSERT_TRUE(display->click("other-app-1"));
    EXPECT_EQ(notes::take_opened_reminder(), std::nullopt);
}

// Each call asks the display to open its settings once. When the display has none, the command
// answers not_available with this text.
TEST_F(ReminderCommands, OpenSettingsSaysWhenThereAreNone) {
    EXPECT_TRUE(test::call("reminders_open_settings", ordered_json::object()).ok);
    EXPECT_EQ(display->settings_opened(), 1);
    display->set_has_settings(false);
    EXPECT_EQ(test::call("reminders_open_settings", ordered_json::object()).error,
              "not_available: this desktop has no notification settings to open");
}

}  // namespace
}  // namespace kelvo
