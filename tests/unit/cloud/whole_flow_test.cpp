// A whole run against the stand-in: Google sign-in, sign-out, e-mail sign-in,
// a refresh, polish, folder tasks, sync, sign-out. The log must then hold the
// expected lines and no token, code, verifier, transcript or note text.
#include <future>

#include <gtest/gtest.h>

#include "cloud/account/google_sign_in.h"
#include "cloud/account/loopback_callback.h"
#include "cloud_fixture.h"
#include "loopback_client.h"

namespace kelvo {
namespace {

using nlohmann::json;

// The loopback port is set to 0 for each test and reset afterwards; the test reads the chosen port
// back from the opened URL.
struct WholeFlow : test::CloudTest {
    void SetUp() override {
        CloudTest::SetUp();
        account::set_loopback_port_for_tests(0);
    }
    void TearDown() override {
        account::set_loopback_port_for_tests(std::nullopt);
        CloudTest::TearDown();
    }
    // expires_in is in seconds; the e-mail sign-in uses 30, so its session must be refreshed
    // before the next call.
    static std::string tokens(const std::string& access, const std::string& refresh, int expires_in) {
        return json{{"access_token", access}, {"refresh_token", refresh}, {"expires_in", expires_in},
                    {"user", {{"id", "u-1"}, {"email", "ada@example.com"}}}}
            .dump();
    }
};

TEST_F(WholeFlow, TheLogNamesEventsButNoSecretOrNoteText) {
    // Every string that must stay out of the log: the Google code, the tokens, the e-mail code,
    // the transcript, the polished text and the note text.
    const std::vector<std::string> secrets = {
        "g-code-SECRET", "g-access-SECRET", "g-refresh-SECRET", "918273", "e-access-SECRET", "e-refresh-SECRET",
        "r-access-SECRET", "r-refresh-SECRET", "my bank pin is 4321", "My bank PIN is 4321.", "meet Zed at the harbour",
    };
    service.on("POST", "/auth/v1/token", {200, tokens("g-access-SECRET", "g-refresh-SECRET", 3600)});
    service.on("POST", "/auth/v1/logout", {204, ""});
    service.on("POST", "/auth/v1/otp", {200, "{}"});
    service.on("POST", "/auth/v1/verify", {200, tokens("e-access-SECRET", "e-refresh-SECRET", 30)});
    service.on("POST", "/polish", {200, R"({"text":"My bank PIN is 4321.","engine":"e1","ms":{"polish":12}})"});
    // Fails once, with the note text inside its error message.
    service.once("POST", "/organise", {500, R"({"code":"engine_error","error":"cannot read 'meet Zed at the harbour'"})"});
    service.on("POST", "/sync/push", {200, R"({"accepted":[{"id":"n1","rev":1}]})"});
    // The queued 413 is answered before the standing success above, and its error also carries the
    // note text.
    service.once("POST", "/sync/push", {413, R"({"code":"sync_full","error":"note 'meet Zed at the harbour' is too big"})"});

    ::testing::internal::CaptureStdout();
    // Google sign-in blocks until the loopback callback arrives, so it runs on another thread
    // while this one acts as the browser.
    auto google = std::async(std::launch::async, [] { return test::call("account_google_sign_in", json::object()); });
    while (processes.runs().empty()) std::this_thread::yield();
    // The first argument of the latest recorded process run is the sign-in URL.
    const std::string url = processes.runs().back().args.at(0);
    const std::string marker = "redirect_to=http%3A%2F%2F127.0.0.1%3A";
    // The port follows the URL-encoded redirect prefix, and stoi stops at the first non-digit:
    // "...%3A51234%2Fauth" gives 51234.
    const int port = std::stoi(url.substr(url.find(marker) + marker.size()));
    // Delivers the authorization code to the loopback listener, as a browser redirect would.
    test::http_exchange(port, "GET /auth/callback?code=g-code-SECRET HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(google.get().ok);
    // Reads the PKCE verifier sent with the code exchange, so the test can later check that it
    // never reaches the log.
    const std::string verifier = json::parse(service.requests("POST", "/auth/v1/token").at(0).body)["code_verifier"];
    EXPECT_TRUE(test::call("account_sign_out", json::object()).ok);

    EXPECT_TRUE(test::call("account_send_code", {{"email", "ada@example.com"}}).ok);
    // The code is sent with a space; its unspaced form is among the secrets checked against the
    // log.
    EXPECT_TRUE(test::call("account_verify_code", {{"email", "ada@example.com"}, {"code", "918 273"}}).ok);
    // The verified token expires within a minute: the next call refreshes it first, and the refresh fails once.
    service.once("POST", "/auth/v1/token", {502, ""});
    // The queued 502 answers the first token request; later ones get this new standing reply.
    service.on("POST", "/auth/v1/token", {200, tokens("r-access-SECRET", "r-refresh-SECRET", 3600)});
    const json polish = {{"transcript", "my bank pin is 4321"}, {"style", "casual"}, {"mode", "dictation"},
                         {"appPackage", ""}, {"appLabel", ""}, {"appKind", "other"}, {"fieldHint", ""},
                         {"beforeText", "meet Zed at the harbour"}, {"vocabulary", json::array()},
                         {"folders", json::array()}, {"instructions", "meet Zed at the harbour"}};
    // Both polish calls succeed even though the first refresh attempt fails with 502.
    EXPECT_TRUE(test::call("kelvo_polish", polish).ok);
    EXPECT_TRUE(test::call("kelvo_polish", polish).ok);
    // The last polish carries the refreshed access token.
    EXPECT_EQ(service.requests("POST", "/polish").back().header("Authorization"), "Bearer r-access-SECRET");
    // Gets the queued 500; the log may name only the task, the note count and the code.
    EXPECT_FALSE(test::call("kelvo_folder_ai", {{"task", "ask"}, {"request", {{"notes", {"meet Zed at the harbour"}}}}}).ok);
    const json changes = {{{"kind", "note"}, {"id", "n1"}, {"base_rev", nullptr},
                           {"data", {{"text", "meet Zed at the harbour"}}}}};
    // The first push gets the queued 413, and the second gets the standing 200.
    EXPECT_FALSE(test::call("kelvo_sync_push", {{"changes", changes}}).ok);
    EXPECT_TRUE(test::call("kelvo_sync_push", {{"changes", changes}}).ok);
    EXPECT_TRUE(test::call("account_sign_out", json::object()).ok);
    const std::string log = ::testing::internal::GetCapturedStdout();

    // The refresh line ends with a space before the newline.
    for (const char* line : {"[account] Google sign-in opened in the browser\n", "[account] signed in with Google\n",
                             "[account] sign-in code sent\n", "[account] signed in\n",
                             "[account] couldn't refresh the session: accounts_unavailable: 502 Bad Gateway \n",
                             "[folder ai] ask: 1 notes sent, failed: engine_error\n",
                             "[sync] push of 1 failed: sync_full\n", "[sync] pushed 1: 1 accepted, 0 conflicts, 0 rejected\n",
                             "[account] signed out\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\nin:\n" << log;
    // Searches the log for each secret.
    for (const auto& secret : secrets) EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\nin:\n" << log;
    // Ensures a full verifier was read before the log is searched for it.
    ASSERT_EQ(verifier.size(), 64u);
    EXPECT_EQ(log.find(verifier), std::string::npos);
    // Every token in this test contains SECRET, so this catches any token missed above.
    EXPECT_EQ(log.find("SECRET"), std::string::npos);
}

}  // namespace
}  // namespace kelvo
