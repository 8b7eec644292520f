// The three sync exchanges: paths, bodies, sign-in, and their log lines (codes
// and counts only, never note content).
#include <gtest/gtest.h>

#include "cloud/kelvo_server/sync_exchanges.h"
#include "cloud_fixture.h"

namespace kelvo {
namespace {

using nlohmann::json;

// An absent or empty since leaves out the parameter; otherwise only the value's digits and full
// stops survive, e.g. "17a6&x=1#.5" keeps 1,7,6,1,.,5 and gives "1761.5", while "abc" leaves an
// empty since=.
TEST(SyncPath, SinceKeepsOnlyDigitsAndFullStops) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "/sync/changes?limit=500"},
        {"", "/sync/changes?limit=500"},
        {"1767603600.42", "/sync/changes?limit=500&since=1767603600.42"},
        {"17a6&x=1#.5", "/sync/changes?limit=500&since=1761.5"},
        {"abc", "/sync/changes?limit=500&since="},
    };
    // A failure prints the input, or "-" when it is absent.
    for (const auto& [since, path] : cases) EXPECT_EQ(cloud::sync_changes_path(since), path) << since.value_or("-");
}

// Every test in this fixture starts signed in, so each exchange carries a bearer token.
struct SyncTest : test::CloudTest {
    void SetUp() override {
        CloudTest::SetUp();
        sign_in();
    }
};

TEST_F(SyncTest, PushForwardsTheChangesAndLogsTheCounts) {
    // The note text "secret plan" must never reach the log; only the counts do.
    const json changes = {{{"kind", "note"}, {"id", "a"}, {"base_rev", nullptr}, {"data", {{"text", "secret plan"}}}},
                          {{"kind", "folder"}, {"id", "b"}, {"base_rev", 3}, {"deleted", true}}};
    struct Case {
        json changes;
        test::Reply reply;
        std::string log;
    };
    // Each list is counted on its own, and a missing or non-array list counts 0. A JSON error body
    // gives its code, and an HTML error page gives server_error. The error message, which repeats
    // the note text, stays out of the log.
    const Case cases[] = {
        {changes, {200, R"({"accepted":[{"id":"a","rev":4}],"conflicts":[],"rejected":[{"id":"b","code":"x"}]})"},
         "[sync] pushed 2: 1 accepted, 0 conflicts, 1 rejected\n"},
        {changes, {200, "{}"}, "[sync] pushed 2: 0 accepted, 0 conflicts, 0 rejected\n"},
        {json::array(), {200, R"({"accepted":"all"})"}, "[sync] pushed 0: 0 accepted, 0 conflicts, 0 rejected\n"},
        {changes, {507, R"({"code":"sync_full","error":"secret plan is too big"})"}, "[sync] push of 2 failed: sync_full\n"},
        {changes, {502, "<html>bad gateway</html>", "text/html"}, "[sync] push of 2 failed: server_error\n"},
    };
    std::vector<http::Request> sent;
    // Records every outgoing client request, so the push timeout can be checked after the loop.
    http::set_request_tap([&](const http::Request& r) { sent.push_back(r); });
    for (const auto& c : cases) {
        // on replaces the standing reply on each pass, so each case gets exactly its own answer.
        service.on("POST", "/sync/push", c.reply);
        auto [a, log] = logged_call("kelvo_sync_push", {{"changes", c.changes}});
        EXPECT_EQ(log, c.log);
        // The request body wraps the changes unchanged, even when the service then fails.
        EXPECT_EQ(json::parse(service.requests().back().body), json({{"changes", c.changes}}));
        if (a.ok) {
            EXPECT_EQ(a.value, nlohmann::ordered_json::parse(c.reply.body));
        }
    }
    // Removes the tap so it does not outlive sent.
    http::set_request_tap({});
    // One request per case, five in all, so no failed push was retried.
    EXPECT_EQ(service.requests().size(), std::size(cases));
    EXPECT_EQ(service.requests().back().header("Authorization"), "Bearer acc-1");
    // The push waits up to 60 seconds for an answer.
    EXPECT_EQ(sent.back().timeout, std::chrono::milliseconds(60'000));
}

TEST_F(SyncTest, DownloadLogsTheCountAndMoreAsJson) {
    struct Case {
        test::Reply reply;
        std::string log;
    };
    // more is logged as JSON, and as null when the field is missing; missing changes count as 0.
    const Case cases[] = {
        {{200, R"({"changes":[{"id":"a"},{"id":"b"}],"cursor":"5.1","more":true})"},
         "[sync] downloaded 2 changes, more: true\n"},
        {{200, R"({"changes":[],"more":false})"}, "[sync] downloaded 0 changes, more: false\n"},
        {{200, R"({"cursor":"9"})"}, "[sync] downloaded 0 changes, more: null\n"},
        {{410, R"({"code":"sync_reset","error":"cursor expired"})"}, "[sync] download failed: sync_reset\n"},
    };
    for (const auto& c : cases) {
        service.on("GET", "/sync/changes", c.reply);
        auto [a, log] = logged_call("kelvo_sync_changes", {{"since", "12.3"}});
        EXPECT_EQ(log, c.log);
        // On failure the error joins the body's code and message as "code: error".
        if (a.ok) EXPECT_EQ(a.value, nlohmann::ordered_json::parse(c.reply.body));
        else EXPECT_EQ(a.error, "sync_reset: cursor expired");
    }
    // The last request of the loop carried since=12.3 after limit.
    EXPECT_EQ(service.requests().back().target, "/sync/changes?limit=500&since=12.3");
    // With no since argument, only the limit remains in the target.
    test::call("kelvo_sync_changes", json::object());
    EXPECT_EQ(service.requests().back().target, "/sync/changes?limit=500");
}

TEST_F(SyncTest, EraseConfirmsAndLogsItsOutcome) {
    // Two queued replies: the first call gets 200 and the second gets 500 with an empty body.
    service.once("POST", "/sync/erase", {200, R"({"erased":12})"});
    service.once("POST", "/sync/erase", {500, ""});
    auto [done, log] = logged_call("kelvo_sync_erase", json::object());
    EXPECT_EQ(done.value, json({{"erased", 12}}));
    EXPECT_EQ(log, "[sync] erase: done\n");
    auto [failed, log2] = logged_call("kelvo_sync_erase", json::object());
    // An empty 500 body falls back to server_error with the status line.
    EXPECT_EQ(failed.error, "server_error: 500 Internal Server Error");
    EXPECT_EQ(log2, "[sync] erase: failed\n");
    // Each erase sends confirm: true.
    EXPECT_EQ(service.requests().back().body, R"({"confirm":true})");
}

using SyncSignedOut = test::CloudTest;

TEST_F(SyncSignedOut, EveryExchangeNeedsASessionAndSendsNothingWithout) {
    const std::pair<const char*, json> cases[] = {
        {"kelvo_sync_push", {{"changes", json::array()}}},
        {"kelvo_sync_changes", json::object()},
        {"kelvo_sync_erase", json::object()},
    };
    for (const auto& [name, args] : cases) {
        auto [a, log] = logged_call(name, args);
        EXPECT_EQ(a.error, "sign_in: not signed in") << name;
    }
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace kelvo
