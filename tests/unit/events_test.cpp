/*
 * Checks the event layer that sends named events with JSON payloads to the simulated shell. It
 * covers the event-name rule, broadcast versus targeted sends, payload serialisation (including
 * key order and bad UTF-8), refusal when there is no shell, and per-thread ordering. Each fixture
 * test reads back what the shell received.
 */
#include <thread>

#include <gtest/gtest.h>

#include "app/events.h"
#include "test_support.h"

namespace kelvo {
namespace {

// Letters, digits and - / : _ pass; empty names, spaces, dots, non-ASCII, control characters and
// quotes are refused.
TEST(Events, NameRule) {
    for (const char* good : {"voice-gesture", "audio-level", "a", "bar/state:x_1", "UPPER-9"})
        EXPECT_TRUE(events::valid_name(good)) << good;
    for (const char* bad : {"", "voice gesture", "voice.gesture", "é", "a\nb", "a\"b", "<script>"})
        EXPECT_FALSE(events::valid_name(bad)) << bad;
}

using EventsTest = test::SimApp;

TEST_F(EventsTest, TargetsAndPayloads) {
    EXPECT_TRUE(events::emit("voice-gesture", {{"name", "tap"}, {"assistant", false}, {"target", nullptr}}));
    EXPECT_TRUE(events::emit_to("pill", "bar-reset", nullptr));
    EXPECT_FALSE(events::emit("bad name", 1));
    EXPECT_FALSE(events::emit_to("", "bar-reset", nullptr));
    EXPECT_TRUE(events::emit("note", std::string("bad \xff utf8")));  // replaced, not thrown
    // Only the three sends that returned true were delivered; a plain emit has an empty target.
    auto got = shell.delivered_events();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].target, "");
    EXPECT_EQ(got[0].payload_json, R"({"name":"tap","assistant":false,"target":null})");
    EXPECT_EQ(got[1].target, "pill");
    EXPECT_EQ(got[1].payload_json, "null");
    // The invalid 0xFF byte becomes U+FFFD, encoded as EF BF BD.
    EXPECT_EQ(got[2].payload_json, "\"bad \xEF\xBF\xBD utf8\"");
}

// A record sent as a payload reaches the page with its members in the order it was built.
TEST_F(EventsTest, RecordPayloadsKeepTheirMemberOrder) {
    // ordered_json keeps the order members were built in; matching dump() shows the payload was
    // not re-sorted by key.
    const auto record = nlohmann::ordered_json::parse(
        R"({"phase":"downloading","version":"1.2.0","progress":0.5,"error":null,"checked_at":17})");
    EXPECT_TRUE(events::emit("update-state", record));
    EXPECT_TRUE(events::emit_to("main", "update-state", record));
    auto got = shell.delivered_events();
    ASSERT_EQ(got.size(), 2u);
    for (const auto& e : got) EXPECT_EQ(e.payload_json, record.dump());
}

TEST(Events, WithoutAShellNothingIsSentAndNothingFails) {
    // An empty handle means there is no shell, so emit returns false.
    app::set_handle({});
    EXPECT_FALSE(events::emit("audio-level", 0.5));
}

TEST_F(EventsTest, EachThreadsOrderIsKept) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) events::emit("seq", {{"t", t}, {"i", i}});
        });
    for (auto& th : threads) th.join();
    std::vector<int> next(4, 0);
    auto got = shell.delivered_events();
    // 4 threads times 200 events each is 800; threads may interleave, but each thread's i values
    // must arrive in increasing order.
    ASSERT_EQ(got.size(), 800u);
    for (const auto& e : got) {
        auto p = nlohmann::json::parse(e.payload_json);
        int t = p["t"];
        EXPECT_EQ(p["i"].get<int>(), next[t]++);
    }
}

}  // namespace
}  // namespace kelvo
