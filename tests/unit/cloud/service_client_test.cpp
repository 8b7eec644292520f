// The service client: how replies become values or error strings, what every
// request carries, the single retry after a rejected token, transport failures,
// and the readiness and warm-up commands.
#include <gtest/gtest.h>

#include "cloud/kelvo_server/service.h"
#include "cloud/kelvo_server/service_reply.h"
#include "cloud_fixture.h"

namespace kelvo {
namespace {

using nlohmann::json;
using test::Reply;

// On success any JSON value is returned, even a bare number. The error code comes from the body's
// code member only when it is a string. Otherwise 404 gives not_found and every other status gives
// server_error. The message is the body's error text, or else the status line.
TEST(ServiceReply, StatusAndBodyBecomeAValueOrAnErrorString) {
    struct Case {
        int status;
        std::string body;
        std::string error;  // "" = success
    };
    const Case cases[] = {
        {200, R"({"text":"hi"})", ""},
        {201, "[1,2]", ""},
        {200, "3", ""},
        {200, "OK", "server_error: unreadable reply"},
        {200, "", "server_error: unreadable reply"},
        {200, std::string(300, '[') + std::string(300, ']'), "server_error: unreadable reply"},
        {404, "<html>Not here</html>", "not_found: 404 Not Found"},
        {404, R"({"code":"not_found","error":"no such folder"})", "not_found: no such folder"},
        {500, "", "server_error: 500 Internal Server Error"},
        {503, R"({"error":"try later"})", "server_error: try later"},
        {400, R"({"code":42,"error":"bad"})", "server_error: bad"},
        {409, R"({"code":"sync_reset"})", "sync_reset: 409 Conflict"},
        {401, R"({"code":"sign_in","error":"token expired"})", "sign_in: token expired"},
        {599, "[]", "server_error: 599 <unknown status code>"},
    };
    for (const auto& c : cases) {
        auto r = cloud::service_reply(c.status, c.body);
        EXPECT_EQ(r.error, c.error) << c.status << " " << c.body.substr(0, 40);
        if (c.error.empty()) {
            EXPECT_EQ(r.value, json::parse(c.body));
        }
    }
}

using ServiceClient = test::CloudTest;

TEST_F(ServiceClient, RequestsCarryTheDeviceTheAgentAndTheBody) {
    service.on("POST", "/echo", {200, R"({"fine":true})"});
    // The fourth field supplies the bearer token that appears in the Authorization header below.
    cloud::ServiceRequest request{"POST", "/echo", {{"b", 1}, {"a", "x"}}, std::string("tok"), std::nullopt};
    auto r = cloud::service_request(request);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.value, json({{"fine", true}}));
    auto seen = service.requests("POST", "/echo");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body, R"({"b":1,"a":"x"})");  // members keep their order
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].header("X-KelvoFlow-Device"), test::test_device_id);
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(seen[0].header("User-Agent"), http::user_agent());
    // Only the prefix is fixed. The system part inside the parentheses depends on the machine.
    EXPECT_EQ(http::user_agent().rfind("KelvoFlow-Linux/1.3.7 (", 0), 0u) << http::user_agent();

    // GET sends no body; no identifier means no header at all, not an empty one.
    cloud::set_device_id_for_tests(std::string());
    service.on("GET", "/plain", {200, "{}"});
    // The GET's body member is not sent, and the query string reaches the service unchanged in the
    // target.
    ASSERT_TRUE(cloud::service_request({"GET", "/plain?limit=5", {{"ignored", true}}, std::nullopt, std::nullopt}).ok());
    auto get = service.requests("GET", "/plain");
    ASSERT_EQ(get.size(), 1u);
    EXPECT_EQ(get[0].target, "/plain?limit=5");
    EXPECT_EQ(get[0].body, "");
    EXPECT_FALSE(get[0].header("X-KelvoFlow-Device"));
    EXPECT_FALSE(get[0].header("Authorization"));
}

