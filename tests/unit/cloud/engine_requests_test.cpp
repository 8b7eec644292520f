// Polish, organise and the folder tasks: what is sent, what the page gets back,
// and the timing lines.
#include <gtest/gtest.h>

#include "cloud_fixture.h"

namespace kelvo {
namespace {

using nlohmann::json;

using EngineRequests = test::CloudTest;

json polish_args() {
    return {{"transcript", "so um hello there"}, {"style", "casual"},      {"mode", "dictation"},
            {"appPackage", "org.gnome.Mail"},    {"appLabel", "Mail"},      {"appKind", "email"},
            {"fieldHint", "Message"},            {"beforeText", "Dear Bo,"}, {"vocabulary", {"Kelvo"}},
            {"folders", {"Ideas", "Work"}}};
}

// Each case merges its extra members over polish_args and compares the whole body byte for byte
// with base plus the tail. Member order, spacing and escaping are therefore checked, as well as
// the values.
TEST_F(EngineRequests, PolishSendsItsMembersInOrderAndOnlyTheOptionalOnesThatApply) {
    // The required members in the order the body must carry them, renamed to snake_case. The
    // string is left unclosed so that each case's tail can close it.
    const std::string base =
        R"({"transcript":"so um hello there","style":"casual","mode":"dictation","app_package":"org.gnome.Mail",)"
        R"("app_label":"Mail","app_kind":"email","field_hint":"Message","before_text":"Dear Bo,",)"
        R"("vocabulary":["Kelvo"],"folders":["Ideas","Work"])";
    std::string long_now;
    for (int i = 0; i < 100; ++i) long_now += "\u00E9";  // two bytes each: the cut counts characters
    std::string cut_now;
    // The expected result: the first 80 characters of long_now, which is 160 bytes. A cut taken at
    // 80 bytes would give a different string.
    for (int i = 0; i < 80; ++i) cut_now += "\u00E9";
    struct Case {
        json extra;
        std::string tail;  // what follows the required members
    };
    // Instructions are sent only when not blank, and then with their spaces kept. now is sent only
    // when tags is true, as "" when absent or null, and it is dropped when tags is false even if
    // it was given. A null member counts as absent.
    const Case cases[] = {
        {json::object(), "}"},
        {{{"instructions", "   "}}, "}"},
        {{{"instructions", "  be brief  "}}, R"(,"instructions":"  be brief  "})"},
        {{{"tags", true}}, R"(,"tags":true,"now":""})"},
        {{{"tags", false}, {"now", "2026-01-05 10:00"}}, "}"},
        {{{"tags", true}, {"now", long_now}}, R"(,"tags":true,"now":")" + cut_now + "\"}"},
        {{{"tags", true}, {"now", nullptr}, {"instructions", nullptr}}, R"(,"tags":true,"now":""})"},
    };
    // The route is registered once before the loop, so every case gets the same reply, and
    // requests().back() is always the latest case's request.
    service.on("POST", "/polish", {200, R"({"text":"Hello there."})"});
    for (const auto& c : cases) {
        json args = polish_args();
        args.update(c.extra);
        ::testing::internal::CaptureStdout();
        // Standard output is captured and thrown away only to keep the polish timing line out of
        // the test log. That line is checked in the next test.
        auto a = test::call("kelvo_polish", args);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(a.ok) << a.error;
        // Streaming c.extra names the failing case, since all cases run in one loop.
        EXPECT_EQ(service.requests().back().body, base + c.tail) << c.extra;
    }
    // Signed out the request still goes, without a token; signed in it carries one.
    EXPECT_FALSE(service.requests().back().header("Authorization"));
    // sign_in stores a session in the sim keyring and resets the cached one, so the next call
    // loads it from there; its access token acc-1 becomes the bearer token.
    sign_in();
    ::testing::internal::CaptureStdout();
    test::call("kelvo_polish", polish_args());
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(service.requests().back().header("Authorization"), "Bearer acc-1");
}

TEST_F(EngineRequests, PolishResultsFallBackToDefaultsAndLogTheirTiming) {
    // The result always has all nine members. Any that are missing or of the wrong type in the
    // reply take these values, and warning and when stay null unless the reply gives them.
    const json defaults = {{"text", "Hi."},  {"folder_action", ""}, {"folder_name", ""},
                           {"folder_content", ""}, {"engine", ""},   {"warning", nullptr},
                           {"tags", json::array()}, {"people", json::array()}, {"when", nullptr}};
    struct Case {
        std::string reply;
        json result;  // null: fails
        std::string error;
        std::string log;
    };
    // Wrong types fall back to defaults, tags keep only strings, and a negative or fractional
    // ms.polish is logged as 0. An empty engine is logged as "?". A blank or missing text, or a
    // reply that is not an object, fails as empty reply but still writes its line.
    const Case cases[] = {
        {R"({"text":"Hi."})", defaults, "", "[polish] 250 ms round trip, server 0 ms, engine ?\n"},
        {R"({"text":"  Hi.\n","folder_action":"add","folder_name":"Work","folder_content":"Hi","engine":"e2",)"
         R"("warning":"slow","tags":["a",3,"b"],"people":["Bo"],"when":{"date":"2026-01-06"},"ms":{"polish":120}})",
         {{"text", "  Hi.\n"}, {"folder_action", "add"}, {"folder_name", "Work"}, {"folder_content", "Hi"},
          {"engine", "e2"}, {"warning", "slow"}, {"tags", {"a", "b"}}, {"people", {"Bo"}},
          {"when", {{"date", "2026-01-06"}}}},
         "", "[polish] 250 ms round trip, server 120 ms, engine e2\n"},
        {R"({"text":"Hi.","folder_action":7,"warning":5,"tags":"x","when":"tomorrow","ms":{"polish":-3}})", defaults,
         "", "[polish] 250 ms round trip, server 0 ms, engine ?\n"},
        {R"({"text":"Hi.","ms":{"polish":1.5},"engine":"line\nbreak"})", [&] {
             // Only engine differs from the defaults: the result keeps the raw string with its
             // newline, while the log line turns the newline into a space.
             json r = defaults;
             r["engine"] = "line\nbreak";
             return r;
         }(),
         "", "[polish] 250 ms round trip, server 0 ms, engine line break\n"},
        // A name that would start a line of its own in a log viewer, and one longer than a name may be.
        {R"({"text":"Hi.","engine":"e\u0085[polish] forged\u2028x\u202Ey"})", [&] {
             // The result returns these bytes unchanged; only the log line replaces the
             // line-breaking and direction characters with spaces.
             json r = defaults;
             r["engine"] = "e\xC2\x85[polish] forged\xE2\x80\xA8x\xE2\x80\xAEy";
             return r;
         }(),
         "", "[polish] 250 ms round trip, server 0 ms, engine e [polish] forged x y\n"},
        {R"({"text":"Hi.","engine":")" + std::string(79, 'x') + "\xC3\xA9" + std::string(20, 'y') + R"("})",
         [&] {
             // The result keeps all 100 characters. The log line is cut after the 79 x's with a
             // closing mark, so the two-byte character is never split.
             json r = defaults;
             r["engine"] = std::string(79, 'x') + "\xC3\xA9" + std::string(20, 'y');
             return r;
         }(),
         "", "[polish] 250 ms round trip, server 0 ms, engine " + std::string(79, 'x') + "\xE2\x80\xA6\n"},
        {R"({"text":"   ","ms":{"polish":9}})", nullptr, "ai_unavailable: empty reply",
         "[polish] 250 ms round trip, server 9 ms, engine ?\n"},
        {R"({"engine":"e"})", nullptr, "ai_unavailable: empty reply",
         "[polish] 250 ms round trip, server 0 ms, engine e\n"},
        {R"(["Hi"])", nullptr, "ai_unavailable: empty reply", "[polish] 250 ms round trip, server 0 ms, engine ?\n"},
    };
    for (const auto& c : cases) {
        test::Reply reply{200, c.reply};
        // The lambda captures this to reach the fixture's sim clock. A fresh Reply is built per
        // case because each body differs.
        reply.on_answer = [this] { clock.advance(std::chrono::milliseconds(250)); };
        service.on("POST", "/polish", reply);
        auto [a, log] = logged_call("kelvo_polish", polish_args());
        EXPECT_EQ(log, c.log) << c.reply;
        // An empty error marks a case that should succeed; failing cases check only the error
        // text.
        if (c.error.empty()) {
            ASSERT_TRUE(a.ok) << c.reply << ": " << a.error;
            EXPECT_EQ(json(a.value), c.result) << c.reply;
        } else {
            EXPECT_EQ(a.error, c.error) << c.reply;
        }
    }
    // A failed call passes its error through and writes no line.
    service.on("POST", "/polish", {429, R"({"code":"service_busy","error":"queue full"})"});
    auto [failed, log] = logged_call("kelvo_polish", polish_args());
    EXPECT_EQ(failed.error, "service_busy: queue full");
    EXPECT_EQ(log, "");
}

// The reply's text comes back exactly, newlines included. A blank text, a non-string text or a
// non-object reply fails, and no case writes a log line.
TEST_F(EngineRequests, OrganiseForwardsTheNotesAndReturnsTheTextUntouched) {
    const json notes = {{{"ref", 1}, {"folder", "Work"}, {"time", "09:00"}, {"app", "Mail"}, {"text", "call Bo"},
                         {"done", false}}};
    std::vector<http::Request> sent;
    // The tap receives each outgoing http::Request, which is the only place its timeout can be
    // read.
    http::set_request_tap([&](const http::Request& r) { sent.push_back(r); });
    struct Case {
        std::string reply;
        bool ok;
        json value;
    };
    const Case cases[] = {
        {R"({"text":"\n\nCall Bo first.\n"})", true, "\n\nCall Bo first.\n"},
        {R"({"text":" \n "})", false, "ai_unavailable: empty reply"},
        {R"({"text":3})", false, "ai_unavailable: empty reply"},
        {"[]", false, "ai_unavailable: empty reply"},
    };
    for (const auto& c : cases) {
        service.on("POST", "/organise", {200, c.reply});
        auto [a, log] = logged_call("kelvo_organise", {{"instruction", "what first?"}, {"today", "2026-01-05"},
                                                       {"scope", "all notes"}, {"notes", notes}});
        EXPECT_EQ(a.ok, c.ok) << c.reply;
        // Successful cases compare the value, and failing ones the error, against the same value
        // column.
        EXPECT_EQ(c.ok ? json(a.value) : json(a.error), c.value) << c.reply;
        EXPECT_EQ(log, "");
    }
    http::set_request_tap({});
    auto body = json::parse(service.requests().back().body);
    // Checks that the body starts with the four members in this order. The notes themselves are
    // compared after parsing.
    EXPECT_EQ(service.requests().back().body.rfind(R"({"instruction":"what first?","today":"2026-01-05","scope":"all notes","notes":[)", 0), 0u);
    EXPECT_EQ(body["notes"], notes);
    ASSERT_FALSE(sent.empty());
    // Organise requests use a 90 s timeout.
    EXPECT_EQ(sent.back().timeout, std::chrono::milliseconds(90'000));
}

// The task is matched case-sensitively, so "Ask" and "" are refused. A request that is an array, a
// string or null is refused as well, before anything is sent.
TEST_F(EngineRequests, FolderTasksOutsideTheFiveOrWithoutAnObjectAreRefusedUnsent) {
    const std::pair<std::string, json> cases[] = {
        {"summarise", json::object()}, {"Ask", json::object()}, {"", json::object()},
        {"ask", json::array()},        {"tag", "notes"},        {"find", nullptr},
    };
    for (const auto& [task, request] : cases) {
        auto [a, log] = logged_call("kelvo_folder_ai", {{"task", task}, {"request", request}});
        EXPECT_EQ(a.error, "bad_request: unknown folder task") << task << " " << request;
        EXPECT_EQ(log, "");
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(EngineRequests, FolderTasksSetTheTaskAndLogCountsAndTiming) {
    // The 75 ms clock advance is the round trip in the log, and ms.organise supplies the server
    // time.
    test::Reply reply{200, R"({"answer":"Bo","notes":2,"ms":{"organise":40},"engine":"e3"})"};
    reply.on_answer = [this] { clock.advance(std::chrono::milliseconds(75)); };
    service.on("POST", "/organise", reply);
    // The request's own task "old" is replaced by the chosen task in what is sent.
    const json request = {{"task", "old"}, {"question", "who?"}, {"notes", {"a", "b", "c"}}};
    auto [a, log] = logged_call("kelvo_folder_ai", {{"task", "ask"}, {"request", request}});
    ASSERT_TRUE(a.ok) << a.error;
    // The reply object is returned whole, member order included.
    EXPECT_EQ(a.value, nlohmann::ordered_json::parse(R"({"answer":"Bo","notes":2,"ms":{"organise":40},"engine":"e3"})"));
    // "3 notes sent" counts the notes array in the request; "2 used" is the reply's notes number.
    EXPECT_EQ(log, "[folder ai] ask: 3 notes sent, 2 used, 75 ms round trip, server 40 ms, engine e3\n");
    auto sent = json::parse(service.requests().back().body);
    EXPECT_EQ(sent["task"], "ask");
    EXPECT_EQ(sent["question"], "who?");

    service.on("POST", "/organise", {200, R"({"notes":"x"})"});
    // When notes is not an array in the request, or not a number in the reply, both counts are 0.
    // With no clock advance the round trip is 0 ms, and with no engine the line shows "?".
    std::tie(a, log) = logged_call("kelvo_folder_ai", {{"task", "briefing"}, {"request", {{"notes", "none"}}}});
    EXPECT_EQ(log, "[folder ai] briefing: 0 notes sent, 0 used, 0 ms round trip, server 0 ms, engine ?\n");

    service.on("POST", "/organise", {503, R"({"code":"service_busy","error":"later"})"});
    std::tie(a, log) = logged_call("kelvo_folder_ai", {{"task", "tag"}, {"request", {{"notes", {1}}}}});
    EXPECT_EQ(a.error, "service_busy: later");
    // A failure still logs the task and the count sent, then only the error code instead of the
    // timing.
    EXPECT_EQ(log, "[folder ai] tag: 1 notes sent, failed: service_busy\n");
}

}  // namespace
}  // namespace kelvo
