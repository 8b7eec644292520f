// Google sign-in: the PKCE pair, the authorise address, the loopback answers,
// and whole sign-ins against the stand-in with a browser played by the test.
#include <future>

#include <gtest/gtest.h>

#include "cloud/account/account_params.h"
#include "cloud/account/google_sign_in.h"
#include "cloud/account/loopback_callback.h"
#include "cloud/account/pkce.h"
#include "cloud_fixture.h"
#include "loopback_client.h"

namespace kelvo {
namespace {

using nlohmann::json;

// Two fresh pairs must differ. Each has a 64-character verifier drawn from the URL-safe base64
// alphabet and a 43-character challenge that matches pkce_challenge of the verifier.
TEST(GooglePkce, ChallengeIsTheS256OfTheVerifier) {
    // The worked example of RFC 7636, appendix B.
    EXPECT_EQ(account::pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    auto a = account::make_pkce();
    auto b = account::make_pkce();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->verifier.size(), 64u);
    EXPECT_EQ(a->challenge.size(), 43u);
    EXPECT_EQ(a->verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_EQ(a->challenge, account::pkce_challenge(a->verifier));
    EXPECT_NE(a->verifier, b->verifier);
}

TEST(GoogleAddress, RedirectIsPercentEncodedIntoTheAuthoriseUrl) {
    EXPECT_EQ(account::authorise_url("https://auth.example", 47219, "CH"),
              "https://auth.example/auth/v1/authorize?provider=google&redirect_to="
              "http%3A%2F%2F127.0.0.1%3A47219%2Fauth%2Fcallback&code_challenge=CH&code_challenge_method=s256");
    // Tilde stays unescaped, and each UTF-8 byte of the accented letter is encoded separately.
    EXPECT_EQ(account::percent_encode("a b~é"), "a%20b~%C3%A9");
    const std::pair<std::string, std::string> decoded[] = {
        {"a%20b", "a b"}, {"%41%4a", "AJ"}, {"100%", "100%"}, {"%zz", "%zz"}, {"%4", "%4"}, {"a+b", "a+b"},
    };
    // Lowercase hex is decoded, while a malformed or truncated escape and a plus sign are left as
    // they are rather than failing.
    for (const auto& [in, out] : decoded) EXPECT_EQ(account::percent_decode(in), out) << in;
}

// Only the exact path /auth/callback can end the wait: other paths, a query on the root, or an
// unparseable line get an empty 404. access_denied maps to google_cancelled and any other error to
// google_failed. An empty or missing code fails with an empty error and description.
TEST(GoogleCallback, AnswersPerPathAndQuery) {
    const std::string not_found = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    struct Case {
        std::string request_line;
        account::CallbackStep::Kind kind;
        std::string code_or_error;
    };
    const Case cases[] = {
        {"GET /favicon.ico HTTP/1.1", account::CallbackStep::keep_waiting, ""},
        {"GET /auth/callback/x?code=1 HTTP/1.1", account::CallbackStep::keep_waiting, ""},
        {"GET /?code=1 HTTP/1.1", account::CallbackStep::keep_waiting, ""},
        {"garbage", account::CallbackStep::keep_waiting, ""},
        {"GET /auth/callback?state=x&code=ab%2Fc HTTP/1.1", account::CallbackStep::got_code, "ab/c"},
        {"GET /auth/callback?error=access_denied&error_description=User%20said%20no HTTP/1.1",
         account::CallbackStep::failed, "google_cancelled: access_denied User said no"},
        {"GET /auth/callback?error=server_error&error_description=Oops HTTP/1.1", account::CallbackStep::failed,
         "google_failed: server_error Oops"},
        {"GET /auth/callback?code= HTTP/1.1", account::CallbackStep::failed, "google_failed:  "},
        {"GET /auth/callback HTTP/1.1", account::CallbackStep::failed, "google_failed:  "},
    };
    for (const auto& c : cases) {
        auto step = account::callback_step(c.request_line + "\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(step.kind, c.kind) << c.request_line;
        EXPECT_EQ(step.kind == account::CallbackStep::got_code ? step.code : step.error, c.code_or_error);
        // Waiting cases end here; every other outcome gets a 200 HTML page whose wording depends
        // only on success.
        if (c.kind == account::CallbackStep::keep_waiting) {
            EXPECT_EQ(step.reply, not_found);
            continue;
        }
        const bool ok = c.kind == account::CallbackStep::got_code;
        const std::string page = account::reply_page(
            ok ? "You're signed in" : "Sign-in didn't finish",
            ok ? "Go back to Kelvo Flow. You can close this tab."
               : "Go back to Kelvo Flow and try again, or sign in with an email code.");
        // Content-Length is the page's size in bytes, and the page is never cached.
        EXPECT_EQ(step.reply, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                  std::to_string(page.size()) +
                                  "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + page);
    }
    const std::string page = account::reply_page("T", "M");
    EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(page.find("<title>Kelvo Flow</title>"), std::string::npos);
    EXPECT_NE(page.find("<h1>T</h1>"), std::string::npos);
    EXPECT_NE(page.find("<p>M</p>"), std::string::npos);
}

// A sign-in running on its own thread, with the test as the browser.
struct GoogleSignIn : test::CloudTest {
    // The command's answer, filled by the thread that start launches.
    std::future<bridge::Answer> pending;
    std::string log;
    // Set while stdout capture is open, so TearDown can close a capture left open when an
    // assertion stopped the test before finish.
    bool capturing = false;

    void SetUp() override {
        CloudTest::SetUp();
        // Port 0; the port actually used is read back from the authorise address by port_of.
        account::set_loopback_port_for_tests(0);
    }
    void TearDown() override {
        // Cancel first so a sign-in still waiting on its loopback ends; only then can the wait on
        // its future return.
        account::cancel_google_sign_in();
        if (pending.valid()) pending.wait();
        if (capturing) ::testing::internal::GetCapturedStdout();
        account::set_loopback_port_for_tests(std::nullopt);
        CloudTest::TearDown();
    }

    // Starts the sign-in and waits until the browser was asked to open; returns the authorise address.
    std::string start() {
        ::testing::internal::CaptureStdout();
        capturing = true;
        // The sim records each process run. Spinning until a new one appears means the sign-in has
        // reached the point of opening the browser.
        const size_t runs_before = processes.runs().size();
        // A real thread is needed because the command blocks until the loopback is answered,
        // cancelled or timed out.
        pending = std::async(std::launch::async, [] { return test::call("account_google_sign_in", json::object()); });
        while (processes.runs().size() == runs_before) std::this_thread::yield();
        auto run = processes.runs().back();
        EXPECT_EQ(run.program, "xdg-open");
        EXPECT_EQ(run.args.size(), 1u);
        return run.args.empty() ? std::string() : run.args[0];
    }
    bridge::Answer finish() {
        auto a = pending.get();
        log = ::testing::internal::GetCapturedStdout();
        capturing = false;
        return a;
    }
    static int port_of(const std::string& url) {
        const std::string marker = "redirect_to=http%3A%2F%2F127.0.0.1%3A";
        auto at = url.find(marker);
        return at == std::string::npos ? -1 : std::stoi(url.substr(at + marker.size()));
    }
    static std::string param(const std::string& url, const std::string& name) {
        // With no question mark, find returns npos, npos + 1 wraps to 0, and the whole string is
        // parsed.
        return account::query_parameter(url.substr(url.find('?') + 1), name);
    }
    static std::string get(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }
};

TEST_F(GoogleSignIn, StraysDoNotStopItAndTheCodeIsExchangedWithTheVerifier) {
    service.on("POST", "/auth/v1/token",
               {200, R"({"access_token":"g-acc","refresh_token":"g-ref","expires_in":3600,)"
                     R"("user":{"id":"g-user","email":"ada@gmail.com","user_metadata":{"given_name":"Ada","family_name":"L"}}})"});
    // Hiding the main window first lets the test check that a successful sign-in shows it again.
    shell.hide_window("main");
    const std::string url = start();
    EXPECT_EQ(url.rfind(service.origin() + "/auth/v1/authorize?provider=google&redirect_to=", 0), 0u) << url;
    EXPECT_EQ(param(url, "code_challenge_method"), "s256");
    const int port = port_of(url);
    ASSERT_GT(port, 0);

    // A silent connection, a 404 stray and an over-long line answered with 431 must all leave the
    // sign-in waiting, which the future's timeout status confirms.
    test::RawClient silent(port);  // connects and never says a word
    ASSERT_GE(silent.fd, 0);
    EXPECT_EQ(test::http_exchange(port, get("/favicon.ico")),
              "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // 9000 bytes of code exceed the request line limit, so the reply is 431 even though the line
    // never ends.
    EXPECT_EQ(test::http_exchange(port, "GET /auth/callback?code=" + std::string(9000, 'x')),
              "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    auto page = test::http_exchange(port, get("/auth/callback?code=the-code"));
    EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(page.find("You're signed in"), std::string::npos);
    auto a = finish();
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value, nlohmann::ordered_json({{"signed_in", true}, {"email", "ada@gmail.com"}, {"user_id", "g-user"},
                             {"first_name", "Ada"}, {"last_name", "L"}}));
    EXPECT_EQ(log, "[account] Google sign-in opened in the browser\n[account] signed in with Google\n");
    EXPECT_TRUE(shell.window("main")->visible);

    // There is exactly one token exchange, with grant_type=pkce in the target. Its body starts
    // with auth_code then code_verifier, and that verifier hashes to the challenge sent in the
    // authorise address.
    auto exchange = service.requests("POST", "/auth/v1/token");
    ASSERT_EQ(exchange.size(), 1u);
    EXPECT_EQ(exchange[0].target, "/auth/v1/token?grant_type=pkce");
    auto body = json::parse(exchange[0].body);
    EXPECT_EQ(exchange[0].body.rfind(R"({"auth_code":"the-code","code_verifier":")", 0), 0u);
    EXPECT_EQ(account::pkce_challenge(body["code_verifier"].get<std::string>()), param(url, "code_challenge"));
    // A new connection fails because the listener is closed once the sign-in ends.
    EXPECT_EQ(test::RawClient(port).fd, -1);  // the listener is gone
}

// A browser with many cookies for 127.0.0.1 sends a head far longer than the
// request line: the line alone decides, and only a line too long is refused.
TEST_F(GoogleSignIn, ARequestIsAnsweredByItsLineHoweverLongItsHead) {
    service.on("POST", "/auth/v1/token", {200, R"({"access_token":"g-acc","refresh_token":"g-ref"})"});
    const int port = port_of(start());
    const std::string not_found = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const std::string too_long =
        "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const std::string cookies = "Host: 127.0.0.1\r\nCookie: " + std::string(12000, 'c') + "\r\n";
    // A line of exactly this many bytes is still read and answered, and one byte longer gets 431.
    const size_t limit = account::default_account_params().request_line_limit_bytes;
    // A request line of exactly `length` bytes, padded in its path.
    const auto line_of = [](size_t length) {
        const std::string start = "GET /favicon.ico?pad=", end = " HTTP/1.1";
        // The fixed parts take 30 bytes, so line_of(100) pads with 70 p's.
        return start + std::string(length - start.size() - end.size(), 'p') + end;
    };
    const std::pair<std::string, std::string> cases[] = {
        {"GET /favicon.ico HTTP/1.1\r\n" + cookies + "\r\n", not_found},
        {"GET /favicon.ico HTTP/1.1\r\n" + cookies, not_found},  // the head has not ended yet
        {line_of(limit) + "\r\n" + cookies, not_found},
        {line_of(limit + 1) + "\r\n\r\n", too_long},
    };
    for (const auto& [request, answer] : cases) EXPECT_EQ(test::http_exchange(port, request), answer);
    // None of these stray requests ended the sign-in.
    EXPECT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    auto page = test::http_exchange(port, "GET /auth/callback?code=the-code HTTP/1.1\r\n" + cookies);
    // The callback is accepted even though its head never ends with a blank line.
    ASSERT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page.substr(0, 200);  // else the sign-in still waits
    EXPECT_NE(page.find("You're signed in"), std::string::npos);
    auto a = finish();
    EXPECT_TRUE(a.ok) << a.error;
}

// Each case starts a fresh sign-in and must end with the matching error and log line, with no
// token request and no stored session. An error without a description leaves a trailing space.
TEST_F(GoogleSignIn, EndsWithTheBrowsersRefusalACancelOrTheTimeLimit) {
    struct Case {
        std::function<void(int port)> act;
        std::string error;
    };
    const Case cases[] = {
        {[](int port) { test::http_exchange(port, get("/auth/callback?error=access_denied&error_description=no")); },
         "google_cancelled: access_denied no"},
        {[](int port) { test::http_exchange(port, get("/auth/callback?error=temporarily_unavailable")); },
         "google_failed: temporarily_unavailable "},
        {[](int) { EXPECT_TRUE(test::call("account_google_cancel", json::object()).ok); },
         "google_cancelled: cancelled in Kelvo Flow"},
        {[this](int) { clock.advance(std::chrono::seconds(300)); }, "google_timeout: no answer from the browser"},
    };
    for (const auto& c : cases) {
        const int port = port_of(start());
        c.act(port);
        auto a = finish();
        EXPECT_EQ(a.error, c.error);
        EXPECT_EQ(log, "[account] Google sign-in opened in the browser\n[account] Google sign-in ended: " + c.error + "\n");
        EXPECT_TRUE(service.requests().empty());
        EXPECT_FALSE(account::current_session());
    }
    // Cancelling with nothing waiting is harmless.
    EXPECT_TRUE(test::call("account_google_cancel", json::object()).ok);
}

TEST_F(GoogleSignIn, ASilentConnectionIsDroppedAfterItsReadLimit) {
    const int port = port_of(start());
    test::RawClient silent(port);
    ASSERT_GE(silent.fd, 0);
    // The server has taken the connection in once a request on another one was answered.
    test::http_exchange(port, get("/favicon.ico"));
    // Five seconds of sim time exceed the read limit for a silent connection. read_all then
    // returns empty because the server closed the connection without answering.
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(silent.read_all(), "");  // closed without an answer, before the 20 s guard of the reader
    test::call("account_google_cancel", json::object());
    finish();
}

TEST_F(GoogleSignIn, ASecondSignInWhileOneWaitsIsBusy) {
    const int port = port_of(start());
    // Pointing the next sign-in at the port already held makes its listener fail to bind. That is
    // reported as google_busy with the system's message, while the first sign-in keeps waiting
    // until it is cancelled.
    account::set_loopback_port_for_tests(port);
    auto second = test::call("account_google_sign_in", json::object());
    EXPECT_EQ(second.error, "google_busy: Address already in use");
    test::call("account_google_cancel", json::object());
    EXPECT_EQ(finish().error, "google_cancelled: cancelled in Kelvo Flow");
}

TEST_F(GoogleSignIn, ExchangeFailures) {
    struct Case {
        test::Reply reply;
        std::string error;
    };
    // A 400 passes on its error_code, and a reply without a refresh token has no session. The
    // third case expects no_internet.
    const Case cases[] = {
        {{400, R"({"error_code":"flow_state_expired"})"}, "google_failed: sign_in: 400 Bad Request flow_state_expired"},
        {{200, R"({"access_token":"only-one"})"}, "google_failed: no session in the reply"},
        {{200, R"({"half":)", "application/json", true}, "no_internet: "},
    };
    for (const auto& c : cases) {
        service.on("POST", "/auth/v1/token", c.reply);
        const int port = port_of(start());
        test::http_exchange(port, get("/auth/callback?code=c"));
        auto a = finish();
        // Only the start of the error is compared.
        EXPECT_EQ(a.error.rfind(c.error, 0), 0u) << a.error;
        EXPECT_FALSE(account::current_session());
    }
}

}  // namespace
}  // namespace kelvo
