// The macOS variant's settings and launch agent: defaults and plutil, the dictation
// shortcut check, the fn-key fix and the launch-agent property list.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/macos/launch_agent.h"
#include "platform/macos/system_defaults.h"
#include "platform/sim/sim_process_runner.h"
#include "../test_support.h"

namespace kelvo::macos {
namespace {

using Args = std::vector<std::string>;

// `plutil -extract AppleSymbolicHotKeys.164 json -o - -` for Dictation on fn.
constexpr const char* hotkey_on_fn = R"({"enabled":true,"value":{"parameters":[8388608,65535,0],"type":"modifier"}})";

// Each case pairs a plutil JSON extract with what hotkey_164_is_fn must return. Only the first
// case passes. Each of the others returns false: a disabled entry, another first parameter, a
// quoted number, an empty or missing parameters list, a string boolean, a non-object, unparsable
// text and empty input.
TEST(DictationShortcut, Entry164MustBeEnabledAndOnTheFnFlag) {
    const std::pair<const char*, bool> cases[] = {
        {hotkey_on_fn, true},
        {R"({"enabled":false,"value":{"parameters":[8388608]}})", false},
        {R"({"enabled":true,"value":{"parameters":[1048576,65535,0]}})", false},  // on another key
        {R"({"enabled":true,"value":{"parameters":["8388608"]}})", false},
        {R"({"enabled":true,"value":{"parameters":[]}})", false},
        {R"({"enabled":"true","value":{"parameters":[8388608]}})", false},
        {R"({"enabled":true})", false},
        {"[1,2]", false},
        {"not json", false},
        {"", false},
    };
    for (const auto& [json, on_fn] : cases) EXPECT_EQ(hotkey_164_is_fn(json), on_fn) << json;
    // dictation_enabled accepts a lone 1 even with whitespace around it, but refuses 0 and 11, so
    // a leading 1 alone is not enough.
    EXPECT_TRUE(dictation_enabled(" 1\n"));
    EXPECT_FALSE(dictation_enabled("0\n"));
    EXPECT_FALSE(dictation_enabled("11"));
}

// Both defaults calls get the same scripted answer "1\n". That is why plutil's input is checked
// against that text, and it shows that the export's output reaches plutil unchanged.
TEST(DictationShortcut, PipelineRunsDefaultsThenPlutilOnItsOutput) {
    platform::SimProcessRunner runner;
    runner.script("defaults", {true, 0, "1\n", "", ""});
    runner.script("plutil", {true, 0, hotkey_on_fn, "", ""});
    EXPECT_TRUE(dictation_on_fn(runner));
    const auto runs = runner.runs();
    // Exactly three runs, in this order: the dictation read, the hot-key export, then plutil. A
    // different order or an extra call fails here.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].args, (Args{"read", "com.apple.assistant.support", "Dictation Enabled"}));
    EXPECT_EQ(runs[1].args, (Args{"export", "com.apple.symbolichotkeys", "-"}));
    EXPECT_EQ(runs[2].program, "plutil");
    EXPECT_EQ(runs[2].args, (Args{"-extract", "AppleSymbolicHotKeys.164", "json", "-o", "-", "-"}));
    EXPECT_EQ(runs[2].input, "1\n");  // the export's output feeds plutil

    // The JSON is kept but the exit code is set to 1, so the exit code decides the result, not
    // just the output.
    runner.script("plutil", {true, 1, hotkey_on_fn, "", ""});
    EXPECT_FALSE(dictation_on_fn(runner));  // a failed step is false
    // A defaults result scripted as failed, with code -1 and a failure text, also gives false.
    runner.script("defaults", {false, -1, "", "", "missing"});
    EXPECT_FALSE(dictation_on_fn(runner));
}

TEST(FnKeyFix, WritesTheUsageTypeThenActivatesSettings) {
    platform::SimProcessRunner runner;
    runner.script("defaults", {false, -1, "", "", "missing"});  // failures are ignored
    free_fn_key(runner);
    const auto runs = runner.runs();
    // Exactly two runs are expected: the integer 0 written to the usage type, then
    // activateSettings with -u. The second run happens even though the write was scripted to fail.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].program, "defaults");
    EXPECT_EQ(runs[0].args, (Args{"write", "com.apple.HIToolbox", "AppleFnUsageType", "-int", "0"}));
    EXPECT_EQ(runs[1].program,
              "/System/Library/PrivateFrameworks/SystemAdministration.framework/Resources/activateSettings");
    EXPECT_EQ(runs[1].args, Args{"-u"});
}

TEST(LaunchAgent, PropertyListLineByLineWithTheBundlePathEscaped) {
    // The bundle path carries &, < and >, and each must come out as its XML entity in the
    // ProgramArguments string. The spaces stay as they are.
    const std::string plist = launch_agent_plist("/Applications/R&D <tools>/Kelvo Flow.app");
    std::vector<std::string> lines;
    std::istringstream in(plist);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::vector<std::string> expected = {
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        R"(<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">)",
        R"(<plist version="1.0">)",
        "<dict>",
        "    <key>Label</key>",
        "    <string>com.tessaro.kelvoflow.launch</string>",
        "    <key>ProgramArguments</key>",
        "    <array>",
        "        <string>/usr/bin/open</string>",
        "        <string>-a</string>",
        "        <string>/Applications/R&amp;D &lt;tools&gt;/Kelvo Flow.app</string>",
        "    </array>",
        "    <key>RunAtLoad</key>",
        "    <true/>",
        "</dict>",
        "</plist>",
    };
    // Comparing line by line pins the whole layout, including the four- and eight-space
    // indentation and the order of the keys.
    EXPECT_EQ(lines, expected);
    // getline drops the final newline, so this checks separately that the text ends with one.
    EXPECT_EQ(plist.back(), '\n');
}

TEST(LaunchAgent, WrittenOnlyFromInsideAnApplicationBundle) {
    // enclosing_app_bundle cuts an executable path back to its .app folder. A path with no .app
    // component gives nullopt.
    EXPECT_EQ(enclosing_app_bundle("/Applications/Kelvo Flow.app/Contents/MacOS/kelvo-flow"),
              "/Applications/Kelvo Flow.app");
    EXPECT_EQ(enclosing_app_bundle("/work/build/kelvo-flow"), std::nullopt);
    // The agent file sits under Library/LaunchAgents of the given home and is named after the
    // Label in the property list.
    EXPECT_EQ(launch_agent_path("/Users/me"), "/Users/me/Library/LaunchAgents/com.tessaro.kelvoflow.launch.plist");

    const auto home = test::temp_dir("launch-agent");
    const auto path = launch_agent_path(home.string());
    // Enabling from outside a bundle returns this error text, and the check that follows shows
    // that no file was written.
    EXPECT_EQ(set_launch_agent(true, home.string(), "/work/build/kelvo-flow"),
              "Kelvo Flow isn't running from an .app bundle");
    EXPECT_FALSE(std::filesystem::exists(path));

    // From inside a bundle the call returns nullopt. The file then holds exactly the plist for the
    // enclosing bundle, with its & escaped.
    EXPECT_EQ(set_launch_agent(true, home.string(), "/Apps/A&B.app/Contents/MacOS/kelvo-flow"), std::nullopt);
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), launch_agent_plist("/Apps/A&B.app"));
    EXPECT_NE(text.str().find("<string>/Apps/A&amp;B.app</string>"), std::string::npos);

    // Disabling removes the file without looking at the executable path, so an empty one is
    // accepted.
    EXPECT_EQ(set_launch_agent(false, home.string(), ""), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(set_launch_agent(false, home.string(), ""), std::nullopt);  // already gone: still fine
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace kelvo::macos
