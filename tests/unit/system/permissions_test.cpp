// The permission report, the requests, and the start-up line.
#include "../insertion/desktop_fixture.h"
#include "system/commands.h"
#include "system/permission_report.h"

namespace kelvo::test {
namespace {

using Prompts = std::vector<std::string>;

// Starts from a state with nothing granted: the three trust flags are false, and microphone and
// speech are at status 0, which status_text reports as not_asked.
platform::SimPermissionState nothing_granted() {
    platform::SimPermissionState p;
    p.accessibility = p.post_event = p.listen_event = false;
    p.microphone = 0;
    p.speech = 0;
    return p;
}

// Status 3 is the only allowed value. Status 0 and an absent status read as not_asked, and every
// other number, negative ones included, reads as denied.
TEST(PermissionText, StatusesMapToThreeTexts) {
    EXPECT_EQ(system::status_text(0), "not_asked");
    EXPECT_EQ(system::status_text(3), "allowed");
    EXPECT_EQ(system::status_text(1), "denied");
    EXPECT_EQ(system::status_text(2), "denied");
    EXPECT_EQ(system::status_text(-4), "denied");
    EXPECT_EQ(system::status_text(std::nullopt), "not_asked");
}

// With request false the report is built without any prompt, and every field reads in its
// not-granted form.
TEST_F(DesktopApp, PermissionStatusWithoutRequestNeverPrompts) {
    desktop.set_permissions(nothing_granted());
    auto a = call("permission_status", {{"request", false}});
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value, (nlohmann::ordered_json{{"accessibility", false},
                                               {"input_monitoring", false},
                                               {"microphone", "not_asked"},
                                               {"speech", "not_asked"},
                                               {"dictation_on_fn", false}}));
    EXPECT_TRUE(desktop.prompts().empty());
}

// The exact serialized string is compared, so the member order of the report is fixed on the wire.
// request_permission with the unknown kind none answers with the same report.
TEST_F(DesktopApp, PermissionReportKeepsItsMemberOrderOnTheWire) {
    desktop.set_permissions(nothing_granted());
    const std::string expected =
        R"({"ok":{"accessibility":false,"input_monitoring":false,"microphone":"not_asked","speech":"not_asked",)"
        R"("dictation_on_fn":false}})";
    EXPECT_EQ(bridge::answer_json(call("permission_status", {{"request", false}})), expected);
    EXPECT_EQ(bridge::answer_json(call("request_permission", {{"kind", "none"}})), expected);
}

TEST_F(DesktopApp, PermissionStatusWithRequestAsksForEachMissingPermissionInOrder) {
    auto p = nothing_granted();
    p.requests_grant = true;
    desktop.set_permissions(p);
    desktop.set_dictation_on_fn(true);
    auto a = call("permission_status", {{"request", true}});
    // Prompts come in a fixed order: microphone, speech, accessibility, then event posting and
    // event listening. With requests_grant set, the accessibility and event prompts take effect
    // before the report is read, so those fields read true.
    EXPECT_EQ(desktop.prompts(), (Prompts{"microphone", "speech", "accessibility", "post_event", "listen_event"}));
    // The microphone and speech answers come later: the report still says "not_asked".
    EXPECT_EQ(a.value["microphone"], "not_asked");
    EXPECT_EQ(a.value["speech"], "not_asked");
    EXPECT_EQ(a.value["accessibility"], true);
    EXPECT_EQ(a.value["input_monitoring"], true);
    EXPECT_EQ(a.value["dictation_on_fn"], true);

    // Everything granted: nothing more is asked.
    call("permission_status", {{"request", true}});
    // The count stays at five, so the second call asked for nothing more.
    EXPECT_EQ(desktop.prompts().size(), 5u);
}

TEST_F(DesktopApp, AccessibilityNeedsTrustAndEventPosting) {
    auto p = nothing_granted();
    p.accessibility = true;  // trusted, but may not post events
    desktop.set_permissions(p);
    // The report's accessibility field needs both trust and event posting, so trust alone reads
    // false. check_accessibility, by contrast, answers true on trust alone.
    EXPECT_EQ(call("permission_status", {{"request", false}}).value["accessibility"], false);
    EXPECT_EQ(call("check_accessibility", {{"prompt", false}}).value, true);
    p.accessibility = false;
    desktop.set_permissions(p);
    // With prompt true and no trust, check_accessibility asks for accessibility only, and answers
    // false without waiting for a grant.
    EXPECT_EQ(call("check_accessibility", {{"prompt", true}}).value, false);
    EXPECT_EQ(desktop.prompts(), Prompts{"accessibility"});
}

TEST_F(DesktopApp, RequestPermissionAsksForOneKindThenMeasuresWithoutAsking) {
    const struct {
        const char* kind;
        Prompts prompts;
    } cases[] = {
        {"speech", {"speech"}},
        {"microphone", {"microphone"}},
        {"accessibility", {"accessibility"}},
        {"input_monitoring", {"listen_event"}},
        {"camera", {}},
        {"", {}},
    };
    // Each kind starts from a fresh nothing-granted state. Only the prompts added during the case
    // are compared, because the recorded list keeps growing across cases. input_monitoring asks
    // for listen_event, while camera and the empty kind ask for nothing but still answer ok.
    for (const auto& c : cases) {
        desktop.set_permissions(nothing_granted());
        const auto before = desktop.prompts().size();
        auto a = call("request_permission", {{"kind", c.kind}});
        ASSERT_TRUE(a.ok) << c.kind;
        const auto prompts = desktop.prompts();
        EXPECT_EQ(Prompts(prompts.begin() + static_cast<long>(before), prompts.end()), c.prompts) << c.kind;
        // The report is measured without asking, so microphone still reads not_asked even right
        // after a microphone request.
        EXPECT_EQ(a.value["microphone"], "not_asked");
    }
    // Trusted but not allowed to post: the request asks for event posting.
    auto p = nothing_granted();
    p.accessibility = true;
    desktop.set_permissions(p);
    const auto before = desktop.prompts().size();
    call("request_permission", {{"kind", "accessibility"}});
    // With trust already there, the accessibility request adds exactly one prompt, and that prompt
    // is post_event.
    EXPECT_EQ(desktop.prompts().size(), before + 1);
    EXPECT_EQ(desktop.prompts().back(), "post_event");
    // A microphone class that is missing still starts the probe.
    p.microphone.reset();
    desktop.set_permissions(p);
    call("request_permission", {{"kind", "microphone"}});
    EXPECT_EQ(desktop.prompts().back(), "microphone");
}

TEST_F(DesktopApp, StartUpWritesThePermissionLineAndFreesTheFnKey) {
    auto p = nothing_granted();
    p.accessibility = true;
    p.microphone = 3;
    p.speech = 2;
    desktop.set_permissions(p);
    ::testing::internal::CaptureStdout();
    system::free_fn_key_for_dictation();
    system::write_permission_report();
    // The line maps microphone 3 to allowed and speech 2 to denied. Keystrokes reads false because
    // post_event is false, even though accessibility trust is true.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Kelvo Flow: accessibility allowed = true, keystrokes (paste) allowed = false, input monitoring (Fn in "
              "other apps) allowed = false, microphone = allowed, speech recognition = denied, Apple Dictation on fn "
              "= false\n");
    // The start-up calls apply the fn-key change exactly once and prompt for nothing.
    EXPECT_EQ(desktop.fn_key_fixes(), 1);
    EXPECT_TRUE(desktop.prompts().empty());
}

TEST_F(DesktopApp, RequestMicrophoneStartsTheProbe) {
    // request_microphone answers null and adds exactly one prompt, the microphone prompt.
    auto a = call("request_microphone", nlohmann::json::object());
    EXPECT_TRUE(a.ok && a.value.is_null());
    EXPECT_EQ(desktop.prompts(), Prompts{"microphone"});
}

}  // namespace
}  // namespace kelvo::test
