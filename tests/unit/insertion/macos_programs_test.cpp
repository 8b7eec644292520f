// The macOS variant's programs: lsappinfo calls and parsing, pbcopy and open, with
// their output in each program's own format.
#include <gtest/gtest.h>

#include "platform/macos/lsappinfo.h"
#include "platform/macos/system_programs.h"
#include "platform/sim/sim_process_runner.h"

namespace kelvo::macos {
namespace {

using Args = std::vector<std::string>;

// As `lsappinfo info -only bundleid -only name ASN` prints it.
constexpr const char* info_output =
    "\"CFBundleIdentifier\"=\"com.apple.Notes\"\n"
    "\"LSDisplayName\"=\"Notes\"\n";

// lsappinfo_value takes the first line that begins with the quoted key followed by "=", then trims
// spaces, surrounding quotes and a trailing carriage return. An unquoted value such as the pid is
// kept as it is. "[ NULL ]" and an empty quoted value both give nullopt. "LSDisplayNameX" does not
// match "LSDisplayName" because the closing quote must follow the key, and a key without quotes is
// never found.
TEST(Lsappinfo, ValuesAreReadFromLinesThatBeginWithTheQuotedKey) {
    const struct {
        const char* output;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {info_output, "LSDisplayName", "Notes"},
        {info_output, "CFBundleIdentifier", "com.apple.Notes"},
        {"\"LSDisplayName\"=  \"Visual Studio Code\"  \n", "LSDisplayName", "Visual Studio Code"},
        {"\"pid\"=4242\n", "pid", "4242"},
        {"\"LSDisplayName\"=[ NULL ]\n", "LSDisplayName", std::nullopt},
        {"\"LSDisplayName\"=\"\"\n", "LSDisplayName", std::nullopt},
        {"  \"LSDisplayName\"=\"Indented\"\n", "LSDisplayName", std::nullopt},  // must begin the line
        {"\"LSDisplayNameX\"=\"Other\"\n\"LSDisplayName\"=\"Right\"\n", "LSDisplayName", "Right"},
        {"\"LSDisplayName\"=\"First\"\n\"LSDisplayName\"=\"Second\"\n", "LSDisplayName", "First"},
        {"\"LSDisplayName\"=\"\"\"Quoted\"\"\"\r\n", "LSDisplayName", "Quoted"},
        {"LSDisplayName=\"Unquoted key\"\n", "LSDisplayName", std::nullopt},
        {"", "LSDisplayName", std::nullopt},
    };
    // The raw output is printed with a failure, which identifies the row.
    for (const auto& c : cases) EXPECT_EQ(lsappinfo_value(c.output, c.key), c.value) << c.output;
}

// parse_pid accepts at most one leading sign followed by decimal digits that fit in a signed
// 32-bit int. 2147483647 passes, while 2147483648 overflows and gives nullopt. Spaces, a second
// sign, hex and decimal points are all rejected.
TEST(Lsappinfo, ProcessIdsAreSigned32BitDecimals) {
    EXPECT_EQ(parse_pid("4242"), 4242);
    EXPECT_EQ(parse_pid("+17"), 17);
    EXPECT_EQ(parse_pid("-1"), -1);
    EXPECT_EQ(parse_pid("2147483647"), 2147483647);
    for (const char* bad : {"", "+", "-", "2147483648", "12a", " 12", "+-3", "0x10", "1.0"})
        EXPECT_EQ(parse_pid(bad), std::nullopt) << bad;
}

TEST(Lsappinfo, FrontApplicationIsTwoRunsWithTheSerialNumber) {
    platform::SimProcessRunner runner;
    // The serial number is printed with a trailing newline, and runs[1] shows that it is passed on
    // with the newline trimmed.
    platform::ProcessResult front{true, 0, "ASN:0x0-0x1c01c:\n", "", ""};
    runner.script("/usr/bin/lsappinfo", front);
    // The sim answers every lsappinfo run alike: the serial run's output holds no keys.
    auto q = front_app(runner);
    ASSERT_TRUE(q.app.has_value());
    // With no keys in the second output, the name and bundle id fall back to "Unknown" and
    // "unknown.bundle" rather than leaving the app empty.
    EXPECT_EQ(q.app->name, "Unknown");
    EXPECT_EQ(q.app->bundle_id, "unknown.bundle");
    auto runs = runner.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].program, "/usr/bin/lsappinfo");
    EXPECT_EQ(runs[0].args, Args{"front"});
    EXPECT_EQ(runs[1].args, (Args{"info", "-only", "bundleid", "-only", "name", "ASN:0x0-0x1c01c:"}));
    // The pid request asks for pid and bundleid instead of bundleid and name, with the serial
    // number as the last argument.
    EXPECT_EQ(lsappinfo_pid_request("ASN:1").args, (Args{"info", "-only", "pid", "-only", "bundleid", "ASN:1"}));
}

