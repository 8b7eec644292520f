// Settings pages, the fn-key fix, launch at login and the dictation sounds, as commands.
#include "../insertion/desktop_fixture.h"

namespace kelvo::test {
namespace {

TEST_F(DesktopApp, PrivacyPanesOutsideTheFourShowAccessibility) {
    // Only the four exact pane names pass through. A different case or any extra text after the
    // name falls back to privacy:Accessibility, so the pane must match the name exactly.
    const std::pair<const char*, const char*> cases[] = {
        {"Microphone", "privacy:Microphone"},
        {"Accessibility", "privacy:Accessibility"},
        {"ListenEvent", "privacy:ListenEvent"},
        {"SpeechRecognition", "privacy:SpeechRecognition"},
        {"Camera", "privacy:Accessibility"},
        {"microphone", "privacy:Accessibility"},
        {"Microphone&x=1", "privacy:Accessibility"},
    };
    for (const auto& [pane, opened] : cases) {
        auto a = call("open_privacy_settings", {{"pane", pane}});
        // Every pane request answers ok with null, including those that fall back.
        EXPECT_TRUE(a.ok && a.value.is_null());
        EXPECT_EQ(desktop.opened().back(), opened);
    }
    call("open_accessibility_settings", nlohmann::json::object());
    call("open_sound_settings", nlohmann::json::object());
    call("open_macos_keyboard_settings", nlohmann::json::object());
    auto opened = desktop.opened();
    // The last three openings must appear in call order: accessibility, sound input, then
    // keyboard.
    EXPECT_EQ(std::vector<std::string>(opened.end() - 3, opened.end()),
              (std::vector<std::string>{"accessibility", "sound_input", "keyboard"}));
    // fix_macos_fn_key answers ok, and the desktop counts the change exactly once.
    EXPECT_TRUE(call("fix_macos_fn_key", nlohmann::json::object()).ok);
    EXPECT_EQ(desktop.fn_key_fixes(), 1);
}

TEST_F(DesktopApp, StartSoundForStartAndStopSoundForAnythingElse) {
    // Any kind other than exactly start, the empty string included, plays the stop sound. Every
    // call answers ok, and each is recorded with the same value, 0.35.
    for (const char* kind : {"start", "stop", "anything", ""}) EXPECT_TRUE(call("play_dictation_sound", {{"kind", kind}}).ok);
    using platform::DictationSound;
    EXPECT_EQ(desktop.sounds(), (std::vector<std::pair<DictationSound, double>>{{DictationSound::start, 0.35},
                                                                               {DictationSound::stop, 0.35},
                                                                               {DictationSound::stop, 0.35},
                                                                               {DictationSound::stop, 0.35}}));
}

TEST_F(DesktopApp, LaunchAtLoginAnswersNullOrTheError) {
    // Enabling answers null and turns login on. Once the desktop is set to fail, the error text is
    // passed through unchanged.
    EXPECT_TRUE(call("set_launch_at_login", {{"enabled", true}}).value.is_null());
    EXPECT_EQ(desktop.login_enabled(), true);
    desktop.set_login_error("Kelvo Flow isn't running from an .app bundle");
    auto a = call("set_launch_at_login", {{"enabled", true}});
    EXPECT_EQ(a.error, "Kelvo Flow isn't running from an .app bundle");
    // Disabling still succeeds while the login error is set, and login then reads false.
    EXPECT_TRUE(call("set_launch_at_login", {{"enabled", false}}).ok);
    EXPECT_EQ(desktop.login_enabled(), false);
}

// Only web and mail addresses reach the opener, as one argument, so nothing from the page can
// become an option of the opener or open a local file or program.
TEST_F(DesktopApp, OpenLinkOpensOnlyWebAndMailAddresses) {
    // An uppercase scheme and a numeric host with a port are accepted. An empty host, a triple
    // slash, a space, non-ASCII bytes, a leading option, a bare mailto: and the file and
    // javascript schemes are each refused.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com/help?q=1#top", true},
        {"HTTP://127.0.0.1:8080/", true},
        {"mailto:team@example.com", true},
        {"file:///etc/passwd", false},
        {"-e https://example.com", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://example.com/a b", false},
        {"https://example.com/caf\xc3\xa9", false},
        {"https://ex\u00e4mple.com", false},
        {"mailto:", false},
        {"", false},
    };
    for (const auto& [url, opens] : cases) {
        // The run count is taken before each call, so a refused address can be shown to start no
        // process.
        const auto before = processes.runs().size();
        auto a = call("open_link", {{"url", url}});
        EXPECT_EQ(a.ok, opens) << url << " " << a.error;
        if (!opens) {
            // rfind at position 0 checks that the error begins with the bad_request prefix.
            EXPECT_EQ(a.error.rfind("bad_request: open_link: ", 0), 0u) << url;
            EXPECT_EQ(processes.runs().size(), before) << url;
            continue;
        }
        ASSERT_EQ(processes.runs().size(), before + 1);
        // An accepted address goes to xdg-open unchanged, as its only argument.
        EXPECT_EQ(processes.runs().back().program, "xdg-open");
        EXPECT_EQ(processes.runs().back().args, std::vector<std::string>{url});
    }
    EXPECT_FALSE(call("open_link", {{"url", std::string(2049 - 8, 'a').insert(0, "https://")}}).ok);
}

TEST_F(DesktopApp, OpenLinkSaysWhenNoOpenerStarts) {
    platform::ProcessResult missing;
    missing.failure = "xdg-open: not found";
    // A result scripted with only a failure text makes open_link answer not_available, with that
    // text in parentheses.
    processes.script("xdg-open", missing);
    EXPECT_EQ(call("open_link", {{"url", "https://example.com"}}).error,
              "not_available: the link could not be opened (xdg-open: not found)");
}

TEST_F(DesktopApp, CommandsWithoutADesktopAnswerNotAvailable) {
    // This handle holds only the shell, the process runner and the clock, so each desktop command
    // answers not_available instead of running.
    app::set_handle({&shell, &processes, &clock});
    for (const char* name : {"get_active_app_context", "copy_to_clipboard", "inject_text_into_active_app",
                             "permission_status", "open_sound_settings", "play_dictation_sound",
                             "set_launch_at_login"}) {
        // One argument object carries every field these commands read, so a missing argument
        // cannot be what produces the error.
        const nlohmann::json args = {{"text", "x"}, {"request", false}, {"kind", "start"}, {"enabled", true}};
        auto a = call(name, args);
        EXPECT_EQ(a.error, "not_available: the desktop facilities are not running") << name;
    }
}

}  // namespace
}  // namespace kelvo::test
