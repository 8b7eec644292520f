// The command bridge: argument checks, unknown names, commands not built yet,
// where bodies run, and the transport message form.
#include <atomic>
#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "app/bridge/call_message.h"
#include "app/bridge/command_table.h"
#include "app/bridge/handlers.h"
#include "app/bridge/window_transport.h"
#include "app/command_modules.h"
#include "test_support.h"

namespace kelvo {
namespace {

using bridge::Answer;
using nlohmann::json;
using nlohmann::ordered_json;

// Registers a recording body for every command of the table.
struct BridgeTest : test::SimApp {
    // Drives the command bridge through every entry point. Commands are called by name through
    // test::call and bridge::invoke. JSON text reaches the bridge through invoke_message for the
    // page and on_window_message for named windows, and parse_call reads a message on its own.
    // BridgeTest replaces every command in command_table with a body that records its name and
    // arguments into ran, guarded by mutex, and answers ok with the name. An empty ran therefore
    // proves a refused call never reached a body. Tests that register real or custom bodies clear
    // the registry when they finish.
    std::mutex mutex;
    std::vector<std::pair<std::string, ordered_json>> ran;

    void SetUp() override {
        SimApp::SetUp();
        // The name is captured as its own std::string, so each body keeps its copy of the name for
        // as long as it is registered.
        for (const auto& c : bridge::command_table())
            bridge::register_handler(c.name, bridge::RunMode::at_once,
                                     [this, name = std::string(c.name)](const bridge::CallContext&,
                                                                        const ordered_json& args) {
                                         std::lock_guard lock(mutex);
                                         ran.emplace_back(name, args);
                                         return bridge::ok(name);
                                     });
    }
    void TearDown() override {
        // Clears the bodies SetUp registered before SimApp tears down, so they do not outlive this
        // fixture.
        bridge::clear_handlers_for_tests();
        SimApp::TearDown();
    }
};

// One call: the command name, its arguments, and the exact expected error.
struct CheckCase {
    const char* name;
    json args;
    const char* error;  // nullptr: the body runs
};

TEST_F(BridgeTest, ArgumentChecks) {
    // Null and absent are not treated alike by every command. bar_press refuses a null assistant
    // as missing, yet kelvo_folder_ai accepts a null request and refuses only an absent one. Extra
    // members such as mode are allowed. Each rect needs exactly four numbers, fractions are fine,
    // and an empty list is fine. A run must be a whole number of zero or more. Null arguments as a
    // whole are accepted, but an array or a string is refused.
    const CheckCase cases[] = {
        {"bar_press", json::object(), "bad_request: bar_press needs the argument assistant"},
        {"bar_press", {{"assistant", nullptr}}, "bad_request: bar_press needs the argument assistant"},
        {"bar_press", {{"assistant", "yes"}}, "bad_request: bar_press: argument assistant must be a boolean"},
        {"bar_press", {{"assistant", true}, {"mode", "extra"}}, nullptr},
        {"set_bar_hit_rects", {{"rects", {{0, 0, 10, 10}, {1, 2, 3}}}},
         "bad_request: set_bar_hit_rects: argument rects must be an array of [x, y, width, height] number arrays"},
        {"set_bar_hit_rects", {{"rects", {{0, 0, 10, 10}, {1.5, 2, 3, 4}}}}, nullptr},
        {"set_bar_hit_rects", {{"rects", json::array()}}, nullptr},
        {"stop_native_recording_and_transcribe", json::object(), nullptr},
        {"stop_native_recording_and_transcribe", {{"prompt", nullptr}}, nullptr},
        {"stop_native_recording_and_transcribe", {{"prompt", 7}},
         "bad_request: stop_native_recording_and_transcribe: argument prompt must be a string"},
        {"voice_state", {{"phase", "idle"}, {"run", 3}}, nullptr},
        {"voice_state", {{"phase", "idle"}, {"run", -1}},
         "bad_request: voice_state: argument run must be a whole number of 0 or more"},
        {"voice_state", {{"phase", "idle"}, {"run", 1.5}},
         "bad_request: voice_state: argument run must be a whole number of 0 or more"},
        {"voice_state", {{"phase", "idle"}, {"run", 1}, {"limitSecs", "300"}},
         "bad_request: voice_state: argument limitSecs must be a number"},
        {"set_speech_hints", {{"words", {"a", 1}}}, "bad_request: set_speech_hints: argument words must be an array of strings"},
        {"reminders_sync", {{"items", {json::object(), "x"}}},
         "bad_request: reminders_sync: argument items must be an array of objects"},
        {"kelvo_folder_ai", {{"task", "tag"}, {"request", nullptr}}, nullptr},
        {"kelvo_folder_ai", {{"task", "tag"}}, "bad_request: kelvo_folder_ai needs the argument request"},
        {"save_smart_folder_doc", {{"folderName", "A"}, {"markdownContent", "# A"}, {"space", nullptr}}, nullptr},
        {"save_smart_folder_doc", {{"folderName", "A"}, {"markdownContent", "# A"}}, nullptr},
        {"get_active_app_context", nullptr, nullptr},
        {"get_active_app_context", json::array(), "bad_request: get_active_app_context: the arguments must be a JSON object"},
        {"debug_log", "hello", "bad_request: debug_log: the arguments must be a JSON object"},
    };
    for (const auto& c : cases) {
        // ran is cleared for each case, so each check sees only the bodies this one call ran.
        ran.clear();
        Answer a = test::call(c.name, c.args);
        if (c.error) {
            EXPECT_FALSE(a.ok) << c.name << " " << c.args;
            EXPECT_EQ(a.error, c.error) << c.args;
            // A refused call must be stopped before its body, and ran shows whether the body was
            // reached.
            EXPECT_TRUE(ran.empty()) << "the body ran for " << c.name << " " << c.args;
        } else {
            EXPECT_TRUE(a.ok) << c.name << " " << c.args << ": " << a.error;
            ASSERT_EQ(ran.size(), 1u) << c.name;
            EXPECT_EQ(ran[0].first, c.name);
        }
    }
}

TEST_F(BridgeTest, AbsentAndNullOptionalArgumentsReachTheBodyAlike) {
    test::call("stop_native_recording_and_transcribe", json::object());
    test::call("stop_native_recording_and_transcribe", {{"prompt", nullptr}});
    // The third form passes null as the whole argument value rather than leaving out one member.
    test::call("stop_native_recording_and_transcribe", nullptr);
    ASSERT_EQ(ran.size(), 3u);
    // The body sees the same arguments whichever way the page left the prompt out.
    EXPECT_EQ(ran[0].second, ran[1].second);
    EXPECT_EQ(ran[0].second, ran[2].second);
    // All three reach the body as a JSON object.
    EXPECT_TRUE(ran[0].second.is_object());
}

TEST_F(BridgeTest, UnknownNamesAreRefused) {
    // Names must match exactly, so a change of case or a trailing space makes a name unknown. The
    // 100000-character name shows that the error stays under 200 bytes rather than echoing the
    // whole name back.
    for (const std::string& name : std::vector<std::string>{"", "Debug_Log", "debug_log ", "no_such_command", std::string(100000, 'x')}) {
        Answer a = test::call(name, json::object());
        EXPECT_FALSE(a.ok);
        // rfind with position 0 matches only at the start, so this checks for the prefix.
        EXPECT_EQ(a.error.rfind("unknown_command: ", 0), 0u) << a.error;
        EXPECT_LT(a.error.size(), 200u);
    }
    EXPECT_TRUE(ran.empty());
}

TEST_F(BridgeTest, TransportMessages) {
    struct MessageCase {
        std::string text;
        const char* error;
    };
    // A missing or null args member passes. Refused with fixed words are truncated or empty text,
    // invalid UTF-8 inside a string, a call that is not an object, a missing or non-string cmd,
    // and 300 nested arrays, which exceed the 256 limit.
    const MessageCase cases[] = {
        {R"({"cmd":"bar_hold","args":{}})", nullptr},
        {R"({"cmd":"bar_hold"})", nullptr},
        {R"({"cmd":"bar_hold","args":null})", nullptr},
        {R"({"cmd":"bar_hold","args":{})", "bad_request: the call is not valid JSON"},
        {"", "bad_request: the call is not valid JSON"},
        {R"(["bar_hold"])", "bad_request: the call must be a JSON object"},
        {R"({"args":{}})", "bad_request: the call has no command name"},
        {R"({"cmd":42})", "bad_request: the call has no command name"},
        {"{\"cmd\":\"debug_log\",\"args\":{\"message\":\"\xff\xfe\"}}", "bad_request: the call is not valid JSON"},
        {std::string(300, '[') + std::string(300, ']'), "bad_request: the call nests deeper than 256 levels"},
    };
    for (const auto& c : cases) {
        Answer got;
        bool answered = false;
        bridge::invoke_message({}, c.text, [&](const Answer& a) {
            got = a;
            answered = true;
        });
        // Every message gets an answer through the callback, even text that cannot be parsed.
        ASSERT_TRUE(answered) << c.text;
        if (c.error) EXPECT_EQ(got.error, c.error) << c.text;
        else EXPECT_TRUE(got.ok) << c.text << ": " << got.error;
    }
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Bridge, OneReaderForEveryCall) {
    struct Case {
        std::string text;
        std::optional<json> id;
        const char* error;
        const char* cmd;
        ordered_json args;
    };
    // A numeric id, whole or not, is kept even when the call is refused afterwards, truncated JSON
    // included. A string id, or a number too large to read such as 1e400, leaves no id. An id
    // member inside args is not the call's id. Args that are not an object pass through unchanged,
    // and missing or null args become null. One byte over message_limits().max_bytes is refused by
    // its size.
    const Case cases[] = {
        {R"({"id": 7, "cmd": "debug_log", "args": {"message": "hi"}})", json(7), "", "debug_log", {{"message", "hi"}}},
        {R"({"id": 8, "cmd": "bar_hold"})", json(8), "", "bar_hold", nullptr},
        {R"({"id": 9, "cmd": "bar_hold", "args": null})", json(9), "", "bar_hold", nullptr},
        {R"({"id": 1.5, "cmd": "x", "args": [1]})", json(1.5), "", "x", {1}},  // the command table judges the args
        {R"({"cmd": "x", "id": "5"})", std::nullopt, "", "x", nullptr},
        {R"({"id": 3})", json(3), "bad_request: the call has no command name", "", nullptr},
        {R"({"id": 3, "cmd": ""})", json(3), "bad_request: the call has no command name", "", nullptr},
        {R"({"id": 3, "cmd": 12})", json(3), "bad_request: the call has no command name", "", nullptr},
        // Refused before parsing, yet still answerable: the number is read without building anything.
        {R"({"id": 6, "cmd": "x")", json(6), "bad_request: the call is not valid JSON", "", nullptr},
        {R"({"id": 2, "cmd": "x", "args": )" + nested(300) + "}", json(2),
         "bad_request: the call nests deeper than 256 levels", "", nullptr},
        {R"({"args": {"id": 4}, "cmd": "x", "args": )" + nested(3000) + "}", std::nullopt,
         "bad_request: the call nests deeper than 256 levels", "", nullptr},
        {R"({"id": 1e400, "cmd": "x"})", std::nullopt, "bad_request: the call is not valid JSON", "", nullptr},
        {"[1, 2]", std::nullopt, "bad_request: the call must be a JSON object", "", nullptr},
        {"", std::nullopt, "bad_request: the call is not valid JSON", "", nullptr},
        {std::string(bridge::message_limits().max_bytes + 1, ' '), std::nullopt,
         "bad_request: the call is larger than 67108864 bytes", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        // parse_call only reads the text and runs no body, so this test needs no fixture.
        const bridge::CallMessage call = bridge::parse_call(c.text);
        EXPECT_EQ(call.id, c.id);
        EXPECT_EQ(call.error, c.error);
        EXPECT_EQ(call.cmd, c.cmd);
        EXPECT_EQ(call.args, c.args);
    }
}

// Every transport refuses the same messages with the same words.
TEST_F(BridgeTest, EveryTransportAppliesTheSameChecks) {
    // In the first case the top object is level 1 and args is level 2. The 256 arrays under unread
    // then take the depth to 258, which is over the limit even though no command reads unread.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"id":1,"cmd":"bar_hold","args":{"unread":)" + nested(256) + "}}",
         "bad_request: the call nests deeper than 256 levels"},
        {R"({"id":1,"cmd":"bar_hold","args":[1]})", "bad_request: bar_hold: the arguments must be a JSON object"},
        {R"({"id":1,"cmd":"")", "bad_request: the call is not valid JSON"},
        {R"({"id":1,"cmd":""})", "bad_request: the call has no command name"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        Answer browser;
        bridge::invoke_message({}, text, [&](const Answer& a) { browser = a; });
        EXPECT_EQ(browser.error, error);

        std::vector<std::pair<json, std::string>> window;
        bridge::on_window_message("main", text, [&](const json& id, const std::string& reply) {
            window.emplace_back(id, reply);
        });
        ASSERT_EQ(window.size(), 1u);
        EXPECT_EQ(window[0].first, json(1));
        // The window transport answers with the id read from the text, and with the same
        // answer_json a failed browser call would give.
        EXPECT_EQ(window[0].second, bridge::answer_json(bridge::fail(error)));
    }
    // Every case was refused before any body ran.
    EXPECT_TRUE(ran.empty());
}

// A record the page sends is handed to the body, and answered, with its members in the page's order.
TEST_F(BridgeTest, RecordsKeepThePagesMemberOrderThroughEveryTransport) {
    // Registering again under the same name replaces the recording body, so this body's answer is
    // the one checked. It returns request unchanged.
    bridge::register_handler("kelvo_folder_ai", bridge::RunMode::at_once,
                             [](const bridge::CallContext&, const ordered_json& args) {
                                 return bridge::ok(args.at("request"));
                             });
    // The members are out of alphabetical order at every level: zeta, alpha and mid, then y and b,
    // then k and c. Matching the text byte for byte shows the order survives parsing, the body and
    // answer_json, as ordered_json keeps insertion order.
    const std::string record = R"({"zeta":1,"alpha":{"y":true,"b":[{"k":2,"c":3}]},"mid":null})";
    const std::string text = R"({"id":5,"cmd":"kelvo_folder_ai","args":{"task":"ask","request":)" + record + "}}";
    const std::string expected = R"({"ok":)" + record + "}";

    std::string browser;
    bridge::invoke_message({}, text, [&](const Answer& a) { browser = bridge::answer_json(a); });
    EXPECT_EQ(browser, expected);

    std::vector<std::pair<json, std::string>> window;
    bridge::on_window_message("main", text, [&](const json& id, const std::string& reply) {
        window.emplace_back(id, reply);
    });
    EXPECT_EQ(window, (std::vector<std::pair<json, std::string>>{{json(5), expected}}));
}

TEST_F(BridgeTest, WindowCallsAreAnsweredWithTheirNumberOrLogged) {
    std::vector<std::pair<json, std::string>> answers;
    auto reply = [&](const json& id, const std::string& text) { answers.emplace_back(id, text); };
    // With id 41 the window gets one answer carrying that id, and the recording body's ok value,
    // which is the command name.
    bridge::on_window_message("pill", R"({"id":41,"cmd":"bar_hold"})", reply);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(answers, (std::vector<std::pair<json, std::string>>{{json(41), R"({"ok":"bar_hold"})"}}));

    // Without a number there is nothing to answer to: the line says why, on one line.
    ::testing::internal::CaptureStdout();
    // The newline in the window name is printed as '?', so the log stays on one line and the text
    // after it cannot pass for a line of its own.
    bridge::on_window_message("pill\n[ui] forged", R"({"cmd":"bar_hold"})", reply);
    bridge::on_window_message("main", "not json", reply);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[bridge] message from window 'pill?[ui] forged' dropped: bad_request: the call has no number to "
              "answer to\n"
              "[bridge] message from window 'main' dropped: bad_request: the call is not valid JSON\n");
    // Neither dropped message was answered, and neither ran a body.
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(ran.size(), 1u);
}

TEST(Bridge, AnswersAsThePageExpectsThem) {
    // An ok without a value is written as null, and a failure uses the err member instead of ok.
    EXPECT_EQ(bridge::answer_json(bridge::ok()), R"({"ok":null})");
    EXPECT_EQ(bridge::answer_json(bridge::ok(json{{"a", 1}})), R"({"ok":{"a":1}})");
    EXPECT_EQ(bridge::answer_json(bridge::fail("MIC_SILENT")), R"({"err":"MIC_SILENT"})");
    // Invalid UTF-8 from a body never breaks the answer.
    EXPECT_EQ(bridge::answer_json(bridge::ok(std::string("a\xff"))), "{\"ok\":\"a\xEF\xBF\xBD\"}");
}

TEST(Bridge, EveryCommandNameIsUniqueAndWellFormed) {
    std::set<std::string_view> seen;
    for (const auto& c : bridge::command_table()) {
        // insert reports false as its second member when the name was already in the set.
        EXPECT_TRUE(seen.insert(c.name).second) << c.name;
        // Only lower-case ASCII letters and underscores may appear in a name.
        EXPECT_EQ(c.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos) << c.name;
    }
    // The table holds exactly 70 distinct names.
    EXPECT_EQ(seen.size(), 70u);
}

// The commands whose bodies are not in this build yet. Each module that lands
// takes its names off this list; when everything is built it is empty.
TEST(Bridge, CommandsNotBuiltYet) {
    // Bodies left by other tests are cleared first, so only the modules from install_all_commands
    // are registered.
    bridge::clear_handlers_for_tests();
    app::install_all_commands();
    const std::set<std::string_view> built = {
        "debug_log",
        "start_native_recording",
        "stop_native_recording_and_transcribe",
        "transcribe_live_partial",
        "set_speech_hints",
        "main_wants_level",
        "get_active_app_context", "focused_text_field", "inject_text_into_active_app", "copy_to_clipboard",
        "share_text", "check_accessibility", "permission_status", "request_permission", "request_microphone",
        "open_privacy_settings", "open_accessibility_settings", "open_sound_settings",
        "open_macos_keyboard_settings", "fix_macos_fn_key", "set_launch_at_login", "play_dictation_sound",
        "kelvo_status", "kelvo_prewarm", "kelvo_sync_ready", "kelvo_folder_ai_ready", "kelvo_polish",
        "kelvo_organise", "kelvo_folder_ai", "kelvo_sync_push", "kelvo_sync_changes", "kelvo_sync_erase",
        "kelvo_feedback", "legal_page", "feedback_mac_details", "platform_info", "open_link",
        "account_send_code", "account_verify_code", "account_google_sign_in", "account_google_cancel",
        "account_status", "account_sign_out", "account_me", "account_set_name", "account_email_preferences",
        "account_delete", "save_smart_folder_doc", "rename_smart_folder_doc", "trash_smart_folder_doc",
        "open_smart_folder_in_finder", "reminders_sync", "reminders_status", "reminders_ask", "reminders_take_opened",
        "reminders_open_settings",
        "update_check", "update_state", "update_restart",
        "voice_state", "stop_listening_now", "system_watch",
        "bar_press", "bar_hold", "bar_release", "bar_drag_start", "set_bar_hit_rects", "toggle_floating_pill",
        "trigger_pill_action", "set_idle_bar_enabled",
    };
    std::set<std::string_view> expected;
    for (const auto& c : bridge::command_table())
        if (!built.count(c.name)) expected.insert(c.name);
    // not_built_commands must be exactly the table minus the built names, with nothing extra and
    // nothing left out.
    auto missing = bridge::not_built_commands();
    EXPECT_EQ(std::set<std::string_view>(missing.begin(), missing.end()), expected);
    for (auto name : missing) {
        Answer a = test::call(std::string(name), json::object());
        // Argument checks come first; with good arguments the answer names the command.
        if (a.error.rfind("bad_request:", 0) == 0) continue;
        EXPECT_EQ(a.error, "not_available: " + std::string(name) + " is not built yet");
    }
    // The real bodies are removed, so later tests start with an empty registry.
    bridge::clear_handlers_for_tests();
}

TEST(Bridge, BlockingBodiesRunOffTheCallingThreadAndManyRunAtOnce) {
    constexpr int calls = 8;
    std::atomic<int> inside{0};
    std::atomic<int> peak{0};
    std::promise<void> open_gate;
    std::shared_future<void> gate = open_gate.get_future().share();
    // Each body counts itself in and raises peak to its count with compare_exchange_weak, which
    // reloads p when it fails. The loop stops once another thread has already stored a peak at
    // least as high. inside is never decremented, so peak reaches 8 only after all eight bodies
    // have entered.
    bridge::register_handler("kelvo_status", bridge::RunMode::blocking, [&](const bridge::CallContext&, const ordered_json&) {
        int now = ++inside;
        int p = peak.load();
        while (now > p && !peak.compare_exchange_weak(p, now)) {}
        // Every body blocks on the one shared gate, so none can finish before the test opens it.
        gate.wait();
        return bridge::ok(true);
    });
    const auto caller = std::this_thread::get_id();
    std::vector<std::future<Answer>> answers;
    std::vector<std::thread::id> ids(calls);
    for (int i = 0; i < calls; ++i) {
        auto p = std::make_shared<std::promise<Answer>>();
        answers.push_back(p->get_future());
        // Each reply records its thread, then fulfils its own promise. The promise is held by
        // shared_ptr, so it outlives this loop iteration.
        bridge::invoke({}, "kelvo_status", json::object(), [p, &ids, i](const Answer& a) {
            ids[i] = std::this_thread::get_id();
            p->set_value(a);
        });
    }
    while (peak.load() < calls) std::this_thread::yield();  // all eight are waiting together
    // The gate opens only once all eight bodies are inside. Had the bodies run one after another,
    // the first would block on the gate and peak would stay at 1, so the wait above would never
    // end.
    open_gate.set_value();
    for (auto& f : answers) EXPECT_TRUE(f.get().ok);
    // Each reply wrote its id before set_value, and ids is read only after every future is ready.
    // So each id is final here, and none is the test's own thread.
    for (auto id : ids) EXPECT_NE(id, caller);
    bridge::clear_handlers_for_tests();
}

TEST(Bridge, ABodyThatThrowsAnswersAnErrorAndNothingEnds) {
    bridge::register_handler("kelvo_status", bridge::RunMode::blocking, [](const bridge::CallContext&, const ordered_json&) -> Answer {
        throw std::runtime_error("boom");
    });
    bridge::register_handler("bar_hold", bridge::RunMode::at_once, [](const bridge::CallContext&, const ordered_json&) -> Answer {
        throw 42;
    });
    // A standard exception's what() is added to the answer. Any other thrown value gives only the
    // command name, and the bridge keeps running.
    EXPECT_EQ(test::call("kelvo_status", json::object()).error, "internal: kelvo_status failed: boom");
    EXPECT_EQ(test::call("bar_hold", json::object()).error, "internal: bar_hold failed");
    bridge::clear_handlers_for_tests();
}

TEST(Bridge, DebugLogWritesOneUiLine) {
    bridge::clear_handlers_for_tests();
    // The real debug_log body is installed, because this test checks the line it prints.
    app::install_all_commands();
    const std::pair<std::string, std::string> cases[] = {
        {"page started in window pill", "[ui] page started in window pill\n"},
        // Nothing from the page may start a line of its own or drive the terminal that shows the log.
        {"two\nlines\r[ui] forged", "[ui] two?lines?[ui] forged\n"},
        {"tab\tbell\aescape\x1b[2Jdel\x7f", "[ui] tab?bell?escape?[2Jdel?\n"},
        {"next line\xC2\x85" "csi\xC2\x9B" "2J", "[ui] next line?csi?2J\n"},
        {"line\xE2\x80\xA8paragraph\xE2\x80\xA9" "end", "[ui] line?paragraph?end\n"},
        {"raw\x9b" "2J byte", "[ui] raw?2J byte\n"},
        {"caf\xC3\xA9 \xF0\x9F\x91\x8B", "[ui] caf\xC3\xA9 \xF0\x9F\x91\x8B\n"},
    };
    // Control characters, and line or paragraph separators, whether raw bytes or encoded, each
    // become one '?'. Valid multi-byte text passes through unchanged.
    for (const auto& [message, line] : cases) {
        ::testing::internal::CaptureStdout();
        Answer a = test::call("debug_log", {{"message", message}});
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), line);
        EXPECT_TRUE(a.ok);
        // debug_log answers ok with a null value.
        EXPECT_TRUE(a.value.is_null());
    }
    // A huge message is cut, and the cut is marked.
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(test::call("debug_log", {{"message", std::string(1'000'000, 'm')}}).ok);
    const auto out = ::testing::internal::GetCapturedStdout();
    // A million-byte message comes out under 10,000 bytes. It still starts with the [ui] prefix,
    // and it ends with a marker after the last kept character, followed by the newline.
    EXPECT_LT(out.size(), 10'000u);
    EXPECT_EQ(out.rfind("[ui] mmm", 0), 0u);
    EXPECT_TRUE(out.ends_with("m\xE2\x80\xA6\n")) << out.substr(out.size() - 20);
    bridge::clear_handlers_for_tests();
}

}  // namespace
}  // namespace kelvo
