// Global shortcuts: the accelerator text as a page sends it, the registrations per window over
// the sim's key facility, the press that reaches only the window that registered, a grab the
// desktop refuses, and the two bridge operations on both transports.
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/bridge/dispatcher.h"
#include "app/bridge/handlers.h"
#include "app/bridge/window_transport.h"
#include "app/command_modules.h"
#include "app/sim_control.h"
#include "platform/sim/sim_keys.h"
#include "system/global_shortcuts.h"
#include "tests/unit/test_support.h"

namespace kelvo {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
namespace mod = platform::shortcut_modifier;

// One parser case: an empty written form marks an expected refusal, and error is then the exact
// message.
struct AcceleratorCase {
    std::string text;
    std::string written;  // the shortcut written out, or "" when refused
    std::string error;    // when refused
};

// Modifier and key names are case-insensitive, whitespace around parts is ignored, Ctrl is read as
// Control, and modifiers are written in the order Control, Alt, Shift, Super. A newline shows as
// '?' in the error text. A shortcut with no Control, Alt or Super is refused.
TEST(Accelerator, ReadsWhatAPageMaySendAndRefusesTheRest) {
    // "Alt+" (4) + 61 spaces + "A" is 66 characters. Without the spaces it would be a valid
    // "Alt+A", so the 64-character limit is checked on the raw text.
    const std::string long_text = "Alt+" + std::string(61, ' ') + "A";  // 66 characters
    const AcceleratorCase cases[] = {
        {"Alt+Space", "Alt+Space", ""},
        {"alt+space", "Alt+Space", ""},
        {"ALT+SPACE", "Alt+Space", ""},
        {"  Alt +\tSpace ", "Alt+Space", ""},
        {"Ctrl+Shift+k", "Control+Shift+K", ""},
        {"control+Z", "Control+Z", ""},
        {"Super+Shift+Alt+Control+F24", "Control+Alt+Shift+Super+F24", ""},
        {"Super+0", "Super+0", ""},
        {"F5", "F5", ""},
        {"shift+f12", "Shift+F12", ""},
        {"", "", "bad_request: the shortcut is empty"},
        {"   ", "", "bad_request: the shortcut is empty"},
        {long_text, "", "bad_request: a shortcut is at most 64 characters"},
        {"Hyper+Space", "", "bad_request: unknown modifier 'Hyper' in 'Hyper+Space'"},
        {"Meta+Space", "", "bad_request: unknown modifier 'Meta' in 'Meta+Space'"},
        {"Alt+Tab", "", "bad_request: unknown key 'Tab' in 'Alt+Tab'"},
        {"Alt+F25", "", "bad_request: unknown key 'F25' in 'Alt+F25'"},
        {"Alt+F0", "", "bad_request: unknown key 'F0' in 'Alt+F0'"},
        {"Alt+F1x", "", "bad_request: unknown key 'F1x' in 'Alt+F1x'"},
        {"Alt+AB", "", "bad_request: unknown key 'AB' in 'Alt+AB'"},
        {"Alt+é", "", "bad_request: unknown key 'é' in 'Alt+é'"},
        {"Alt+Space\n", "", "bad_request: unknown key 'Space?' in 'Alt+Space?'"},
        {"Alt+", "", "bad_request: 'Alt+' has an empty part"},
        {"+Space", "", "bad_request: '+Space' has an empty part"},
        {"Alt++Space", "", "bad_request: 'Alt++Space' has an empty part"},
        {"Alt+Shift", "", "bad_request: 'Alt+Shift' has no key"},
        {"Alt+alt+Space", "", "bad_request: 'Alt+alt+Space' names a modifier twice"},
        {"Ctrl+Control+A", "", "bad_request: 'Ctrl+Control+A' names a modifier twice"},
        {"Space", "", "bad_request: 'Space' needs Control, Alt or Super: it would take the key from typing"},
        {"Shift+A", "", "bad_request: 'Shift+A' needs Control, Alt or Super: it would take the key from typing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = system::parse_accelerator(c.text);
        // An empty written form means the case expects a refusal, so only the error is compared.
        if (c.written.empty()) {
            EXPECT_FALSE(parsed.shortcut);
            EXPECT_EQ(parsed.error, c.error);
        } else {
            ASSERT_TRUE(parsed.shortcut) << parsed.error;
            EXPECT_EQ(system::accelerator_text(*parsed.shortcut), c.written);
        }
    }
}

// The key facility's names are lower-case for letters and Space, digits as they are, and F keys
// upper-case. The modifiers are OR-ed bit flags, and 0 means none.
TEST(Accelerator, NamesTheKeysAsTheKeyFacilityKnowsThem) {
    const std::pair<std::string, platform::Shortcut> cases[] = {
        {"Alt+Space", {mod::alt, "space"}},
        {"Control+Shift+K", {mod::control | mod::shift, "k"}},
        {"Super+7", {mod::super, "7"}},
        {"F11", {0, "F11"}},
    };
    for (const auto& [text, shortcut] : cases) {
        SCOPED_TRACE(text);
        const auto parsed = system::parse_accelerator(text);
        ASSERT_TRUE(parsed.shortcut);
        EXPECT_EQ(*parsed.shortcut, shortcut);
    }
}

// A sim app whose key facility is a SimKeys on the app's clock, installed as the desktop key
// watch. Handlers are cleared and all commands reinstalled so the bridge operations exist. The
// shortcut registry is forgotten before and after each test, so registrations never carry over
// between tests.
struct ShortcutsTest : test::SimApp {
    platform::SimKeys keys{clock};

    void SetUp() override {
        SimApp::SetUp();
        auto h = app::handle();
        h.desktop.key_watch = &keys;
        app::set_handle(h);
        bridge::clear_handlers_for_tests();
        app::install_all_commands();
        system::forget_shortcuts_for_tests();
    }
    void TearDown() override {
        system::forget_shortcuts_for_tests();
        SimApp::TearDown();
    }

    // Only global-shortcut events, out of everything the shell delivered.
    std::vector<platform::DeliveredEvent> shortcut_events() {
        std::vector<platform::DeliveredEvent> out;
        for (const auto& e : shell.delivered_events())
            if (e.name == "global-shortcut") out.push_back(e);
        return out;
    }

    static platform::Shortcut alt_space() { return {mod::alt, "space"}; }
};

// Grabs are kept in registration order, and a press goes only to the registering window. The
// payload carries the text as the page sent it, "alt + space", not the normalised form. Pressing a
// combination nobody grabbed returns false.
TEST_F(ShortcutsTest, APressReachesOnlyTheWindowThatRegistered) {
    ASSERT_EQ(system::register_shortcut("main", "alt + space"), std::nullopt);
    ASSERT_EQ(system::register_shortcut("pill", "Control+Alt+K"), std::nullopt);
    EXPECT_EQ(keys.status().shortcuts, (std::vector<platform::Shortcut>{alt_space(), {mod::control | mod::alt, "k"}}));

    ASSERT_TRUE(keys.press_shortcut(alt_space()));
    auto events = shortcut_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].target, "main");
    // The text as the page registered it, so the page knows its own shortcut again.
    EXPECT_EQ(events[0].payload_json, R"({"shortcut":"alt + space","state":"Pressed"})");

