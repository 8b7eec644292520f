// The browser transport over real loopback HTTP: the token, Host and Origin
// checks, calls, per-window event streams, and a flood of malformed calls.
#include <fcntl.h>
#include <optional>
#include <random>
#include <unistd.h>
#include <thread>

#include <httplib.h>
#include <gtest/gtest.h>

#include "app/bridge/browser_transport.h"
#include "app/bridge/command_table.h"
#include "app/bridge/handlers.h"
#include "app/command_modules.h"
#include "app/events.h"
#include "test_support.h"

namespace kelvo {
namespace {

using nlohmann::json;

struct BrowserTransportTest : test::SimApp {
    bridge::BrowserTransport transport;
    std::unique_ptr<httplib::Client> client;

    void SetUp() override {
        SimApp::SetUp();
        bridge::clear_handlers_for_tests();
        app::install_all_commands();
        shell.set_sink([this](const platform::DeliveredEvent& e) {
            transport.hub().publish(e.target, e.name, e.payload_json);
        });
        ASSERT_FALSE(transport.start(0).has_value());
        client = std::make_unique<httplib::Client>("127.0.0.1", transport.port());
        client->set_read_timeout(10);
        client->set_tcp_nodelay(true);  // as a browser does: no Nagle wait between headers and body
    }
    void TearDown() override {
        client.reset();
        transport.stop();
        shell.set_sink({});
        bridge::clear_handlers_for_tests();
        SimApp::TearDown();
    }

    httplib::Headers auth() const { return {{"Authorization", "Bearer " + transport.token()}}; }

    httplib::Result invoke(const std::string& body, httplib::Headers headers) {
        return client->Post("/invoke", headers, body, "application/json");
    }
};

TEST_F(BrowserTransportTest, TokenIsLongAndTheAddressCarriesIt) {
    EXPECT_GE(transport.token().size(), 43u);  // 256 bits in base64url
    EXPECT_EQ(transport.page_address(),
              "http://127.0.0.1:" + std::to_string(transport.port()) + "/#token=" + transport.token());
    bridge::BrowserTransport other;
    ASSERT_FALSE(other.start(0).has_value());
    EXPECT_NE(other.token(), transport.token());
}

TEST_F(BrowserTransportTest, CallsNeedTheTokenOurHostAndOurOrigin) {
    const std::string port = std::to_string(transport.port());
    const std::string call = R"({"cmd":"debug_log","args":{"message":"hi"}})";
    struct Case {
        httplib::Headers headers;
        int status;
    };
    const Case cases[] = {
        {auth(), 200},
        {{}, 401},
        {{{"Authorization", "Bearer wrong"}}, 401},
        {{{"Authorization", "Bearer " + transport.token() + "x"}}, 401},
        {{{"Authorization", transport.token()}}, 401},
        {{{"Authorization", "Bearer " + transport.token()}, {"Origin", "http://127.0.0.1:" + port}}, 200},
        {{{"Authorization", "Bearer " + transport.token()}, {"Origin", "http://localhost:" + port}}, 200},
        {{{"Authorization", "Bearer " + transport.token()}, {"Origin", "http://evil.example"}}, 403},
        {{{"Authorization", "Bearer " + transport.token()}, {"Origin", "null"}}, 403},
        {{{"Authorization", "Bearer " + transport.token()}, {"Host", "evil.example:" + port}}, 403},
        {{{"Authorization", "Bearer " + transport.token()}, {"Host", "127.0.0.1"}}, 403},
    };
    ::testing::internal::CaptureStdout();
    int accepted = 0;
    for (const auto& c : cases) {
        auto res = invoke(call, c.headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(res->body, R"({"ok":null})");
            ++accepted;
        }
    }
    auto out = ::testing::internal::GetCapturedStdout();
    // Only the accepted calls ran, and the token never reached the log.
    size_t lines = 0;
    for (size_t p = out.find("[ui] hi"); p != std::string::npos; p = out.find("[ui] hi", p + 1)) ++lines;
    EXPECT_EQ(lines, static_cast<size_t>(accepted));
    EXPECT_EQ(out.find(transport.token()), std::string::npos);
    // Streams are guarded the same way.
    auto events = client->Get("/events?label=main");
    ASSERT_TRUE(events);
    EXPECT_EQ(events->status, 401);
}

TEST_F(BrowserTransportTest, CallsAnswerOkOrErr) {
    auto res = invoke(R"({"cmd":"bar_press","args":{}})", auth());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, R"({"err":"bad_request: bar_press needs the argument assistant"})");
    res = invoke(R"({"cmd":"set_bar_hit_rects","args":{"rects":[]}})", auth());
    EXPECT_EQ(res->body, R"({"ok":null})");
    bridge::clear_handlers_for_tests();  // as a build without that module answers
    res = invoke(R"({"cmd":"bar_release"})", auth());
    EXPECT_EQ(res->body, R"({"err":"not_available: bar_release is not built yet"})");
}

// A record reaches the page over HTTP with its members in the order it was written.
TEST_F(BrowserTransportTest, AnswerRecordsKeepTheirMemberOrder) {
    bridge::register_handler("kelvo_folder_ai", bridge::RunMode::blocking,
                             [](const bridge::CallContext&, const nlohmann::ordered_json& args) {
                                 return bridge::ok(args.at("request"));
                             });
    const std::string record = R"({"when":{"time":"09:00","date":"2026-01-06"},"text":"Hi.","engine":""})";
    auto res = invoke(R"({"cmd":"kelvo_folder_ai","args":{"task":"ask","request":)" + record + "}}", auth());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, R"({"ok":)" + record + "}");
}

