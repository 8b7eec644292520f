// The front application as the paste target, and the remembered external application.
#include "desktop_fixture.h"
#include "insertion/app_context.h"

namespace kelvo::test {
namespace {

TEST_F(DesktopApp, ActiveAppContextAnswersTheFrontApplication) {
    desktop.set_front(notes());
    auto a = call("get_active_app_context", nlohmann::json::object());
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value,
              (nlohmann::ordered_json{{"app_name", "Notes"}, {"bundle_id", "com.apple.Notes"}, {"before_text", ""}}));

    // An empty name and bundle id come back as "Unknown" and "unknown.bundle".
    desktop.set_front(platform::FrontApp{"", "", 3});
    a = call("get_active_app_context", nlohmann::json::object());
    EXPECT_EQ(a.value,
              (nlohmann::ordered_json{{"app_name", "Unknown"}, {"bundle_id", "unknown.bundle"}, {"before_text", ""}}));

    // With no front application the command fails and passes the desktop's message through as its
    // error.
    desktop.set_front(std::nullopt, "No frontmost application");
    a = call("get_active_app_context", nlohmann::json::object());
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "No frontmost application");
}

// The page gets each record with its members in their documented order, not sorted.
TEST_F(DesktopApp, ContextRecordsKeepTheirMemberOrderOnTheWire) {
    desktop.set_front(notes());
    platform::SimElement field;
    field.role = "AXTextField";
    field.value = u"hi";
    field.range = platform::TextRange{2, 0};
    desktop.set_element(notes().pid, field);
    // answer_json wraps the value under "ok" and keeps insertion order, so the string comparison
    // checks the order of members as well as their content.
    EXPECT_EQ(bridge::answer_json(call("get_active_app_context", {})),
              R"({"ok":{"app_name":"Notes","bundle_id":"com.apple.Notes","before_text":""}})");
    EXPECT_EQ(bridge::answer_json(call("focused_text_field", {{"bundleId", "com.apple.Notes"}})),
              R"({"ok":{"found":true,"before_text":"hi","next_char":"","hint":"","single_line":true,)"
              R"("secure":false,"search":false,"no_text_box":false,"ax":"AXTextField"}})");
}

TEST_F(DesktopApp, ActiveAppContextWhileThisApplicationIsInFront) {
    desktop.set_front(ourselves());
    // Nothing remembered yet: this application itself.
    EXPECT_EQ(call("get_active_app_context", {}).value["bundle_id"], "com.tessaro.kelvoflow");

    desktop.set_front(mail());
    // Mail is remembered while it is in front. The next lookup, made with this application in
    // front, answers with the remembered Mail.
    insertion::remember_front_app(desktop);
    desktop.set_front(ourselves());
    EXPECT_EQ(call("get_active_app_context", {}).value["app_name"], "Mail");

    // With its main window focused the user is dictating into this application.
    desktop.set_main_window_focused(true);
    EXPECT_EQ(call("get_active_app_context", {}).value["app_name"], "Kelvo Flow");
}

TEST_F(DesktopApp, RememberKeepsOnlyExternalNamedApplications) {
    // Each step sets the front application, remembers it, and checks which name is kept. This
    // application itself, its name in other case, its bundle id, a name of "Unknown", no front app
    // and an empty name are all refused. So the record changes only at the Notes and Mail steps.
    const struct {
        std::optional<platform::FrontApp> front;
        const char* remembered;  // app_name afterwards
    } steps[] = {
        {notes(), "Notes"},
        {ourselves(), "Notes"},
        {platform::FrontApp{"KELVO-FLOW", "x.y", 1}, "Notes"},
        {platform::FrontApp{"Other", "com.tessaro.kelvoflow", 1}, "Notes"},
        {platform::FrontApp{"Unknown", "com.x", 1}, "Notes"},
        {std::nullopt, "Notes"},
        {mail(), "Mail"},
        {platform::FrontApp{"", "com.y", 1}, "Mail"},  // a name that could not be read is "Unknown"
    };
    // The record must hold a value after every step, even the refused ones, because the first step
    // already stored Notes.
    for (const auto& s : steps) {
        desktop.set_front(s.front);
        insertion::remember_front_app(desktop);
        auto r = shared().remembered_app.read();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->app_name, s.remembered);
    }
}

}  // namespace
}  // namespace kelvo::test
