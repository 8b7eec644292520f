// Paste: clipboard first, the target brought back, the keystroke, the log lines and the answers.
#include "desktop_fixture.h"
#include "insertion/app_context.h"

namespace kelvo::test {
namespace {

using std::chrono::milliseconds;
using Sleeps = std::vector<milliseconds>;

// Captured pairs the bridge answer with everything printed to standard output during the call,
// which is where the paste log lines go.
struct Captured {
    bridge::Answer answer;
    std::string log;
};

struct Paste : DesktopApp {
    Captured paste(const nlohmann::json& args) {
        ::testing::internal::CaptureStdout();
        auto a = call("inject_text_into_active_app", args);
        return {a, ::testing::internal::GetCapturedStdout()};
    }
    std::vector<std::string> keys() {
        std::vector<std::string> out;
        // Each simulated keystroke becomes "down@" or "up@" followed by the bundle id that was in
        // front when it was posted, so tests check both the order and where the keys landed.
        for (const auto& k : desktop.keystrokes()) out.push_back((k.down ? "down@" : "up@") + k.front_bundle_id);
        return out;
    }
};

TEST_F(Paste, TargetAlreadyInFrontGetsTheTextThroughTheClipboardAndTheKeystroke) {
    desktop.set_front(notes());
    auto r = paste({{"text", "h\xC3\xA9llo \xF0\x9F\x91\x8B"}, {"targetApp", "Notes"}, {"targetBundleId", "com.apple.Notes"}});
    ASSERT_TRUE(r.answer.ok) << r.answer.error;
    EXPECT_EQ(r.answer.value, true);
    EXPECT_EQ(desktop.clipboard(), "h\xC3\xA9llo \xF0\x9F\x91\x8B");
    EXPECT_EQ(keys(), (std::vector<std::string>{"down@com.apple.Notes", "up@com.apple.Notes"}));
    EXPECT_TRUE(desktop.activations().empty());
    // With the target already in front there is no activation and no polling: one 35 ms wait, then
    // 8 ms before the key-down and 8 ms before the key-up.
    EXPECT_EQ(clock.sleeps(), (Sleeps{milliseconds(35), milliseconds(8), milliseconds(8)}));
    EXPECT_EQ(desktop.keystrokes()[1].at - desktop.keystrokes()[0].at, milliseconds(8));
    EXPECT_NE(r.log.find("] target=\"Notes\"/\"com.apple.Notes\" front=\"Notes\"/\"com.apple.Notes\" fn=allowed "
                         "paste=allowed secure-input=off\n"),
              std::string::npos)
        << r.log;
    // The first log line opens with "[paste " and some prefix, then the target line checked above.
    EXPECT_EQ(r.log.rfind("[paste ", 0), 0u);
    // "7 chars" counts Unicode scalars: h, é, l, l, o, a space and 👋 make 7. The same text is 11
    // UTF-8 bytes or 8 UTF-16 units.
    EXPECT_NE(r.log.find("[paste] sent ⌘V (7 chars)\n"), std::string::npos) << r.log;
}

TEST_F(Paste, EmptyTextRunsTheWholeSequence) {
    desktop.set_front(notes());
    // Empty text is not cut short: the clipboard, the key-down and the key-up still happen.
    auto r = paste({{"text", ""}});
    EXPECT_EQ(r.answer.value, true);
    EXPECT_EQ(keys().size(), 2u);
    EXPECT_NE(r.log.find("[paste] sent ⌘V (0 chars)"), std::string::npos);
}

TEST_F(Paste, IgnorableTargetsMeanThePasteGoesToTheFrontApplication) {
    desktop.set_running({notes()});
    desktop.set_front(mail());
    // clean_target empties every one of these: "Unknown", this application's own name padded with
    // spaces and quotes, "desktop", and a lone backslash. That leaves no target, so Notes is not
    // activated even though it is running, and the keys go to Mail.
    const std::pair<const char*, const char*> targets[] = {
        {"Unknown", "unknown.bundle"}, {" \"Kelvo Flow\" ", "com.tessaro.kelvoflow"}, {"desktop", ""}, {"", "\\"}};
    for (const auto& [name, bundle] : targets) {
        auto r = paste({{"text", "x"}, {"targetApp", name}, {"targetBundleId", bundle}});
        EXPECT_EQ(r.answer.value, true) << name;
        EXPECT_NE(r.log.find("target=\"\"/\"\""), std::string::npos) << r.log;
    }
    EXPECT_TRUE(desktop.activations().empty());
    EXPECT_EQ(desktop.keystrokes().back().front_bundle_id, "com.apple.mail");
}

TEST_F(Paste, TargetIsBroughtBackByBundleIdAndPolledUntilInFront) {
    desktop.set_running({notes()}, milliseconds(100));
    desktop.set_front(mail());
    // The bundle id is trimmed before activation, and the 100 ms passed to set_running is how long
    // Notes takes to reach the front.
    auto r = paste({{"text", "x"}, {"targetApp", "Notes"}, {"targetBundleId", " com.apple.Notes "}});
    EXPECT_EQ(r.answer.value, true);
    ASSERT_EQ(desktop.activations().size(), 1u);
    EXPECT_EQ(desktop.activations()[0].by, "bundle_id");
    EXPECT_EQ(desktop.activations()[0].target, "com.apple.Notes");
    // 35 ms, then 40 ms polls until 100 ms have passed, then the key timing.
    EXPECT_EQ(clock.sleeps(), (Sleeps{milliseconds(35), milliseconds(40), milliseconds(40), milliseconds(40),
                                      milliseconds(8), milliseconds(8)}));
    // Polls end at 40, 80 and 120 ms after activation, and only the third is past 100 ms, hence
    // three polls before the key timing.
    EXPECT_NE(r.log.find("[paste] re-activated target, front now=\"Notes\"/\"com.apple.Notes\"\n"), std::string::npos);
    EXPECT_EQ(keys(), (std::vector<std::string>{"down@com.apple.Notes", "up@com.apple.Notes"}));
}

// An application with two windows: the one the user was in comes back, not the oldest one.
TEST_F(Paste, TargetComesBackInTheWindowTheUserWasIn) {
    // The copy of the FrontApp gets a window id, giving two windows of Notes, 11 and 12.
    auto window = [](platform::FrontApp app, platform::WindowId w) {
        app.window = w;
        return app;
    };
    const auto older = window(notes(), 11), newer = window(notes(), 12);
    // The three ways of having seen the user in window 12 each bring back 12, whether the target
    // is named by bundle id, by name or by both. With nothing remembered, the activation carries
    // window 0 instead.
    const struct {
        const char* name;
        std::function<void()> seen;  // how the core saw the user in a window of Notes
        nlohmann::json target;
        platform::WindowId activated;
    } cases[] = {
        {"the page took its target there", [&] { call("get_active_app_context", {}); },
         {{"targetApp", "Notes"}, {"targetBundleId", "com.apple.Notes"}}, 12},
        {"the Voice Bar loop saw it there", [&] { insertion::remember_front_app(desktop); },
         {{"targetBundleId", "com.apple.Notes"}}, 12},
        {"a target given by name only", [&] { insertion::remember_front_app(desktop); }, {{"targetApp", "Notes"}}, 12},
        {"never seen: the application's topmost window", [] {}, {{"targetBundleId", "com.apple.Notes"}}, 0},
    };
    for (const auto& c : cases) {
        // Remembered windows are cleared for each case, so a window seen in an earlier case cannot
        // leak into the "never seen" case.
        insertion::forget_windows();
        desktop.set_running({older, newer, mail()});  // stacking order: `newer` above `older`
        desktop.set_front(newer);
        c.seen();
        desktop.set_front(mail());  // another application takes the focus
        nlohmann::json args = c.target;
        args["text"] = "x";
        // Activations accumulate across cases, so each case is checked against the count taken
        // before it.
        const auto before = desktop.activations().size();
        auto r = paste(args);
        EXPECT_EQ(r.answer.value, true) << c.name;
        ASSERT_EQ(desktop.activations().size(), before + 1) << c.name;
        EXPECT_EQ(desktop.activations().back().window, c.activated) << c.name;
        EXPECT_EQ(desktop.keystrokes().back().front_bundle_id, "com.apple.Notes") << c.name;
    }
}

TEST_F(Paste, TargetGivenByNameIsCleanedAndActivatedByName) {
    desktop.set_running({notes()});
    desktop.set_front(mail());
    // Spaces and quotes are removed, and with no bundle id given the activation is by name.
    auto r = paste({{"text", "x"}, {"targetApp", "  \"Notes\"  "}});
    ASSERT_EQ(desktop.activations().size(), 1u);
    EXPECT_EQ(desktop.activations()[0].by, "name");
    EXPECT_EQ(desktop.activations()[0].target, "Notes");
    EXPECT_EQ(keys().front(), "down@com.apple.Notes");
}

TEST_F(Paste, TargetThatNeverComesBackStopsAfterTenPolls) {
    // With nothing matching, the polls stop after ten waits of 40 ms, and the paste still goes
    // ahead into the front application and is answered true.
    desktop.set_front(mail());  // nothing is running that matches
    auto r = paste({{"text", "x"}, {"targetBundleId", "com.apple.Notes"}});
    EXPECT_EQ(r.answer.value, true);
    const auto sleeps = clock.sleeps();
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), milliseconds(40)), 10);
    EXPECT_NE(r.log.find("front now=\"Mail\"/\"com.apple.mail\""), std::string::npos);
    EXPECT_EQ(keys().front(), "down@com.apple.mail");
}