// A connection cut mid-body, a reply over the size limit and a refused connection all become
// no_internet.
TEST_F(ServiceClient, TransportFailuresAreNoInternet) {
    service.on("GET", "/dropped", {200, R"({"half":)", "application/json", /*drop=*/true});
    // The body is ten bytes past the client's default reply limit.
    service.on("GET", "/huge", {200, std::string(cloud::default_service_params().reply_limit_bytes + 10, ' ')});
    auto dropped = cloud::service_request({"GET", "/dropped", {}, std::nullopt, std::nullopt});
    EXPECT_EQ(cloud::error_code(dropped.error), "no_internet") << dropped.error;
    auto huge = cloud::service_request({"GET", "/huge", {}, std::nullopt, std::nullopt});
    EXPECT_EQ(huge.error, "no_internet: the reply is larger than 33554432 bytes");
    service.stop();
    auto refused = cloud::service_request({"GET", "/health", {}, std::nullopt, std::nullopt});
    EXPECT_EQ(cloud::error_code(refused.error), "no_internet");
    // Only the prefix is fixed. The transport's own message follows, so the test only checks that
    // something comes after it.
    EXPECT_GT(refused.error.size(), std::string("no_internet: ").size());  // the client's own words follow
}

// The service rejects the token: one refresh, one repeat, never more.
TEST_F(ServiceClient, ARejectedTokenIsRefreshedOnceAndTheCallRepeatedOnce) {
    sign_in();
    const std::string refreshed = R"({"access_token":"acc-2","refresh_token":"ref-2","expires_in":3600})";
    const std::string rejected = R"({"code":"sign_in","error":"token revoked"})";
    const Reply cut_off{200, R"({"half":)", "application/json", true};
    struct Case {
        std::vector<Reply> replies;  // of the service, in order
        Reply refresh;
        std::string error;  // "" = success; otherwise how it begins
        size_t requests;
        size_t refreshes;
    };
    const Case cases[] = {
        {{{401, rejected}, {200, R"({"ok":1})"}}, {200, refreshed}, "", 2, 1},
        {{{401, rejected}, {401, rejected}}, {200, refreshed}, "sign_in: token revoked", 2, 1},
        {{{401, R"({"code":"other"})"}}, {200, refreshed}, "other: 401 Unauthorized", 1, 0},
        // The refresh could not be sent: the session stays, and the answer says why.
        {{{401, rejected}}, cut_off, "no_internet: ", 1, 1},
    };
    for (const auto& c : cases) {
        // A fresh server per case starts with empty request counts and one-shot queues.
        // set_endpoints_for_tests points the client at it.
        test::StandIn fresh;
        cloud::set_endpoints_for_tests(cloud::Endpoints{fresh.origin(), fresh.origin(), "k", fresh.origin()});
        for (const auto& r : c.replies) fresh.once("GET", "/me", r);
        fresh.on("POST", "/auth/v1/token", c.refresh);
        // Signing in again each time restores acc-1 after an earlier case refreshed the token to
        // acc-2.
        sign_in();
        ::testing::internal::CaptureStdout();
        // The fourth field is true here and false in the next test, where it marks sign-in as
        // optional.
        auto r = cloud::service_call({"GET", "/me", {}, true, std::nullopt});
        ::testing::internal::GetCapturedStdout();
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok()) << r.error;
        } else {
            EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
        }
        auto calls = fresh.requests("GET", "/me");
        ASSERT_EQ(calls.size(), c.requests);
        EXPECT_EQ(calls[0].header("Authorization"), "Bearer acc-1");
        if (c.requests == 2) {
            EXPECT_EQ(calls[1].header("Authorization"), "Bearer acc-2");
        }
        EXPECT_EQ(fresh.requests("POST", "/auth/v1/token").size(), c.refreshes);
        // The session survives every case, including the failed refresh.
        EXPECT_TRUE(account::current_session());
    }
}

// With sign-in required and no session, the call fails before anything is sent.
TEST_F(ServiceClient, SignInRequiredWithoutASessionSendsNothing) {
    auto r = cloud::service_call({"GET", "/me", {}, true, std::nullopt});
    EXPECT_EQ(r.error, "sign_in: not signed in");
    // Optional sign-in: the request goes out without a token, and a "sign_in" reply is not retried.
    service.on("POST", "/polish", {401, R"({"code":"sign_in"})"});
    r = cloud::service_call({"POST", "/polish", json::object(), false, std::nullopt});
    // The body has no error member, so the message is the status line.
    EXPECT_EQ(r.error, "sign_in: 401 Unauthorized");
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_FALSE(service.requests()[0].header("Authorization"));
}