    ASSERT_TRUE(keys.press_shortcut({mod::control | mod::alt, "k"}));
    events = shortcut_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].target, "pill");
    EXPECT_FALSE(keys.press_shortcut({mod::alt | mod::shift, "space"})) << "nothing grabbed that was not asked for";
}

// "ALT+SPACE" parses to the same shortcut, so the same window re-registering adds no second grab.
// Another window is refused with the owner's name, and presses still go to main.
TEST_F(ShortcutsTest, RegisteringAgainFromTheSameWindowTakesNothingMoreAndAnotherWindowIsRefused) {
    ASSERT_EQ(system::register_shortcut("main", "Alt+Space"), std::nullopt);
    EXPECT_EQ(system::register_shortcut("main", "ALT+SPACE"), std::nullopt);
    EXPECT_EQ(keys.status().shortcut_grabs, 1);
    EXPECT_EQ(system::register_shortcut("pill", "Alt+Space"),
              "already_registered: Alt+Space is registered by the window 'main'");
    EXPECT_EQ(keys.status().shortcuts.size(), 1u);
    ASSERT_TRUE(keys.press_shortcut(alt_space()));
    ASSERT_EQ(shortcut_events().size(), 1u);
    EXPECT_EQ(shortcut_events()[0].target, "main");
}

// unregister_all("main") releases main's two shortcuts and leaves pill's Super+1. After that pill
// may take Alt+Space, and a second unregister for main, with nothing held, leaves pill's two
// grabs.
TEST_F(ShortcutsTest, UnregisterAllLetsGoOfTheCallingWindowsShortcutsOnly) {
    ASSERT_EQ(system::register_shortcut("main", "Alt+Space"), std::nullopt);
    ASSERT_EQ(system::register_shortcut("main", "Control+F2"), std::nullopt);
    ASSERT_EQ(system::register_shortcut("pill", "Super+1"), std::nullopt);
    EXPECT_EQ(system::unregister_all_shortcuts("main"), std::nullopt);
    EXPECT_EQ(keys.status().shortcuts, (std::vector<platform::Shortcut>{{mod::super, "1"}}));
    EXPECT_FALSE(keys.press_shortcut(alt_space()));
    EXPECT_TRUE(shortcut_events().empty());
    // Once let go, another window may have it; with nothing registered, it changes nothing.
    EXPECT_EQ(system::register_shortcut("pill", "Alt+Space"), std::nullopt);
    EXPECT_EQ(system::unregister_all_shortcuts("main"), std::nullopt);
    EXPECT_EQ(keys.status().shortcuts.size(), 2u);
}

