// Records keep their members in the order they are written: the bodies the
// service receives, the replies handed on unchanged, and the records made here.
#include <functional>
#include <future>

#include <gtest/gtest.h>

#include "app/bridge/dispatcher.h"

#include "cloud/account/email_sign_in.h"
#include "cloud/account/profile.h"
#include "cloud/kelvo_server/engine_requests.h"
#include "cloud/kelvo_server/sync_exchanges.h"
#include "cloud_fixture.h"

namespace kelvo {
namespace {

using ojson = nlohmann::ordered_json;

// The fixture adds quietly() to the cloud fixture so calls that log do not clutter the test
// output.
struct MemberOrder : test::CloudTest {
    // Runs `call` with its log lines kept out of the test's output.
    cloud::Result quietly(const std::function<cloud::Result()>& call) {
        ::testing::internal::CaptureStdout();
        auto r = call();
        ::testing::internal::GetCapturedStdout();
        return r;
    }
};

// Bodies are compared as raw text, so any reordering or reformatting of members fails the test.
TEST_F(MemberOrder, BodiesForwardedToTheServiceKeepTheOrderTheyCameIn) {
    sign_in();
    // The members are deliberately not in alphabetical order, so a sorting JSON type would change
    // the text.
    const std::string note = R"({"ref":1,"folder":"Work","time":"09:00","app":"Mail","text":"call Bo","done":false})";
    const std::string change =
        R"({"kind":"note","id":"n1","base_rev":null,"data":{"folder_id":"f1","text":"call Bo",)"
        R"("created_at":"2026-01-05T09:00:00Z","edited_at":"2026-01-05T09:00:00Z","done":false,"pinned":false,)"
        R"("tags":[],"people":[],"when":null,"remind_at":null}})";
    service.on("POST", "/organise", {200, R"({"text":"Done."})"});
    service.on("POST", "/sync/push", {200, "{}"});
    struct Case {
        std::function<cloud::Result()> call;
        std::string path;
        std::string body;
    };
    const Case cases[] = {
        {[&] {
             return cloud::organise(ojson::parse(R"({"instruction":"sum up","today":"2026-01-05","scope":"all",)"
                                                 R"("notes":[)" + note + "]}"));
         },
         "/organise", R"({"instruction":"sum up","today":"2026-01-05","scope":"all","notes":[)" + note + "]}"},
        // The task replaces the request's own member where it stands.
        {[&] { return cloud::folder_ai("ask", ojson::parse(R"({"question":"who?","task":"old","notes":[)" + note + "]}")); },
         "/organise", R"({"question":"who?","task":"ask","notes":[)" + note + "]}"},
        {[&] { return cloud::sync_push(ojson::parse("[" + change + "]")); }, "/sync/push",
         R"({"changes":[)" + change + "]}"},
    };
    for (const auto& c : cases) {
        auto r = quietly(c.call);
        EXPECT_TRUE(r.ok()) << r.error;
        // back() takes the latest request on the path, because two cases post to /organise.
        EXPECT_EQ(service.requests("POST", c.path).back().body, c.body);
    }
}

// The same records sent by the page as call messages: the command hands them on as written.
TEST_F(MemberOrder, CommandsForwardThePagesRecordsInTheOrderItWroteThem) {
    sign_in();
    const std::string note = R"({"time":"09:00","ref":1,"text":"call Bo","folder":"Work","done":false})";
    const std::string change =
        R"({"kind":"note","id":"n1","base_rev":null,"data":{"text":"call Bo","folder_id":"f1",)"
        R"("tags":[],"when":null,"done":false,"created_at":"2026-01-05T09:00:00Z"}})";
    service.on("POST", "/organise", {200, R"({"text":"Done."})"});
    service.on("POST", "/sync/push", {200, "{}"});
    struct Case {
        std::string message, path, body;
    };
    const Case cases[] = {
        {R"({"cmd":"kelvo_organise","args":{"instruction":"sum up","today":"2026-01-05","scope":"all","notes":[)" +
             note + "]}}",
         "/organise", R"({"instruction":"sum up","today":"2026-01-05","scope":"all","notes":[)" + note + "]}"},
        {R"({"cmd":"kelvo_folder_ai","args":{"task":"ask","request":{"question":"who?","notes":[)" + note + "]}}}",
         "/organise", R"({"question":"who?","notes":[)" + note + R"(],"task":"ask"})"},
        {R"({"cmd":"kelvo_sync_push","args":{"changes":[)" + change + "]}}", "/sync/push",
         R"({"changes":[)" + change + "]}"},
    };
    for (const auto& c : cases) {
        // The first 40 characters of the message identify the failing case.
        SCOPED_TRACE(c.message.substr(0, 40));
        // The answer arrives through a callback. The shared promise lets the test block on its
        // future until the callback has set it, and the lambda's copy keeps the promise alive.
        auto answer = std::make_shared<std::promise<bridge::Answer>>();
        ::testing::internal::CaptureStdout();
        bridge::invoke_message({}, c.message, [answer](const bridge::Answer& a) { answer->set_value(a); });
        const bridge::Answer a = answer->get_future().get();
        ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(a.ok) << a.error;
        EXPECT_EQ(service.requests("POST", c.path).back().body, c.body);
    }
}

// Replies passed through are compared with dump(), which is compact, so equal text proves the
// service's member order and values were kept.
TEST_F(MemberOrder, RepliesHandedOnUnchangedKeepTheServicesOrder) {
    sign_in();
    struct Case {
        std::string method, path, reply;
        std::function<cloud::Result()> call;
    };
    const Case cases[] = {
        {"GET", "/sync/changes",
         R"({"more":true,"cursor":"12.5","changes":[{"kind":"note","id":"n1","rev":3,"data":{"text":"x","folder_id":"f"}}]})",
         [] { return cloud::sync_changes(std::nullopt); }},
        {"POST", "/sync/push", R"({"rejected":[],"conflicts":[],"accepted":[{"rev":4,"id":"n1"}]})",
         [] { return cloud::sync_push(ojson::array()); }},
        {"POST", "/sync/erase", R"({"erased":3,"done":true})", [] { return cloud::sync_erase(); }},
        {"POST", "/organise", R"({"text":"Bo","notes":2,"engine":"e"})",
         [] { return cloud::folder_ai("ask", ojson::object()); }},
    };
    for (const auto& c : cases) {
        // Each case registers its own route just before its call, so each call gets the reply
        // listed with it.
        service.on(c.method, c.path, {200, c.reply});
        auto r = quietly(c.call);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.value.dump(), c.reply);
    }
}

// No sign_in() here: verify_code creates the session itself, and set_name then uses it.
TEST_F(MemberOrder, RecordsMadeForThePageKeepTheirOrder) {
    // The reply's members come back in the client's own order. Members the reply lacks are filled
    // with "", [] or null.
    service.on("POST", "/polish", {200, R"({"when":{"date":"2026-01-06"},"tags":["a"],"text":"Hi."})"});
    // The single full_name in the user metadata is split at its space into first_name and
    // last_name in the status record.
    service.on("POST", "/auth/v1/verify",
               {200, R"({"user":{"user_metadata":{"full_name":"Ada Lovelace"},"id":"u-9","email":"ada@example.com"},)"
                     R"("refresh_token":"ref-9","access_token":"acc-9"})"});
    service.on("PUT", "/auth/v1/user", {200, "{}"});
    const ojson polish_args = {{"transcript", "hi"}, {"style", "casual"},     {"mode", "dictation"},
                               {"appPackage", ""},   {"appLabel", ""},        {"appKind", "other"},
                               {"fieldHint", ""},    {"beforeText", ""},      {"vocabulary", ojson::array()},
                               {"folders", ojson::array()}};
    const std::string status =
        R"({"signed_in":true,"email":"ada@example.com","user_id":"u-9","first_name":"Ada","last_name":"Lovelace"})";
    struct Case {
        std::function<cloud::Result()> call;
        std::string record;
    };
    const Case cases[] = {
        {[&] { return cloud::polish(polish_args); },
         R"({"text":"Hi.","folder_action":"","folder_name":"","folder_content":"","engine":"","warning":null,)"
         R"("tags":["a"],"people":[],"when":{"date":"2026-01-06"}})"},
        {[] { return account::verify_code("ada@example.com", "123456"); }, status},
        {[] { return account::set_name("Ada", "Lovelace"); }, status},
    };
    // Cases run in order, and set_name depends on the session that verify_code stored.
    for (const auto& c : cases) {
        auto r = quietly(c.call);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.value.dump(), c.record);
    }
}

}  // namespace
}  // namespace kelvo
