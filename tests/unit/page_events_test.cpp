// Events one page sends the other windows through the core, and the window drag: both are
// operations of the bridge itself, answered the same way by the browser and the window transport.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/bridge/bridge_ops.h"
#include "app/bridge/call_message.h"
#include "app/bridge/window_transport.h"
#include "test_support.h"

namespace kelvo {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Both transports' entry points, answering one message each.
struct Answers {
    // The answer the browser transport passes to its callback, copied as-is so its ok flag and
    // error text can be checked.
    bridge::Answer browser;
    std::string window;  // the reply text the window transport sends
};

// Sends one message through both transports under the same window label, so each test can check
// that the two answer the same way.
Answers send_both(const std::string& message, const std::string& label = "pill") {
    Answers out;
    bridge::invoke_message(bridge::CallContext{label}, message, [&](const bridge::Answer& a) { out.browser = a; });
    // The window transport reads a numbered call, so an id is spliced in after the opening brace;
    // for example {"op":"emit"} becomes {"id":1,"op":"emit"}. The message must therefore begin
    // with a brace.
    const std::string numbered = R"({"id":1,)" + message.substr(1);
    // Only the reply text is kept. The first argument the callback receives is ignored.
    bridge::on_window_message(label, numbered, [&](const json&, const std::string& reply) { out.window = reply; });
    return out;
}

// The name is an ordered_json so that dump() quotes and escapes a string, and leaves a number such
// as 7 unquoted for the bad-name case. The payload text is inserted verbatim, so it must already
// be JSON.
std::string emit_message(const ordered_json& name, const std::string& payload_json) {
    return R"({"op":"emit","args":{"name":)" + name.dump() + R"(,"payload":)" + payload_json + "}}";
}

struct PageEventsTest : test::SimApp {};

TEST_F(PageEventsTest, PageEventsReachEveryWindowWithThePayloadAsSent) {
    // Keys out of alphabetical order, an array in non-sorted order and a large integer: the
    // relayed payload is compared byte for byte, so any re-serialisation that reorders or
    // reformats would fail.
    const std::string state = R"({"phase":"listening","handsFree":true,"startedAt":1700000000000,"folders":["B","A"]})";
    // Each name the bridge allows a page to send is emitted once through both transports.
    for (const auto name : bridge::page_event_names()) {
        const Answers a = send_both(emit_message(std::string(name), state));
        EXPECT_TRUE(a.browser.ok) << name << ": " << a.browser.error;
        EXPECT_EQ(a.window, R"({"ok":null})") << name;
    }
    const auto delivered = shell.delivered_events();
    // There are two deliveries per allowed name, one from each transport.
    ASSERT_EQ(delivered.size(), 2 * bridge::page_event_names().size());
    for (const auto& e : delivered) {
        EXPECT_EQ(e.target, "");  // every window, the sender's included
        EXPECT_EQ(e.payload_json, state);
    }
    // A payload left out arrives as null.
    send_both(R"({"op":"emit","args":{"name":"bar-notice-done"}})");
    // An emit without a payload member is relayed with the JSON text null.
    EXPECT_EQ(shell.delivered_events().back().payload_json, "null");
}

TEST_F(PageEventsTest, RefusesWhatPagesMayNotSend) {
    const std::string big(bridge::page_event_max_bytes(), 'x');
    // Names are matched exactly, so upper case is refused. In the quoted name a newline shows as
    // '?', and a 500-character name is cut to 64 characters plus an ellipsis. Malformed calls get
    // bad_request and an unknown op gets unknown_operation.
    const std::pair<std::string, std::string> cases[] = {
        {emit_message("voice-gesture", "{}"), "forbidden: a page may not send the event 'voice-gesture'"},
        {emit_message("bar-reset", "null"), "forbidden: a page may not send the event 'bar-reset'"},
        {emit_message("audio-level", "0.5"), "forbidden: a page may not send the event 'audio-level'"},
        {emit_message("BAR-STATE", "{}"), "forbidden: a page may not send the event 'BAR-STATE'"},
        {emit_message("bar-state\n[ui] forged", "{}"), "forbidden: a page may not send the event 'bar-state?[ui] forged'"},
        {emit_message(std::string(500, 'a'), "{}"),
         "forbidden: a page may not send the event '" + std::string(64, 'a') + "…'"},
        {emit_message(7, "{}"), "bad_request: emit needs the event name as a string"},
        {R"({"op":"emit","args":{"payload":1}})", "bad_request: emit needs the event name as a string"},
        {R"({"op":"emit","args":[1]})", "bad_request: emit needs an object with name and payload"},
        {R"({"op":"emit"})", "bad_request: emit needs an object with name and payload"},
        {emit_message("bar-live-text", "\"" + big + "\""),
         "bad_request: the payload of bar-live-text is larger than 262144 bytes"},
        {R"({"op":"teleport","args":{}})", "unknown_operation: the bridge has no operation 'teleport'"},
        {R"({"op":"emit","cmd":"debug_log","args":{}})", "bad_request: the call names both a command and a bridge operation"},
        {R"({"op":"","args":{}})", "bad_request: the call has no operation name"},
        {R"({"op":3})", "bad_request: the call has no operation name"},
    };
    // The window transport's reply must be exactly the JSON the bridge renders for the same
    // failure, so both transports carry identical error text.
    for (const auto& [message, error] : cases) {
        SCOPED_TRACE(message.substr(0, 80));
        const Answers a = send_both(message);
        EXPECT_FALSE(a.browser.ok);
        EXPECT_EQ(a.browser.error, error);
        EXPECT_EQ(a.window, bridge::answer_json(bridge::fail(error)));
    }
    // None of the refused calls may deliver an event.
    EXPECT_TRUE(shell.delivered_events().empty());
}

TEST_F(PageEventsTest, APayloadJustUnderTheCapIsRelayed) {
    // The quoted payload is exactly page_event_max_bytes(), so a payload equal to the cap is
    // allowed.
    const std::string text(bridge::page_event_max_bytes() - 2, 'x');  // the quotes make up the rest
    const Answers a = send_both(emit_message("bar-live-text", "\"" + text + "\""));
    EXPECT_TRUE(a.browser.ok) << a.browser.error;
    // Two deliveries, one per transport.
    EXPECT_EQ(shell.delivered_events().size(), 2u);
}

// parse_call keeps "op" apart from "cmd", and leaves cmd empty when only op is given.
TEST(PageEvents, ReadsBridgeOperationsBesideCommands) {
    const bridge::CallMessage call = bridge::parse_call(R"({"id":4,"op":"emit","args":{"name":"bar-undo","payload":{"z":1,"a":2}}})");
    EXPECT_EQ(call.error, "");
    EXPECT_EQ(call.op, "emit");
    EXPECT_EQ(call.cmd, "");
    // The id is kept as a JSON value, not converted to a number type.
    EXPECT_EQ(call.id, json(4));
    // The args keep their keys in the order sent, with z before a.
    EXPECT_EQ(call.args.dump(), R"({"name":"bar-undo","payload":{"z":1,"a":2}})");
}

// A shell whose windows can be moved: records which window asked.
struct MovableShell : platform::HeadlessShell {
    using HeadlessShell::HeadlessShell;
    // Labels of the windows asked to move, in call order.
    std::vector<std::string> dragged;
    // When set, this text is returned as the refusal and nothing is recorded.
    std::optional<std::string> refusal;
    std::optional<std::string> begin_window_drag(const std::string& label) override {
        if (refusal) return refusal;
        dragged.push_back(label);
        return std::nullopt;
    }
};

TEST_F(PageEventsTest, DraggingMovesTheCallingWindowWhereThereAreWindows) {
    // The browser's headless shell has no windows to move.
    Answers a = send_both(R"({"op":"start_dragging"})");
    // The fixture's own shell refuses the drag with not_available, and both transports report the
    // same text.
    EXPECT_EQ(a.browser.error, "not_available: moving a window needs the desktop windows");
    EXPECT_EQ(a.window, R"({"err":"not_available: moving a window needs the desktop windows"})");

    MovableShell movable{config::window_states()};
    // Swaps the movable shell into the app handle, keeping the fixture's process runner and clock.
    app::set_handle({&movable, &processes, &clock});
    a = send_both(R"({"op":"start_dragging","args":{}})", "pill");
    EXPECT_TRUE(a.browser.ok);
    EXPECT_EQ(a.window, R"({"ok":null})");
    // One drag per transport, each for the calling window's label.
    EXPECT_EQ(movable.dragged, (std::vector<std::string>{"pill", "pill"}));

    movable.refusal = "not_available: the windows have closed";
    a = send_both(R"({"op":"start_dragging"})", "pill");
    // A refusal from the shell reaches the page verbatim.
    EXPECT_EQ(a.browser.error, "not_available: the windows have closed");
}

}  // namespace
}  // namespace kelvo