// A refused grab records nothing, so the keys list stays empty and a later attempt by any window
// succeeds once the failure is cleared.
TEST_F(ShortcutsTest, AGrabTheDesktopRefusesIsAnErrorAndLeavesNoRegistration) {
    keys.fail_shortcut_grab("another application holds it");
    EXPECT_EQ(system::register_shortcut("main", "Alt+Space"),
              "not_available: Alt+Space not available: another application holds it");
    EXPECT_TRUE(keys.status().shortcuts.empty());
    // Nothing of the refused one is left: the same window (or another) may try again.
    keys.fail_shortcut_grab(std::nullopt);
    EXPECT_EQ(system::register_shortcut("pill", "Alt+Space"), std::nullopt);
    ASSERT_TRUE(keys.press_shortcut(alt_space()));
    EXPECT_EQ(shortcut_events().at(0).target, "pill");
}

// With no key facility, registering is not_available. Restoring the facility makes the same
// registration succeed, so the failed attempt left nothing behind.
TEST_F(ShortcutsTest, WithoutAKeyFacilityNothingIsHeld) {
    auto h = app::handle();
    h.desktop.key_watch = nullptr;
    app::set_handle(h);
    EXPECT_EQ(system::register_shortcut("main", "Alt+Space"), "not_available: Alt+Space not available: there is no key facility");
    h.desktop.key_watch = &keys;
    app::set_handle(h);
    EXPECT_EQ(system::register_shortcut("main", "Alt+Space"), std::nullopt);
}

// Both transports' entry points, each answered once, whichever thread answers.
struct BothAnswers {
    // The browser transport's structured answer.
    bridge::Answer browser;
    // The window transport's reply as JSON text.
    std::string window;
};

template <class T>
T answered(std::future<T> future, const std::string& message) {
    // A guard against a lost answer, not a measure of speed.
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "no answer to " << message;
        std::abort();  // the promise would outlive its frame
    }
    return future.get();
}

// The browser transport's entry first, then the window transport's, each answer awaited
// before the next call (they run on the worker pool).
BothAnswers send_both(const std::string& message, const std::string& label) {
    BothAnswers out;
    std::promise<bridge::Answer> browser;
    bridge::invoke_message(bridge::CallContext{label}, message, [&](const bridge::Answer& a) { browser.set_value(a); });
    out.browser = answered(browser.get_future(), message);
    std::promise<std::string> window;
    // The window transport needs a message id: the leading '{' is replaced, so {"op":"x"} becomes
    // {"id":1,"op":"x"}. This expects a message that begins with '{' and has at least one member.
    const std::string numbered = R"({"id":1,)" + message.substr(1);
    // The first callback argument is ignored; only the reply text is kept.
    bridge::on_window_message(label, numbered, [&](const json&, const std::string& reply) { window.set_value(reply); });
    out.window = answered(window.get_future(), message);
    return out;
}

// Each malformed request gets the same error from both transports. The window's reply is exactly
// answer_json of fail(error). Even a 100000-character shortcut gets only the length error, and no
// case makes a grab.
TEST_F(ShortcutsTest, BridgeOperationsRefuseBadArgumentsOnBothTransports) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"op":"shortcut_register"})", "bad_request: shortcut_register needs an object with the shortcut"},
        {R"({"op":"shortcut_register","args":[1]})", "bad_request: shortcut_register needs an object with the shortcut"},
        {R"({"op":"shortcut_register","args":{}})", "bad_request: shortcut_register needs the shortcut as a string"},
        {R"({"op":"shortcut_register","args":{"shortcut":7}})", "bad_request: shortcut_register needs the shortcut as a string"},
        {R"({"op":"shortcut_register","args":{"shortcut":null}})", "bad_request: shortcut_register needs the shortcut as a string"},
        {R"({"op":"shortcut_register","args":{"shortcut":["Alt","Space"]}})", "bad_request: shortcut_register needs the shortcut as a string"},
        {R"({"op":"shortcut_register","args":{"shortcut":""}})", "bad_request: the shortcut is empty"},
        {R"({"op":"shortcut_register","args":{"shortcut":"Hyper+Space"}})", "bad_request: unknown modifier 'Hyper' in 'Hyper+Space'"},
        {R"({"op":"shortcut_register","args":{"shortcut":")" + std::string(100000, 'A') + R"("}})",
         "bad_request: a shortcut is at most 64 characters"},
    };
    for (const auto& [message, error] : cases) {
        SCOPED_TRACE(message.substr(0, 80));
        const BothAnswers a = send_both(message, "main");
        EXPECT_FALSE(a.browser.ok);
        EXPECT_EQ(a.browser.error, error);
        EXPECT_EQ(a.window, bridge::answer_json(bridge::fail(error)));
    }
    EXPECT_EQ(keys.status().shortcut_grabs, 0);
}