// Reads one event stream on its own thread, collecting the event names it sees.
struct StreamReader {
    std::vector<std::string> names;
    std::mutex mutex;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> connected{false};

    void start(int port, const std::string& token, const std::string& label) {
        thread = std::thread([=, this] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(20);
            std::string pending;
            c.Get("/events?label=" + label, {{"Authorization", "Bearer " + token}},
                  [&](const char* data, size_t len) {
                      pending.append(data, len);
                      connected = true;
                      for (size_t end; (end = pending.find("\n\n")) != std::string::npos;) {
                          auto frame = pending.substr(0, end);
                          pending.erase(0, end + 2);
                          if (frame.rfind("event: ", 0) == 0) {
                              std::lock_guard lock(mutex);
                              names.push_back(frame.substr(7, frame.find('\n') - 7));
                          }
                      }
                      return !stop.load();
                  });
        });
    }
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex);
        return names;
    }
};

TEST_F(BrowserTransportTest, EventsReachOnlyTheirWindow) {
    StreamReader main_tab, pill_tab;
    main_tab.start(transport.port(), transport.token(), "main");
    pill_tab.start(transport.port(), transport.token(), "pill");
    while (transport.hub().counts()["main"] < 1 || transport.hub().counts()["pill"] < 1) std::this_thread::yield();

    events::emit_to("pill", "bar-reset", nullptr);
    events::emit("voice-rescue", {{"reason", "stuck"}, {"run", 3}});
    events::emit_to("main", "audio-level", 0.25);
    events::emit("last", nullptr);
    while (main_tab.seen().size() < 3 || pill_tab.seen().size() < 3) std::this_thread::yield();

    EXPECT_EQ(main_tab.seen(), (std::vector<std::string>{"voice-rescue", "audio-level", "last"}));
    EXPECT_EQ(pill_tab.seen(), (std::vector<std::string>{"bar-reset", "voice-rescue", "last"}));
    main_tab.stop = pill_tab.stop = true;
    events::emit("wake", nullptr);
    main_tab.thread.join();
    pill_tab.thread.join();
}

// A page event posted by one tab reaches the streams of both windows; it needs the token like a call.
TEST_F(BrowserTransportTest, PageEventsNeedTheTokenAndReachEveryWindow) {
    StreamReader main_tab, pill_tab;
    main_tab.start(transport.port(), transport.token(), "main");
    pill_tab.start(transport.port(), transport.token(), "pill");
    while (transport.hub().counts()["main"] < 1 || transport.hub().counts()["pill"] < 1) std::this_thread::yield();

    const std::string event = R"({"op":"emit","args":{"name":"bar-state","payload":{"phase":"listening"}}})";
    auto refused = client->Post("/invoke?window=main", event, "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    auto forbidden = invoke(R"({"op":"emit","args":{"name":"voice-rescue","payload":{}}})", auth());
    ASSERT_TRUE(forbidden);
    EXPECT_EQ(forbidden->body, R"({"err":"forbidden: a page may not send the event 'voice-rescue'"})");
    auto sent = client->Post("/invoke?window=main", auth(), event, "application/json");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->body, R"({"ok":null})");
    events::emit("last", nullptr);

    while (main_tab.seen().size() < 2 || pill_tab.seen().size() < 2) std::this_thread::yield();
    EXPECT_EQ(main_tab.seen(), (std::vector<std::string>{"bar-state", "last"}));
    EXPECT_EQ(pill_tab.seen(), (std::vector<std::string>{"bar-state", "last"}));
    main_tab.stop = pill_tab.stop = true;
    events::emit("wake", nullptr);
    main_tab.thread.join();
    pill_tab.thread.join();
}

