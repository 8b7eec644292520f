// Settings pages, the fn-key fix, launch at login and the dictation sounds, as commands.
#include "../insertion/desktop_fixture.h"

namespace kelvo::test {
namespace {

TEST_F(DesktopApp, PrivacyPanesOutsideTheFourShowAccessibility) {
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
        EXPECT_TRUE(a.ok && a.value.is_null());
        EXPECT_EQ(desktop.opened().back(), opened);
    }
    call("open_accessibility_settings", nlohmann::json::object());
    call("open_sound_settings", nlohmann::json::object());
    call("open_macos_keyboard_settings", nlohmann::json::object());
    auto opened = desktop.opened();
    EXPECT_EQ(std::vector<std::string>(opened.end() - 3, opened.end()),
              (std::vector<std::string>{"accessibility", "sound_input", "keyboard"}));
    EXPECT_TRUE(call("fix_macos_fn_key", nlohmann::json::object()).ok);
    EXPECT_EQ(desktop.fn_key_fixes(), 1);
}

TEST_F(DesktopApp, StartSoundForStartAndStopSoundForAnythingElse) {
    for (const char* kind : {"start", "stop", "anything", ""}) EXPECT_TRUE(call("play_dictation_sound", {{"kind", kind}}).ok);
    using platform::DictationSound;
    EXPECT_EQ(desktop.sounds(), (std::vector<std::pair<DictationSound, double>>{{DictationSound::start, 0.35},
                                                                               {DictationSound::stop, 0.35},
                                                                               {DictationSound::stop, 0.35},
                                                                               {DictationSound::stop, 0.35}}));
}

TEST_F(DesktopApp, LaunchAtLoginAnswersNullOrTheError) {
    EXPECT_TRUE(call("set_launch_at_login", {{"enabled", true}}).value.is_null());
    EXPECT_EQ(desktop.login_enabled(), true);
    desktop.set_login_error("Kelvo Flow isn't running from an .app bundle");
    auto a = call("set_launch_at_login", {{"enabled", true}});
    EXPECT_EQ(a.error, "Kelvo Flow isn't running from an .app bundle");
    EXPECT_TRUE(call("set_launch_at_login", {{"enabled", false}}).ok);
    EXPECT_EQ(desktop.login_enabled(), false);
}

TEST_F(DesktopApp, CommandsWithoutADesktopAnswerNotAvailable) {
    app::set_handle({&shell, &processes, &clock});
    for (const char* name : {"get_active_app_context", "copy_to_clipboard", "inject_text_into_active_app",
                             "permission_status", "open_sound_settings", "play_dictation_sound",
                             "set_launch_at_login"}) {
        const nlohmann::json args = {{"text", "x"}, {"request", false}, {"kind", "start"}, {"enabled", true}};
        auto a = call(name, args);
        EXPECT_EQ(a.error, "not_available: the desktop facilities are not running") << name;
    }
}

}  // namespace
}  // namespace kelvo::test