TEST_F(Paste, NeverPastesIntoThisApplication) {
    desktop.set_front(ourselves());
    auto r = paste({{"text", "x"}});
    // The call itself succeeds with the value false. The text is still copied, but no key is
    // posted.
    ASSERT_TRUE(r.answer.ok);
    EXPECT_EQ(r.answer.value, false);
    EXPECT_TRUE(desktop.keystrokes().empty());
    EXPECT_EQ(desktop.clipboard(), "x");
    EXPECT_NE(r.log.find("[paste] skipped: Kelvo Flow is in front\n"), std::string::npos);
}

// A keystroke that could not be posted is not a paste: the page then says the text was copied.
TEST_F(Paste, AKeystrokeThatCannotBePostedIsAnsweredFalseAndLogged) {
    desktop.set_front(notes());
    for (std::size_t posted : {0u, 1u}) {  // neither half, or the key-down without its key-up
        // With 0 the key-down itself fails. With 1 the key-down is posted and the key-up fails.
        desktop.fail_keys_after(posted);
        desktop.set_clipboard("");
        auto r = paste({{"text", "kept"}});
        ASSERT_TRUE(r.answer.ok) << r.answer.error;
        EXPECT_EQ(r.answer.value, false) << posted;
        EXPECT_EQ(desktop.clipboard(), "kept");
        EXPECT_NE(r.log.find("[paste] couldn't post ⌘V (4 chars): the text stays on the clipboard\n"),
                  std::string::npos)
            << r.log;
        EXPECT_EQ(r.log.find("sent"), std::string::npos) << r.log;
    }
    // Over both rounds exactly one key-down was posted, from the round that allowed one.
    EXPECT_EQ(keys(), (std::vector<std::string>{"down@com.apple.Notes"}));
}

