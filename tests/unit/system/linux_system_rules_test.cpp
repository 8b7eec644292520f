// The Linux backend's system rules: the autostart entry, settings programs and the sounds.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/linux/dictation_tones.h"
#include "platform/linux/linux_permissions.h"
#include "platform/linux/linux_settings.h"
#include "platform/sim/sim_audio_input.h"
#include "system/permission_report.h"
#include "platform/linux/xdg_autostart.h"
#include "../test_support.h"

namespace kelvo::platform {
namespace {

// There is no per-application microphone authorisation here: a capture source is what allows it.
TEST(LinuxPermissions, MicrophoneIsAllowedOnlyWithACaptureSource) {
    // Permissions are built over an XTestKeys. With no microphone provider set, the status is
    // not_asked.
    XTestKeys keys;
    LinuxPermissions permissions(keys);
    EXPECT_EQ(system::status_text(permissions.microphone_authorisation()), "not_asked");  // no capture facility

    SimAudioInput microphone;
    AudioInput* installed = nullptr;
    // A provider that returns no input also reads as not_asked.
    permissions.set_microphone_input([&] { return installed; });
    EXPECT_EQ(system::status_text(permissions.microphone_authorisation()), "not_asked");

    installed = &microphone;
    // An input with no device reads as denied. Any device format reads as allowed.
    microphone.set_device(std::nullopt);
    EXPECT_EQ(system::status_text(permissions.microphone_authorisation()), "denied");
    microphone.set_device(AudioFormat{});
    EXPECT_EQ(system::status_text(permissions.microphone_authorisation()), "allowed");
}

// Paths with a space, &, < or > are double-quoted. Inside the quotes, $, ` and " each get two
// backslashes, and a backslash becomes four. A % is doubled without quoting. A newline, which
// would start a new key line, is refused with nullopt.
TEST(Autostart, ExecArgumentIsQuotedAndEscapedForDesktopEntries) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/kelvo-flow", "/usr/bin/kelvo-flow"},
        {"/opt/Kelvo Flow/kelvo-flow", "\"/opt/Kelvo Flow/kelvo-flow\""},
        {"/opt/R&D/k", "\"/opt/R&D/k\""},
        {"/opt/<a>/k", "\"/opt/<a>/k\""},
        {"/opt/$HOME/`x`/k", "\"/opt/\\\\$HOME/\\\\`x\\\\`/k\""},
        {"/opt/a\"b/k", "\"/opt/a\\\\\"b/k\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/100%/k", "/opt/100%%/k"},
    };
    for (const auto& [path, exec] : cases) EXPECT_EQ(exec_argument(path), exec) << path;
    EXPECT_EQ(exec_argument("/opt/a\nExec=evil"), std::nullopt);
    EXPECT_EQ(autostart_entry("/usr/bin/kelvo-flow"),
              "[Desktop Entry]\nType=Application\nName=Kelvo Flow\nExec=/usr/bin/kelvo-flow\n"
              "X-GNOME-Autostart-enabled=true\n");
}