// A register from pill answers {"ok":null} on the window transport and makes one grab, even though
// it was sent on both transports. main's unregister-all leaves pill's grab in place, while pill's
// own releases it. A refused grab reaches both transports as not_available; the window gets it as
// {"err":...}.
TEST_F(ShortcutsTest, BridgeOperationsRegisterForTheCallingWindowOnBothTransports) {
    BothAnswers a = send_both(R"({"op":"shortcut_register","args":{"shortcut":"Alt+Space"}})", "pill");
    EXPECT_TRUE(a.browser.ok) << a.browser.error;
    EXPECT_EQ(a.window, R"({"ok":null})");
    EXPECT_EQ(keys.status().shortcut_grabs, 1);

    // Another window's unregister-all leaves it held; the one that registered it lets it go.
    a = send_both(R"({"op":"shortcut_unregister_all"})", "main");
    EXPECT_TRUE(a.browser.ok);
    EXPECT_EQ(keys.status().shortcuts.size(), 1u);
    ASSERT_TRUE(keys.press_shortcut(alt_space()));
    EXPECT_EQ(shortcut_events().at(0).target, "pill");
    a = send_both(R"({"op":"shortcut_unregister_all","args":{}})", "pill");
    EXPECT_TRUE(a.browser.ok);
    EXPECT_EQ(a.window, R"({"ok":null})");
    EXPECT_TRUE(keys.status().shortcuts.empty());

    keys.fail_shortcut_grab("another application holds it");
    a = send_both(R"({"op":"shortcut_register","args":{"shortcut":"Alt+Space"}})", "main");
    EXPECT_EQ(a.browser.error, "not_available: Alt+Space not available: another application holds it");
    EXPECT_EQ(a.window, R"({"err":"not_available: Alt+Space not available: another application holds it"})");
}

// The sim's shortcut operation parses its press text as a page's, so "alt + SPACE" presses
// Alt+Space. It reports what was pressed, what is grabbed and the grab count. Pressing something
// nobody holds is not_found. Refused requests deliver no event, so the count stays 1. A fail text
// makes later grabs fail until it is set to null. Without sim keys the operation is not_available.
TEST_F(ShortcutsTest, TheSimPressesWhatIsHeldAndRefusesGrabsWhenTold) {
    sim_control::Facilities sim;
    sim.parts.keys = &keys;
    // Every request is sent as the "shortcut" operation.
    const auto op = [&](ordered_json request) {
        request["op"] = "shortcut";
        return sim_control::handle(sim, request);
    };
    auto a = op({{"press", "Alt+Space"}});
    EXPECT_EQ(a.error, "not_found: nothing holds Alt+Space");

    ASSERT_EQ(system::register_shortcut("main", "Alt+Space"), std::nullopt);
    a = op({{"press", "alt + SPACE"}});
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value.dump(), R"({"pressed":"Alt+Space","grabbed":["Alt+Space"],"grabs":1})");
    EXPECT_EQ(shortcut_events().size(), 1u);

    const std::pair<ordered_json, std::string> refused[] = {
        {{{"press", 7}}, "bad_request: press must be a shortcut such as Alt+Space"},
        {{{"press", "Alt+Tab"}}, "bad_request: unknown key 'Tab' in 'Alt+Tab'"},
        {{{"fail", 1}}, "bad_request: fail must be an error text or null"},
    };
    for (const auto& [request, error] : refused) {
        SCOPED_TRACE(request.dump());
        EXPECT_EQ(op(request).error, error);
    }
    EXPECT_EQ(shortcut_events().size(), 1u);

    ASSERT_TRUE(op({{"fail", "another application holds it"}}).ok);
    EXPECT_EQ(system::register_shortcut("main", "Control+F3"),
              "not_available: Control+F3 not available: another application holds it");
    ASSERT_TRUE(op({{"fail", nullptr}}).ok);
    EXPECT_EQ(system::register_shortcut("main", "Control+F3"), std::nullopt);
    EXPECT_EQ(sim_control::handle({}, {{"op", "shortcut"}}).error, "not_available: no sim keys");
}

}  // namespace
}  // namespace kelvo