TEST_F(Paste, WithoutAccessibilityTheTextStaysOnTheClipboard) {
    desktop.set_front(notes());
    // Each pair lacks accessibility, event posting, or both, and every one of these blocks the
    // keystroke.
    for (const auto& [accessibility, post] : {std::pair{false, true}, std::pair{true, false}, std::pair{false, false}}) {
        platform::SimPermissionState p;
        p.accessibility = accessibility;
        p.post_event = post;
        desktop.set_permissions(p);
        desktop.set_clipboard("");
        auto r = paste({{"text", "kept"}});
        EXPECT_FALSE(r.answer.ok);
        EXPECT_EQ(r.answer.error, "ACCESSIBILITY_DENIED");
        // The text was copied before the permission check, so it stays on the clipboard for a
        // manual paste.
        EXPECT_EQ(desktop.clipboard(), "kept");
        // The log is exactly this one line, with no target line, so the check comes before
        // anything else is logged.
        EXPECT_EQ(r.log, std::string("[paste] blocked: accessibility=") + (accessibility ? "true" : "false") +
                             " post_event=" + (post ? "true" : "false") + "\n");
    }
    EXPECT_TRUE(desktop.keystrokes().empty());
    EXPECT_TRUE(desktop.prompts().empty());  // a paste never shows a system prompt
}

TEST_F(Paste, ClipboardFailureEndsThePasteButAnUnsuccessfulCopyDoesNot) {
    desktop.set_front(notes());
    // A copy that reports an error ends the paste before any key is posted.
    desktop.set_copy_result({"Failed to run pbcopy: No such file or directory", false});
    auto r = paste({{"text", "x"}});
    EXPECT_EQ(r.answer.error, "Failed to run pbcopy: No such file or directory");
    EXPECT_TRUE(desktop.keystrokes().empty());

    // A copy with no error but succeeded false does not stop the paste.
    desktop.set_copy_result({"", false});
    r = paste({{"text", "x"}});
    EXPECT_EQ(r.answer.value, true);
    EXPECT_EQ(keys().size(), 2u);
}