// The entry goes under the config directory only when that directory is absolute; otherwise it
// goes under home/.config. Only /usr/bin, /opt and home/.local/bin count as installed, not a build
// tree or "/usr" itself. With an empty home, the .local path is not accepted.
TEST(Autostart, WrittenOnlyForAnInstalledProgram) {
    EXPECT_EQ(autostart_path("/cfg", "/home/me"), "/cfg/autostart/com.tessaro.kelvoflow.desktop");
    EXPECT_EQ(autostart_path(nullptr, "/home/me"), "/home/me/.config/autostart/com.tessaro.kelvoflow.desktop");
    EXPECT_EQ(autostart_path("rel", "/home/me"), "/home/me/.config/autostart/com.tessaro.kelvoflow.desktop");
    EXPECT_TRUE(installed_location("/usr/bin/kelvo-flow", "/home/me"));
    EXPECT_TRUE(installed_location("/opt/kelvo/kelvo-flow", "/home/me"));
    EXPECT_TRUE(installed_location("/home/me/.local/bin/kelvo-flow", "/home/me"));
    EXPECT_FALSE(installed_location("/work/main/build/kelvo-flow", "/home/me"));
    EXPECT_FALSE(installed_location("/usr", "/home/me"));
    EXPECT_FALSE(installed_location("/home/me/.local/bin/kelvo-flow", ""));

    const auto dir = test::temp_dir("autostart");
    const auto entry = (dir / "config/autostart/com.tessaro.kelvoflow.desktop").string();
    XdgAutostart from_build("/work/main/build/kelvo-flow", "/home/me", entry);
    // A build-tree program refuses to enable and writes no file.
    EXPECT_EQ(from_build.set_enabled(true), "Kelvo Flow isn't running from an .app bundle");
    EXPECT_FALSE(std::filesystem::exists(entry));

    XdgAutostart installed("/opt/R&D <x>/kelvo-flow", "/home/me", entry);
    // Enabling writes exactly the generated entry. Disabling removes it, and disabling again with
    // no file is still not an error.
    EXPECT_EQ(installed.set_enabled(true), std::nullopt);
    std::stringstream text;
    text << std::ifstream(entry).rdbuf();
    EXPECT_EQ(text.str(), autostart_entry("/opt/R&D <x>/kelvo-flow"));
    EXPECT_EQ(installed.set_enabled(false), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(installed.set_enabled(false), std::nullopt);
    std::filesystem::remove_all(dir);
}

// Each known settings program maps a page to its panel argument and is not waited on. An unknown
// program gives nullopt.
TEST(SettingsPages, DesktopSettingsProgramsAndTheirPanels) {
    auto r = settings_request("gnome-control-center", SettingsPage::sound_input);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->args, std::vector<std::string>{"sound"});
    EXPECT_FALSE(r->wait);
    EXPECT_EQ(settings_request("gnome-control-center", SettingsPage::keyboard)->args[0], "keyboard");
    EXPECT_EQ(settings_request("gnome-control-center", SettingsPage::microphone)->args[0], "microphone");
    EXPECT_EQ(settings_request("systemsettings", SettingsPage::keyboard)->args[0], "kcm_keyboard");
    EXPECT_EQ(settings_request("xterm", SettingsPage::keyboard), std::nullopt);

    const auto dir = test::temp_dir("find-program");
    const auto program = dir / "systemsettings";
    std::ofstream(program) << "#!/bin/sh\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::ofstream(dir / "gnome-control-center") << "not executable";
    // The search list reads like PATH, with ':' separating its entries, so the directory is
    // searched as the entry after "relative". The non-executable gnome-control-center is skipped
    // and systemsettings is found.
    EXPECT_EQ(find_program({"gnome-control-center", "systemsettings"}, "relative:" + dir.string()), program.string());
    EXPECT_EQ(find_program({"gnome-control-center"}, dir.string()), std::nullopt);
    std::filesystem::remove_all(dir);
}

// Each tone lasts between tone_rate/50 (20 ms) and tone_rate/4 (250 ms) and starts at 0. At volume
// 0.35 its peak is at most 11468 (0.35 × 32767) and above 3276 (0.1 × 32767). Volume 0 and NaN
// both give all-zero samples.
TEST(DictationTones, ShortDistinctAndScaledByTheVolume) {
    const auto start = dictation_tone(DictationSound::start, 0.35);
    const auto stop = dictation_tone(DictationSound::stop, 0.35);
    EXPECT_NE(start, stop);
    for (const auto* tone : {&start, &stop}) {
        EXPECT_GT(tone->size(), static_cast<std::size_t>(tone_rate / 50));  // audible: longer than 20 ms
        EXPECT_LT(tone->size(), static_cast<std::size_t>(tone_rate / 4));   // and short
        EXPECT_EQ(tone->front(), 0);                                        // no click at the start
        int peak = 0;
        for (auto s : *tone) peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_LE(peak, static_cast<int>(0.35 * 32767));
        EXPECT_GT(peak, static_cast<int>(0.1 * 32767));
    }
    for (auto s : dictation_tone(DictationSound::start, 0.0)) ASSERT_EQ(s, 0);
    const auto loud = dictation_tone(DictationSound::stop, std::nan(""));  // never garbage
    for (auto s : loud) ASSERT_EQ(s, 0);
}

}  // namespace
}  // namespace kelvo::platform
