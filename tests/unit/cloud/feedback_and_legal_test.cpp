// Feedback with and without the device line, and the legal pages with their limits.
#include <fstream>

#include <gtest/gtest.h>

#include "cloud/kelvo_server/host_system.h"
#include "cloud/kelvo_server/legal_page.h"
#include "cloud_fixture.h"

namespace kelvo {
namespace {

using nlohmann::json;

// Builds a fake system root with an os-release file and a DMI product name, and points the system
// reader at it. The details line then depends only on these files.
struct FeedbackTest : test::CloudTest {
    std::filesystem::path root = test::temp_dir("feedback-root");
    void SetUp() override {
        CloudTest::SetUp();
        std::filesystem::create_directories(root / "etc");
        std::filesystem::create_directories(root / "sys/class/dmi/id");
        // From these two values the details line shows "Debian 12": the first word of NAME, then
        // VERSION_ID.
        std::ofstream(root / "etc/os-release") << "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n";
        std::ofstream(root / "sys/class/dmi/id/product_name") << "Latitude 7440\n";
        cloud::set_system_root_for_tests(root.string());
    }
    void TearDown() override {
        // Undone before the base TearDown so the next test does not inherit this test's temporary
        // root.
        cloud::set_system_root_for_tests("");
        CloudTest::TearDown();
    }
    static json args(bool details, json attachment = nullptr) {
        json a = {{"kind", "idea"}, {"message", "More styles"}, {"contact", ""}, {"macDetails", details},
                  {"locale", "en-GB"}};
        // A null attachment leaves the member out of the arguments altogether.
        if (!attachment.is_null()) a["attachment"] = attachment;
        return a;
    }
};

// The app name and version, the system, and the model, joined with a middle dot.
TEST_F(FeedbackTest, DetailsLineNamesTheAppTheSystemAndTheModel) {
    auto a = test::call("feedback_mac_details", json::object());
    EXPECT_EQ(a.value, "Kelvo Flow 1.3.7 \u00B7 Debian 12 \u00B7 Latitude 7440");
}

// The attachment is trimmed of surrounding whitespace and cut to 8000 bytes. app and device are
// filled only when macDetails is true, and android is always empty. The expected body is built as
// ordered_json, so the member order is checked too.
TEST_F(FeedbackTest, BodyKeepsEveryMemberAndCutsTheAttachment) {
    const std::string nine_thousand(9000, 'x');
    struct Case {
        json args;
        std::string app, device, attachment;
    };
    const Case cases[] = {
        {args(false), "", "", ""},
        {args(true, "  engine said hi \n"), "Linux 1.3.7", "Debian 12 \u00B7 Latitude 7440", "engine said hi"},
        {args(false, "\n\n" + nine_thousand + "\n\n"), "", "", std::string(8000, 'x')},
    };
    // The reply's delivered string is the command's answer.
    service.on("POST", "/feedback", {200, R"({"delivered":"slack"})"});
    for (const auto& c : cases) {
        auto a = test::call("kelvo_feedback", c.args);
        EXPECT_EQ(a.value, "slack");
        nlohmann::ordered_json expected;
        expected["kind"] = "idea";
        expected["message"] = "More styles";
        expected["contact"] = "";
        expected["app"] = c.app;
        expected["android"] = "";
        expected["device"] = c.device;
        expected["locale"] = "en-GB";
        expected["attachment"] = c.attachment;
        EXPECT_EQ(service.requests().back().body, expected.dump());
    }
}

// A 200 without a string delivered (missing, a number, or a body that is not an object) answers
// "email". An error status fails with the body's code when there is one, or one derived from the
// status, followed by the status line.
TEST_F(FeedbackTest, ReplyWithoutDeliveredMeansEmailAndFailuresPassThrough) {
    const std::pair<test::Reply, std::string> cases[] = {
        {{200, "{}"}, "email"},
        {{200, R"({"delivered":3})"}, "email"},
        {{200, "[]"}, "email"},
        {{404, "<html></html>", "text/html"}, "not_found: 404 Not Found"},
        {{429, R"({"code":"service_busy"})"}, "service_busy: 429 Too Many Requests"},
    };
    for (const auto& [reply, expected] : cases) {
        service.on("POST", "/feedback", reply);
        auto a = test::call("kelvo_feedback", args(false));
        EXPECT_EQ(a.ok ? a.value.get<std::string>() : a.error, expected);
    }
}

using LegalPage = test::CloudTest;

TEST_F(LegalPage, OnlyTheTwoPagesWithinTheirLimits) {
    // The limit comes from default_service_params, so a body of exactly that many bytes passes and
    // one byte more fails.
    const std::string limit(cloud::default_service_params().legal_page_limit_bytes, 'p');
    struct Case {
        std::string page;
        test::Reply reply;
        std::string result;  // the text, or the error
        bool ok;
    };
    // A Latin-1 or quoted windows-1252 charset is converted to UTF-8. An invalid byte in a page
    // without a charset becomes the replacement character, and an unknown charset leaves the text
    // as it came. Only the exact lowercase names privacy and terms are fetched.
    const Case cases[] = {
        {"privacy", {200, "<h1>Privacy</h1>", "text/html"}, "<h1>Privacy</h1>", true},
        {"terms", {200, limit, "text/html; charset=utf-8"}, limit, true},
        {"terms", {200, limit + "p", "text/html"}, "server_error: page too large", false},
        {"terms", {200, std::string(4 * cloud::default_service_params().legal_page_limit_bytes + 1, 'p'), "text/html"}, "server_error: page too large", false},
        {"terms", {200, "caf\xE9", "text/html; charset=ISO-8859-1"}, "caf\u00E9", true},
        {"terms", {200, "caf\xE9", "text/html; charset=\"windows-1252\""}, "caf\u00E9", true},
        {"terms", {200, "bad \xFF byte", "text/html"}, "bad \uFFFD byte", true},
        {"terms", {200, "ok", "text/html; charset=no-such-set"}, "ok", true},
        {"privacy", {404, "<html>gone</html>", "text/html"}, "server_error: HTTP 404 Not Found", false},
        {"Privacy", {}, "bad_request: unknown page", false},
        {"../secrets", {}, "bad_request: unknown page", false},
    };
    std::vector<http::Request> sent;
    http::set_request_tap([&](const http::Request& r) { sent.push_back(r); });
    // Signing in first means the missing Authorization header shows that legal fetches leave the
    // token out even when one is available.
    sign_in();
    for (const auto& c : cases) {
        service.on("GET", "/kelvoflow/" + c.page + ".html", c.reply);
        const size_t before = service.requests().size();
        auto a = test::call("legal_page", {{"page", c.page}});
        EXPECT_EQ(a.ok, c.ok) << c.page;
        EXPECT_TRUE((a.ok ? a.value.get<std::string>() : a.error) == c.result) << c.page << " " << a.error;
        // Refused page names must not reach the network, checked by the request count staying the
        // same.
        if (c.page != "privacy" && c.page != "terms") {
            EXPECT_EQ(service.requests().size(), before);
        }
    }
    http::set_request_tap({});
    // No device identifier, no token, 20 s.
    for (const auto& r : service.requests()) {
        EXPECT_FALSE(r.header("X-KelvoFlow-Device"));
        EXPECT_FALSE(r.header("Authorization"));
    }
    ASSERT_FALSE(sent.empty());
    // The first legal request carries the 20 s timeout.
    EXPECT_EQ(sent[0].timeout, std::chrono::milliseconds(20'000));
}

}  // namespace
}  // namespace kelvo