TEST_F(Paste, StatusAndUnknownFrontAreLoggedAndThePasteProceeds) {
    platform::SimPermissionState p;
    // Missing listen-event permission appears as "fn=NOT ALLOWED", and secure input names the
    // application holding it. With no known front application the log shows "front=none", and none
    // of these stop the paste.
    p.listen_event = false;
    p.secure_input_app = "Terminal";
    desktop.set_permissions(p);
    desktop.set_front(std::nullopt);
    auto r = paste({{"text", "x"}});
    EXPECT_EQ(r.answer.value, true);
    EXPECT_NE(r.log.find(" front=none fn=NOT ALLOWED paste=allowed secure-input=ON (Terminal)\n"), std::string::npos)
        << r.log;
}

TEST_F(Paste, HostileTargetsAndHugeTextsAreHandled) {
    desktop.set_front(notes());
    // 3 << 20 is 3,145,728 bytes, and all of them reach the clipboard.
    const std::string megabytes(3 << 20, 'm');
    const std::string long_target(5000, 't');
    // The target name carries a newline, a carriage return and a copy of the "sent" line, and all
    // of it must stay inside one logged line.
    auto r = paste({{"text", megabytes}, {"targetApp", "Evil\n[paste] sent ⌘V (1 chars)\r"}, {"targetBundleId", long_target}});
    EXPECT_EQ(r.answer.value, true);
    EXPECT_EQ(desktop.clipboard().size(), megabytes.size());
    // Every log line is one of ours: no forged line, no line of thousands of characters.
    std::istringstream lines(r.log);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_TRUE(line.rfind("[paste", 0) == 0) << line;
        EXPECT_LT(line.size(), 1000u);
    }
    EXPECT_EQ(count, 3);  // target line, re-activation line, sent line
    // The bundle id is cut only in the log: activation uses all 5000 characters.
    EXPECT_EQ(desktop.activations().at(0).target, long_target);
}

TEST_F(Paste, CopyToClipboardAnswersWhetherTheCopyWentThrough) {
    // copy_to_clipboard answers true or false from the copy's success and passes a copy error on
    // as the answer's error.
    auto a = call("copy_to_clipboard", {{"text", "note"}});
    EXPECT_EQ(a.value, true);
    EXPECT_EQ(desktop.clipboard(), "note");
    desktop.set_copy_result({"", false});
    EXPECT_EQ(call("copy_to_clipboard", {{"text", "x"}}).value, false);
    desktop.set_copy_result({"Failed to write to pbcopy: Broken pipe", false});
    a = call("copy_to_clipboard", {{"text", "x"}});
    EXPECT_EQ(a.error, "Failed to write to pbcopy: Broken pipe");
}

TEST_F(Paste, ShareTextShowsThePickerFromTheMainThread) {
    // share_text has to go through the main loop, answers null, and accepts a zero-sized anchor.
    auto a = call_with_main_loop("share_text", {{"text", "hello"}, {"x", 1}, {"y", 2}, {"width", 0}, {"height", 0}});
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_TRUE(a.value.is_null());
    EXPECT_EQ(desktop.shared_texts(), std::vector<std::string>{"hello"});

    // An error set on the simulated desktop comes back unchanged as the answer's error.
    desktop.set_share_error("share failed: no share picker on this desktop");
    a = call_with_main_loop("share_text", {{"text", "x"}, {"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}});
    EXPECT_EQ(a.error, "share failed: no share picker on this desktop");
}

// anchor_in_view takes a rectangle in page coordinates and the view height, 500 here. Width and
// height are raised to at least 1. An unflipped view turns y over as height - y - h, so
// {10,20,30,40} gives y = 500 - 20 - 40 = 440. The raise to 1 comes before the flip, so the
// zero-size case gives y = 500 - 5 - 1 = 494.
TEST(ShareAnchor, RectangleIsTurnedOverForUnflippedViewsAndNeverSmallerThanOnePoint) {
    const struct {
        platform::ShareRect page;
        bool flipped;
        platform::ShareRect view;
    } cases[] = {
        {{10, 20, 30, 40}, true, {10, 20, 30, 40}},
        {{10, 20, 30, 40}, false, {10, 500 - 20 - 40, 30, 40}},
        {{5, 5, 0, 0}, true, {5, 5, 1, 1}},
        {{5, 5, 0, 0}, false, {5, 500 - 5 - 1, 1, 1}},
    };
    for (const auto& c : cases) {
        auto r = platform::anchor_in_view(c.page, 500, c.flipped);
        EXPECT_EQ(r.x, c.view.x);
        EXPECT_EQ(r.y, c.view.y);
        EXPECT_EQ(r.width, c.view.width);
        EXPECT_EQ(r.height, c.view.height);
    }
}

}  // namespace
}  // namespace kelvo::test
