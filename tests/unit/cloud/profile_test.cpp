// The profile, the name, the e-mail preference and account deletion.
#include <gtest/gtest.h>

#include "cloud_fixture.h"

namespace kelvo {
namespace {

using nlohmann::json;

using Profile = test::CloudTest;

// Every profile command fails with the same sign_in error when there is no session, and the
// service receives no request.
TEST_F(Profile, EveryExchangeNeedsASession) {
    const std::pair<const char*, json> cases[] = {
        {"account_me", json::object()},
        {"account_set_name", {{"firstName", "Ada"}, {"lastName", ""}}},
        {"account_email_preferences", {{"tips", true}}},
        {"account_delete", json::object()},
    };
    // Only the session check runs, so the args do not matter.
    for (const auto& [name, args] : cases) EXPECT_EQ(test::call(name, args).error, "sign_in: not signed in") << name;
    EXPECT_TRUE(service.requests().empty());
}

// A valid profile must be an object with a text email and an email_preferences object holding a
// boolean tips. Extra members such as plan are dropped from the answer. Each error names the first
// missing piece.
TEST_F(Profile, TheProfileMustHaveItsShape) {
    sign_in();
    struct Case {
        std::string reply;
        std::string result;  // the answer as JSON text, or the error
    };
    const Case cases[] = {
        {R"({"email":"ada@example.com","email_preferences":{"tips":false},"plan":"pro"})",
         R"({"email":"ada@example.com","email_preferences":{"tips":false}})"},
        {R"({"email":"ada@example.com"})", "server_error: the profile has no object member email_preferences"},
        {R"({"email":1,"email_preferences":{"tips":true}})", "server_error: the profile has no text member email"},
        {R"({"email":"a","email_preferences":{"tips":"yes"}})",
         "server_error: email_preferences has no boolean member tips"},
        {"[]", "server_error: the profile is not a JSON object"},
    };
    for (const auto& c : cases) {
        service.on("GET", "/me", {200, c.reply});
        auto a = test::call("account_me", json::object());
        // One string holds either the answer as JSON text or the error, so one comparison covers
        // both outcomes.
        EXPECT_EQ(a.ok ? a.value.dump() : a.error, c.result);
    }
    // Only the last request is checked. All of them used the access token that sign_in() set up.
    EXPECT_EQ(service.requests().back().header("Authorization"), "Bearer acc-1");
}

// Each half is trimmed. full_name joins only the non-empty halves, so there is one space between
// two names and none beside a single name.
TEST_F(Profile, SetNameTrimsBothHalvesAndLeavesNoStraySpace) {
    sign_in();
    service.on("PUT", "/auth/v1/user", {200, R"({"id":"user-1"})"});
    struct Case {
        std::string first, last, body;
    };
    const Case cases[] = {
        {" Ada ", "", R"({"data":{"first_name":"Ada","last_name":"","full_name":"Ada"}})"},
        {"", " King", R"({"data":{"first_name":"","last_name":"King","full_name":"King"}})"},
        {"Ada", "King", R"({"data":{"first_name":"Ada","last_name":"King","full_name":"Ada King"}})"},
    };
    for (const auto& c : cases) {
        auto a = test::call("account_set_name", {{"firstName", c.first}, {"lastName", c.last}});
        ASSERT_TRUE(a.ok) << a.error;
        EXPECT_EQ(service.requests().back().body, c.body);
        EXPECT_EQ(service.requests().back().header("Authorization"), "Bearer acc-1");
        // The answer carries the trimmed first name that was sent.
        EXPECT_EQ(a.value["first_name"], json::parse(c.body)["data"]["first_name"]);
    }
    // The names are kept in the keyring too; a failed change keeps them.
    service.on("PUT", "/auth/v1/user", {422, R"({"error_code":"validation_failed"})"});
    EXPECT_EQ(test::call("account_set_name", {{"firstName", "X"}, {"lastName", "Y"}}).error,
              "bad_email: 422 Unprocessable Entity validation_failed");
    // Dropping the in-memory session makes the status command read the stored one. The names shown
    // are then those of the last successful change, not the refused X and Y.
    account::reset_session_for_tests();
    auto status = test::call("account_status", json::object()).value;
    EXPECT_EQ(status["first_name"], "Ada");
    EXPECT_EQ(status["last_name"], "King");
}

// The answer is the service's tips when the reply holds a boolean there. Otherwise it is the value
// that was sent, true. The body sent is the same every time.
TEST_F(Profile, EmailPreferenceAnswersWhatTheServiceHoldsOrWhatWasSent) {
    sign_in();
    const std::pair<std::string, bool> cases[] = {
        {R"({"email_preferences":{"tips":false}})", false},
        {"{}", true},
        {R"({"email_preferences":{"tips":"no"}})", true},
    };
    for (const auto& [reply, held] : cases) {
        service.on("POST", "/me/email-preferences", {200, reply});
        EXPECT_EQ(test::call("account_email_preferences", {{"tips", true}}).value, held) << reply;
        EXPECT_EQ(service.requests().back().body, R"({"tips":true})");
    }
}

TEST_F(Profile, DeletionSignsOutOnlyWhenTheServiceDeleted) {
    sign_in();
    // once() queues replies that are used in order, so the first delete sees 503 and the second
    // sees 200.
    service.once("POST", "/me/delete", {503, R"({"code":"service_busy"})"});
    service.once("POST", "/me/delete", {200, R"({"deleted":true})"});
    auto [failed, quiet] = logged_call("account_delete", json::object());
    EXPECT_EQ(failed.error, "service_busy: 503 Service Unavailable");
    // A failed deletion logs nothing and keeps the session.
    EXPECT_EQ(quiet, "");
    EXPECT_TRUE(account::current_session());
    auto [done, log] = logged_call("account_delete", json::object());
    EXPECT_TRUE(done.ok);
    EXPECT_TRUE(done.value.is_null());
    EXPECT_EQ(log, "[account] account deleted; signed out\n");
    EXPECT_EQ(service.requests().back().body, R"({"confirm":true})");
    EXPECT_FALSE(account::current_session());
    // A successful deletion clears the session both in memory and in the keyring.
    EXPECT_FALSE(keyring.stored(std::string(account::keyring_service), std::string(account::keyring_account)));
}

}  // namespace
}  // namespace kelvo