TEST(Lsappinfo, FrontApplicationFailures) {
    platform::SimProcessRunner runner;
    // A run that could not start is reported as "Failed to run lsappinfo: " followed by the
    // runner's message.
    runner.script("/usr/bin/lsappinfo", {false, -1, "", "", "No such file or directory"});
    EXPECT_EQ(front_app(runner).error, "Failed to run lsappinfo: No such file or directory");
    // Output made only of whitespace means there is no front application, for both front_app and
    // front_app_pid.
    runner.script("/usr/bin/lsappinfo", {true, 0, " \n\t", "", ""});
    EXPECT_EQ(front_app(runner).error, "No frontmost application");
    EXPECT_EQ(front_app_pid(runner).error, "No frontmost application");
}

TEST(Pbcopy, TextGoesOnStandardInputAndTheExitStatusIsTheAnswer) {
    platform::SimProcessRunner runner;
    // The arguments stay empty, so the quotes and "$(...)" reach pbcopy only as input bytes,
    // unchanged, UTF-8 included.
    EXPECT_TRUE(copy_with_pbcopy(runner, "na\xC3\xAFve \"quoted\" $(rm -rf /)").succeeded);
    ASSERT_EQ(runner.runs().size(), 1u);
    EXPECT_EQ(runner.runs()[0].program, "pbcopy");
    EXPECT_TRUE(runner.runs()[0].args.empty());
    EXPECT_EQ(runner.runs()[0].input, "na\xC3\xAFve \"quoted\" $(rm -rf /)");

    // A pbcopy that ran but exited with 1 gives succeeded false and no error, while a pbcopy that
    // could not start gives an error with the "Failed to run pbcopy: " prefix.
    runner.script("pbcopy", {true, 1, "", "", ""});
    auto r = copy_with_pbcopy(runner, "x");
    EXPECT_EQ(r.error, "");
    EXPECT_FALSE(r.succeeded);
    runner.script("pbcopy", {false, -1, "", "", "cannot start pbcopy: No such file or directory"});
    EXPECT_EQ(copy_with_pbcopy(runner, "x").error, "Failed to run pbcopy: cannot start pbcopy: No such file or directory");
}

TEST(OpenAndSounds, RequestsNameTheirProgramsAndArguments) {
    // "-b" opens by bundle id and "-a" by name, and a name with quotes stays one argument.
    EXPECT_EQ(open_bundle_request("com.apple.Notes").args, (Args{"-b", "com.apple.Notes"}));
    EXPECT_EQ(open_app_request("Notes \"2\"").args, (Args{"-a", "Notes \"2\""}));
    // Opening an application waits for open to finish, while opening a settings address and
    // playing a sound do not.
    EXPECT_TRUE(open_app_request("x").wait);
    // The pane's name is appended after "Privacy_" in the security preferences address.
    EXPECT_EQ(privacy_address("Microphone"),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone");
    auto open = open_address_request(sound_input_address);
    EXPECT_EQ(open.program, "open");
    EXPECT_EQ(open.args, Args{"x-apple.systempreferences:com.apple.Sound-Settings.extension?input"});
    EXPECT_FALSE(open.wait);
    auto start = afplay_request(platform::DictationSound::start);
    EXPECT_EQ(start.program, "afplay");
    // Both sounds play at volume 0.35: Tink when dictation starts and Pop when it stops.
    EXPECT_EQ(start.args, (Args{"-v", "0.35", "/System/Library/Sounds/Tink.aiff"}));
    EXPECT_FALSE(start.wait);
    EXPECT_EQ(afplay_request(platform::DictationSound::stop).args.back(), "/System/Library/Sounds/Pop.aiff");
}

}  // namespace
}  // namespace kelvo::macos
