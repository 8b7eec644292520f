// The session: its keyring layout, building it from auth replies, the auth
// error kinds, e-mail sign-in, refresh (shared by concurrent callers, signing
// out only when the service says the session is dead) and sign-out.
#include <future>

#include <gtest/gtest.h>

#include "cloud/account/auth_request.h"
#include "cloud/account/pkce.h"
#include "cloud/account/session_reply.h"
#include "cloud/account/tokens.h"
#include "cloud/kelvo_server/service.h"
#include "cloud_fixture.h"

namespace kelvo {
namespace {

using account::Session;
using nlohmann::json;

TEST(SessionKeyring, LayoutAndTheMalformedCasesItTolerates) {
    const Session full{"a", "r", 1767607200, "e@x.io", "u1", "Ada", "Lovelace"};
    EXPECT_EQ(account::session_to_keyring_text(full),
              R"({"access_token":"a","refresh_token":"r","expires_at":1767607200,"email":"e@x.io","user_id":"u1",)"
              R"("first_name":"Ada","last_name":"Lovelace"})");
    struct Case {
        std::string text;
        std::optional<Session> session;
    };
    const Case cases[] = {
        {account::session_to_keyring_text(full), full},
        {R"({"access_token":"a","extra":[1]})", Session{"a", "", 0, "", "", "", ""}},
        {"  {}\n", Session{}},
        {R"({"access_token":"a"} trailing)", std::nullopt},
        {R"({"access_token":"a"}{"b":1})", std::nullopt},
        {R"({"expires_at":"1767607200"})", std::nullopt},
        {R"({"expires_at":-1})", std::nullopt},
        {R"({"expires_at":1.5})", std::nullopt},
        {R"({"email":3})", std::nullopt},
        {R"(["a","r"])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(account::session_from_keyring_text(c.text), c.session) << c.text;
}

TEST(SessionReply, TokensExpiryAndNames) {
    const uint64_t now = 1000;
    const auto with_user = [](json meta) {
        return json{{"access_token", "a"}, {"refresh_token", "r"}, {"user", {{"id", "u"}, {"email", "e@x.io"},
                                                                              {"user_metadata", meta}}}};
    };
    struct Case {
        json reply;
        std::optional<Session> session;
    };
    const Case cases[] = {
        {{{"access_token", "a"}, {"refresh_token", "r"}, {"expires_at", 5000}, {"expires_in", 60}},
         Session{"a", "r", 5000, "", "", "", ""}},
        {{{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 3600}}, Session{"a", "r", 4600, "", "", "", ""}},
        {{{"access_token", "a"}, {"refresh_token", "r"}, {"expires_at", -5}, {"expires_in", "60"}},
         Session{"a", "r", 4600, "", "", "", ""}},
        {{{"access_token", "a"}, {"refresh_token", "r"}, {"user", "nobody"}}, Session{"a", "r", 4600, "", "", "", ""}},
        {with_user({{"first_name", " Ada "}, {"last_name", "Lovelace"}}),
         Session{"a", "r", 4600, "e@x.io", "u", "Ada", "Lovelace"}},
        {with_user({{"given_name", "Ada"}, {"family_name", "King"}, {"last_name", " "}}),
         Session{"a", "r", 4600, "e@x.io", "u", "Ada", "King"}},
        {with_user({{"full_name", "Ada King Lovelace"}, {"last_name", "Ignored"}}),
         Session{"a", "r", 4600, "e@x.io", "u", "Ada", "King Lovelace"}},
        {with_user({{"name", "Ada"}, {"full_name", 7}}), Session{"a", "r", 4600, "e@x.io", "u", "Ada", ""}},
        {with_user({{"first_name", "Ada"}}), Session{"a", "r", 4600, "e@x.io", "u", "Ada", ""}},
        {{{"access_token", "a"}}, std::nullopt},
        {{{"access_token", 1}, {"refresh_token", "r"}}, std::nullopt},
        {json::array(), std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(account::session_from_reply(c.reply, now), c.session) << c.reply;
}

TEST(AuthErrors, KindsByStatusCodeAndPath) {
    struct Case {
        int status;
        const char* err;
        const char* path;
        const char* kind;
    };
    const Case cases[] = {
        {429, "", "/otp", "too_many_requests"},
        {400, "over_email_send_rate_limit", "/otp", "too_many_requests"},
        {400, "over_request_rate_limit", "/verify", "too_many_requests"},
        {403, "", "/verify", "wrong_code"},
        {401, "otp_expired", "/verify", "wrong_code"},
        {422, "validation_failed", "/otp", "bad_email"},
        {400, "email_address_invalid", "/otp", "bad_email"},
        {401, "refresh_token_already_used", "/token?grant_type=refresh_token", "sign_in"},
        {404, "session_not_found", "/user", "sign_in"},
        {400, "", "/token?grant_type=pkce", "sign_in"},
        {400, "", "/otp", "accounts_unavailable"},
        {500, "", "/token?grant_type=refresh_token", "accounts_unavailable"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(account::auth_error_kind(c.status, c.err, c.path), c.kind) << c.status << " " << c.err;
}

using Account = test::CloudTest;

TEST_F(Account, AuthRequestsCarryTheKeyAndReportTheErrorDetail) {
    struct Case {
        test::Reply reply;
        std::string error;
    };
    const Case cases[] = {
        {{429, R"({"error_code":"over_email_send_rate_limit","error":"ignored"})"},
         "too_many_requests: 429 Too Many Requests over_email_send_rate_limit"},
        {{500, "<html>down</html>", "text/html"}, "accounts_unavailable: 500 Internal Server Error "},
        {{400, R"({"error":"invalid_grant"})"}, "sign_in: 400 Bad Request invalid_grant"},
        {{200, "not json"}, ""},
    };
    std::vector<http::Request> sent;
    http::set_request_tap([&](const http::Request& r) { sent.push_back(r); });
    for (const auto& c : cases) {
        service.on("POST", "/auth/v1/token", c.reply);
        auto r = account::auth_request({"POST", "/token?grant_type=refresh_token", {{"refresh_token", "x"}}, "tok"});
        EXPECT_EQ(r.error, c.error);
        if (r.ok()) {
            EXPECT_TRUE(r.value.is_null());
        }
    }
    http::set_request_tap({});
    auto seen = service.requests().back();
    EXPECT_EQ(seen.target, "/auth/v1/token?grant_type=refresh_token");
    EXPECT_EQ(seen.header("apikey"), test::test_auth_key);
    EXPECT_EQ(seen.header("Authorization"), "Bearer tok");
    EXPECT_FALSE(seen.header("X-KelvoFlow-Device"));
    EXPECT_EQ(sent.back().timeout, std::chrono::milliseconds(20'000));
}

TEST_F(Account, SendCodeTrimsAndLowersTheAddressAndRefusesWhatIsNotOne) {
    service.on("POST", "/auth/v1/otp", {200, "{}"});
    auto [a, log] = logged_call("account_send_code", {{"email", "  Ada.King@Example.COM \n"}});
    EXPECT_TRUE(a.ok);
    EXPECT_TRUE(a.value.is_null());
    EXPECT_EQ(log, "[account] sign-in code sent\n");
    EXPECT_EQ(service.requests().back().body, R"({"email":"ada.king@example.com","create_user":true})");
    for (const char* bad : {"ada.example.com", "ada king@example.com", "", "   "}) {
        auto [refused, quiet] = logged_call("account_send_code", {{"email", bad}});
        EXPECT_EQ(refused.error, "bad_email: not an email address") << bad;
        EXPECT_EQ(quiet, "");
    }
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(Account, VerifyCodeSendsTheDigitsAndKeepsTheSessionInTheKeyring) {
    service.once("POST", "/auth/v1/verify", {403, R"({"error_code":"otp_expired"})"});
    service.once("POST", "/auth/v1/verify", {200, R"({"user":{}})"});
    service.on("POST", "/auth/v1/verify",
               {200, R"({"access_token":"acc-9","refresh_token":"ref-9","expires_in":3600,)"
                     R"("user":{"id":"u-9","email":"ada@example.com","user_metadata":{"full_name":"Ada Lovelace"}}})"});
    const json args = {{"email", " ADA@example.com"}, {"code", "123 456"}};
    EXPECT_EQ(test::call("account_verify_code", args).error, "wrong_code: 403 Forbidden otp_expired");
    EXPECT_EQ(test::call("account_verify_code", args).error, "accounts_unavailable: no session in the reply");
    EXPECT_FALSE(keyring.stored(std::string(account::keyring_service), std::string(account::keyring_account)));
    auto [a, log] = logged_call("account_verify_code", args);
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value, nlohmann::ordered_json({{"signed_in", true}, {"email", "ada@example.com"}, {"user_id", "u-9"},
                             {"first_name", "Ada"}, {"last_name", "Lovelace"}}));
    EXPECT_EQ(log, "[account] signed in\n");
    EXPECT_EQ(service.requests().back().body, R"({"type":"email","email":"ada@example.com","token":"123456"})");
    auto stored = keyring.stored(std::string(account::keyring_service), std::string(account::keyring_account));
    ASSERT_TRUE(stored);
    EXPECT_EQ(account::session_from_keyring_text(*stored),
              (Session{"acc-9", "ref-9", test::sim_start + 3600, "ada@example.com", "u-9", "Ada", "Lovelace"}));
}

TEST_F(Account, ASessionSurvivesARestartAndAKeyringThatCannotSaveKeepsItInMemory) {
    sign_in();  // stored in the keyring by an earlier run
    EXPECT_EQ(test::call("account_status", json::object()).value["email"], "ada@example.com");

    keyring.put(std::string(account::keyring_service), std::string(account::keyring_account), "{broken");
    account::reset_session_for_tests();
    EXPECT_EQ(test::call("account_status", json::object()).value["signed_in"], false);

    keyring.set_failure("Cannot autolaunch D-Bus without X11 $DISPLAY");
    service.on("POST", "/auth/v1/verify", {200, R"({"access_token":"acc-9","refresh_token":"ref-9"})"});
    auto [a, log] = logged_call("account_verify_code", {{"email", "a@b.c"}, {"code", "1"}});
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(log,
              "[account] couldn't save the session in the Keychain: Cannot autolaunch D-Bus without X11 $DISPLAY\n"
              "[account] signed in\n");
    EXPECT_EQ(test::call("account_status", json::object()).value["signed_in"], true);
}

TEST_F(Account, StatusFallsBackToTheTokensSubject) {
    const auto token = [](const std::string& claims) {
        return "eyJhbGciOiJIUzI1NiJ9." + account::base64url(claims) + ".sig";
    };
    struct Case {
        std::string access;
        std::string user_id;
        std::string expected;
    };
    const Case cases[] = {
        {token(R"({"sub":"u-from-token","exp":1})"), "", "u-from-token"},
        {token(R"({"sub":"u-from-token"})"), "u-stored", "u-stored"},
        {token(R"({"sub":42})"), "", ""},
        {token("not json"), "", ""},
        {"no-dots-here", "", ""},
        {"a.!!!.c", "", ""},
    };
    for (const auto& c : cases) {
        Session s = session(c.access);
        s.user_id = c.user_id;
        sign_in(s);
        EXPECT_EQ(test::call("account_status", json::object()).value["user_id"], c.expected) << c.access;
    }
    account::clear_session();
    EXPECT_EQ(test::call("account_status", json::object()).value,
              nlohmann::ordered_json({{"signed_in", false}, {"email", ""}, {"user_id", ""}, {"first_name", ""}, {"last_name", ""}}));
}

// Two calls that both find the token expired share one refresh.
TEST_F(Account, ConcurrentCallsWithAnExpiredTokenCauseOneRefresh) {
    Session expired = session();
    expired.expires_at = test::sim_start + 30;  // within the 60 s margin
    sign_in(expired);
    std::promise<void> release;
    service.on("POST", "/auth/v1/token",
               {200, R"({"access_token":"acc-2","refresh_token":"ref-2","expires_in":3600,"user":{"id":""}})",
                "application/json", false, release.get_future().share()});
    service.on("GET", "/me", {200, R"({"email":"ada@example.com","email_preferences":{"tips":true}})"});
    auto first = std::async(std::launch::async, [] { return test::call("account_me", json::object()); });
    while (service.requests("POST", "/auth/v1/token").empty()) std::this_thread::yield();
    auto second = std::async(std::launch::async, [] { return test::call("account_me", json::object()); });
    while (account::refresh_waiters() == 0) std::this_thread::yield();  // the second waits for the first's refresh
    release.set_value();
    EXPECT_TRUE(first.get().ok);
    EXPECT_TRUE(second.get().ok);
    EXPECT_EQ(service.requests("POST", "/auth/v1/token").size(), 1u);
    for (const auto& me : service.requests("GET", "/me")) EXPECT_EQ(me.header("Authorization"), "Bearer acc-2");
    EXPECT_EQ(service.requests("POST", "/auth/v1/token")[0].body, R"({"refresh_token":"ref-1"})");
    // What the new reply lacks is kept from the old session.
    auto now = account::current_session();
    ASSERT_TRUE(now);
    EXPECT_EQ(*now, (Session{"acc-2", "ref-2", test::sim_start + 3600, "ada@example.com", "user-1", "Ada", "Lovelace"}));
}

// Only a refresh the service refuses signs out; one that failed otherwise keeps the
// session and answers why, so an offline user is never shown as signed out.
TEST_F(Account, ARefreshTheServiceRefusesSignsOutAndOneThatCannotBeSentDoesNot) {
    Session expired = session();
    expired.expires_at = test::sim_start;
    struct Case {
        test::Reply reply;
        bool still_signed_in;
        std::string log_start;
        std::string error_start;
    };
    const Case cases[] = {
        {{400, R"({"error":"invalid_grant"})"}, false,
         "[account] the session has ended (sign_in: 400 Bad Request invalid_grant), so Kelvo Flow is signed out\n",
         "sign_in: not signed in"},
        {{200, R"({"half":)", "application/json", true}, true, "[account] couldn't refresh the session: no_internet: ",
         "no_internet: "},
        {{503, ""}, true, "[account] couldn't refresh the session: accounts_unavailable: 503 Service Unavailable \n",
         "accounts_unavailable: 503 Service Unavailable "},
        {{200, R"({"no":"session"})"}, true,
         "[account] couldn't refresh the session: accounts_unavailable: no session in the reply\n",
         "accounts_unavailable: no session in the reply"},
    };
    // A service call, and the name change that asks the auth service itself.
    const std::pair<const char*, json> commands[] = {
        {"account_me", json::object()},
        {"account_set_name", {{"firstName", "Ada"}, {"lastName", "King"}}},
    };
    for (const auto& c : cases) {
        for (const auto& [name, args] : commands) {
            sign_in(expired);
            service.on("POST", "/auth/v1/token", c.reply);
            auto [a, log] = logged_call(name, args);
            EXPECT_EQ(a.error.rfind(c.error_start, 0), 0u) << name << ": " << a.error;
            if (c.log_start.back() == '\n') {
                EXPECT_EQ(log, c.log_start);
            } else {
                EXPECT_EQ(log.rfind(c.log_start, 0), 0u) << log;
            }
            EXPECT_EQ(account::current_session().has_value(), c.still_signed_in) << c.log_start;
            EXPECT_EQ(
                keyring.stored(std::string(account::keyring_service), std::string(account::keyring_account)).has_value(),
                c.still_signed_in);
        }
    }
    EXPECT_TRUE(service.requests("GET", "/me").empty());
    EXPECT_TRUE(service.requests("PUT", "/auth/v1/user").empty());
}

TEST_F(Account, SignOutTellsTheServiceAndForgetsTheSessionWhateverItAnswers) {
    for (int status : {204, 500}) {
        sign_in();
        service.on("POST", "/auth/v1/logout", {status, ""});
        auto [a, log] = logged_call("account_sign_out", json::object());
        EXPECT_TRUE(a.ok);
        EXPECT_TRUE(a.value.is_null());
        EXPECT_EQ(log, "[account] signed out\n");
        auto sent = service.requests().back();
        EXPECT_EQ(sent.target, "/auth/v1/logout?scope=local");
        EXPECT_EQ(sent.body, "{}");
        EXPECT_EQ(sent.header("Authorization"), "Bearer acc-1");
        EXPECT_FALSE(account::current_session());
        EXPECT_FALSE(keyring.stored(std::string(account::keyring_service), std::string(account::keyring_account)));
    }
    const size_t before = service.requests().size();
    auto [a, log] = logged_call("account_sign_out", json::object());
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(log, "[account] signed out\n");
    EXPECT_EQ(service.requests().size(), before);
}

// The session is kept in whatever keyring the application handle names.
TEST_F(Account, TheSessionLivesInTheKeyringOfTheApplicationHandle) {
    platform::SimKeyring other;
    const std::string service_name(account::keyring_service), account_name(account::keyring_account);
    other.put(service_name, account_name, account::session_to_keyring_text(session("acc-other")));
    app::Handle h = app::handle();
    h.keyring = &other;
    app::set_handle(h);
    account::reset_session_for_tests();
    auto now = account::current_session();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->access_token, "acc-other");
    account::clear_session();
    EXPECT_FALSE(other.stored(service_name, account_name));

    // Without a keyring the session lives in memory only, and saying so is logged.
    h.keyring = nullptr;
    app::set_handle(h);
    account::reset_session_for_tests();
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(account::current_session());
    account::save_session(session());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[account] couldn't read the session from the Keychain: no keyring is installed\n"
              "[account] couldn't save the session in the Keychain: no keyring is installed\n");
    EXPECT_EQ(account::current_session(), session());
}

// A keyring that refuses to delete the item would bring the session back at the
// next start: the log and the page hear of it, and this run is signed out.
TEST_F(Account, AKeyringThatKeepsTheSessionAtSignOutOrDeletionIsReported) {
    const std::string refused = "The collection is locked";
    service.on("POST", "/auth/v1/logout", {204, ""});
    service.on("POST", "/me/delete", {200, "{}"});
    const std::pair<const char*, const char*> cases[] = {
        {"account_sign_out", "[account] signed out\n"},
        {"account_delete", "[account] account deleted; signed out\n"},
    };
    for (const auto& [name, done_line] : cases) {
        sign_in();
        keyring.set_erase_failure(refused);
        auto [a, log] = logged_call(name, json::object());
        EXPECT_EQ(a.error, "keychain_failed: the saved session could not be removed from the Keychain and comes back "
                           "at the next start (" + refused + ")")
            << name;
        EXPECT_EQ(log, "[account] couldn't remove the session from the Keychain: " + refused + "\n" + done_line);
        EXPECT_FALSE(account::current_session()) << name;
        EXPECT_EQ(test::call("account_status", json::object()).value["signed_in"], false);
        EXPECT_TRUE(keyring.stored(std::string(account::keyring_service), std::string(account::keyring_account)));
        keyring.set_erase_failure(std::nullopt);
    }
}

}  // namespace
}  // namespace kelvo