// The status command is true only for a 2xx status. The sync and folder_ai flags are true only for
// JSON true, and they are read from the body whatever the status. Each readiness command logs one
// line with its answer.
TEST_F(ServiceClient, ReadinessProbes) {
    struct Case {
        int status;
        std::string body;
        bool reachable, sync, folder_ai;
    };
    const Case cases[] = {
        {200, R"({"sync":true,"folder_ai":true})", true, true, true},
        {200, "OK", true, false, false},
        {200, R"({"sync":"true","folder_ai":1})", true, false, false},
        {503, R"({"sync":true,"folder_ai":false})", false, true, false},  // features read whatever the status
        {500, "", false, false, false},
        {200, std::string(2 << 20, ' '), true, false, false},  // a huge body is cut off; the status still counts
    };
    for (const auto& c : cases) {
        service.on("GET", "/health", {c.status, c.body});
        EXPECT_EQ(test::call("kelvo_status", json::object()).value, c.reachable) << c.body;
        auto [sync, sync_log] = logged_call("kelvo_sync_ready", json::object());
        EXPECT_EQ(sync.value, c.sync) << c.body;
        EXPECT_EQ(sync_log, std::string("[sync] server has it: ") + (c.sync ? "true" : "false") + "\n");
        auto [ai, ai_log] = logged_call("kelvo_folder_ai_ready", json::object());
        EXPECT_EQ(ai.value, c.folder_ai) << c.body;
        EXPECT_EQ(ai_log, std::string("[folder ai] server has it: ") + (c.folder_ai ? "true" : "false") + "\n");
    }
    // The probe never carries the token and waits at most 8 s.
    sign_in();
    std::vector<http::Request> sent;
    // The tap sees each outgoing http::Request, and its timeout with it. The tap is cleared
    // straight after so later calls are not recorded.
    http::set_request_tap([&](const http::Request& r) { sent.push_back(r); });
    test::call("kelvo_status", json::object());
    http::set_request_tap({});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].timeout, std::chrono::milliseconds(8000));
    EXPECT_FALSE(service.requests().back().header("Authorization"));
}

// With nothing listening, both probes still answer false and log their line. Prewarm answers null
// and no error.
TEST_F(ServiceClient, WithTheServiceDownProbesSayFalseAndPrewarmStillAnswersNull) {
    service.stop();
    EXPECT_EQ(test::call("kelvo_status", json::object()).value, false);
    auto [sync, log] = logged_call("kelvo_sync_ready", json::object());
    EXPECT_EQ(sync.value, false);
    EXPECT_EQ(log, "[sync] server has it: false\n");
    auto warm = test::call("kelvo_prewarm", json::object());
    EXPECT_TRUE(warm.ok);
    EXPECT_TRUE(warm.value.is_null());
}

TEST_F(ServiceClient, PrewarmWaitsForTheServiceWithoutATokenOrItsOwnTimeOut) {
    sign_in();
    std::promise<void> open;
    // The reply is held back until the shared future is ready, so the prewarm request stays
    // pending at the service.
    service.on("GET", "/prewarm", {500, "", "text/plain", false, open.get_future().share()});
    std::vector<http::Request> sent;
    http::set_request_tap([&](const http::Request& r) { sent.push_back(r); });
    auto pending = std::async(std::launch::async, [] { return test::call("kelvo_prewarm", json::object()); });
    while (service.requests().empty()) std::this_thread::yield();
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    open.set_value();
    // Even the held-back 500 reply leaves prewarm answering null.
    EXPECT_TRUE(pending.get().value.is_null());
    http::set_request_tap({});
    ASSERT_EQ(sent.size(), 1u);
    // The empty timeout means the prewarm request waits as long as the service takes.
    EXPECT_FALSE(sent[0].timeout);
    EXPECT_FALSE(service.requests()[0].header("Authorization"));
}

}  // namespace
}  // namespace kelvo