// The sim control endpoint takes its requests through the same checks as the calls.
TEST(BrowserTransportSim, RequestsAreCheckedLikeCalls) {
    bridge::BrowserTransport transport;
    std::atomic<int> reached{0};
    ASSERT_FALSE(transport
                     .start(0, [&](const nlohmann::ordered_json&) {
                         ++reached;
                         return bridge::ok("done");
                     })
                     .has_value());
    httplib::Client client("127.0.0.1", transport.port());
    const httplib::Headers auth{{"Authorization", "Bearer " + transport.token()}};
    const std::string deep = R"({"op":"emit","name":"x","payload":)" + std::string(300, '[') + std::string(300, ']') + "}";
    const std::pair<std::string, std::string> cases[] = {
        {R"({"op":"windows"})", R"({"ok":"done"})"},
        {deep, R"({"err":"bad_request: the request nests deeper than 256 levels"})"},
        {"not json", R"({"err":"bad_request: the request is not valid JSON"})"},
        {"[1]", R"({"err":"bad_request: the request must be a JSON object"})"},
    };
    for (const auto& [body, answer] : cases) {
        auto res = client.Post("/sim", auth, body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->body, answer) << body.substr(0, 40);
    }
    EXPECT_EQ(reached.load(), 1);
    transport.stop();
}

TEST_F(BrowserTransportTest, UnknownStreamLabelIsRefused) {
    auto res = client->Get("/events?label=other", auth());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
}

// Sends standard output to /dev/null while it lives.
struct StdoutToNull {
    int saved = ::dup(STDOUT_FILENO);
    StdoutToNull() {
        int null_fd = ::open("/dev/null", O_WRONLY);
        ::dup2(null_fd, STDOUT_FILENO);
        ::close(null_fd);
    }
    ~StdoutToNull() {
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }
};

// Thousands of generated malformed calls: every one gets an answer and the server stays up.
TEST_F(BrowserTransportTest, MalformedCallsAllGetAnAnswer) {
    std::mt19937 rng(1234);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto random_text = [&](size_t len) {
        std::string s(len, ' ');
        for (auto& c : s) c = static_cast<char>(rng() % 256);
        return s;
    };
    // Every command keeps its argument checks, but its body only answers: this is about the
    // transport and the dispatcher, not about what the commands do to the desktop or the network.
    std::vector<std::string_view> names;
    for (const auto& c : bridge::command_table()) {
        names.push_back(c.name);
        if (c.name != "debug_log")
            bridge::register_handler(c.name, bridge::RunMode::at_once, [](auto&, auto&) { return bridge::ok(); });
    }
    const json values[] = {nullptr, true, 1, -1, 1.5, "x", json::array(), json::object(), {{"a", 1}}, {1, 2, 3}};

    std::optional<StdoutToNull> quiet(std::in_place);  // huge debug_log lines stay out of the test output
    client->set_keep_alive(true);
    client->set_read_timeout(120);  // the largest calls are slow under the sanitizers

    int answered = 0;
    std::string first_failure;  // the first call left without a well-formed answer
    constexpr int total = 3000;
    for (int i = 0; i < total; ++i) {
        std::string body;
        switch (pick(7)) {
            case 0: body = random_text(static_cast<size_t>(pick(200))); break;  // not JSON at all
            case 1: body = R"({"cmd":")" + std::string(names[static_cast<size_t>(pick(static_cast<int>(names.size())))]) + R"(","args":)" + values[pick(10)].dump() + "}"; break;
            case 2: {  // a real command with random argument values
                json args = json::object();
                for (const char* key : {"text", "message", "assistant", "rects", "run", "phase", "words", "prompt"})
                    if (pick(2)) args[key] = values[pick(10)];
                body = json{{"cmd", names[static_cast<size_t>(pick(static_cast<int>(names.size())))]}, {"args", args}}.dump();
                break;
            }
            case 3: body = json{{"cmd", random_text(20)}, {"args", json::object()}}.dump(-1, ' ', false, json::error_handler_t::replace); break;
            case 4: body = std::string(static_cast<size_t>(1 + pick(5000)), '[') ; break;  // deep and unterminated
            case 5: {  // long strings, now and then one of 8 MB
                const size_t len = pick(150) == 0 ? size_t{8} << 20 : static_cast<size_t>(pick(1 << 16));
                body = json{{"cmd", "debug_log"}, {"args", {{"message", std::string(len, 'm')}}}}.dump();
                break;
            }
            default: body = json{{"cmd", values[pick(10)]}, {"args", values[pick(10)]}}.dump(); break;
        }
        auto res = invoke(body, auth());
        const auto answer = res ? json::parse(res->body, nullptr, false) : json();
        if (res && res->status == 200 && answer.is_object() && answer.size() == 1 &&
            (answer.contains("ok") || (answer.contains("err") && answer["err"].is_string()))) {
            ++answered;
        } else if (first_failure.empty()) {
            first_failure = "call " + std::to_string(i) + " (" + body.substr(0, 60) + "): " +
                            (res ? std::to_string(res->status) + " " + res->body.substr(0, 200) : "no answer");
        }
    }
    quiet.reset();
    EXPECT_EQ(answered, total) << first_failure;
    auto alive = invoke(R"({"cmd":"debug_log","args":{"message":"still here"}})", auth());
    ASSERT_TRUE(alive);
    EXPECT_EQ(alive->body, R"({"ok":null})");
}

}  // namespace
}  // namespace kelvo
