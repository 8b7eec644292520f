// The device identifier, what the client says about the machine (Linux files,
// macOS program output), and the origins the client accepts.
#include <fstream>

#include <gtest/gtest.h>

#include "cloud/kelvo_server/host_system.h"
#include "cloud/kelvo_server/service.h"
#include "cloud_fixture.h"
#include "platform/macos/system_info.h"

namespace kelvo {
namespace {

using nlohmann::json;

// A fake root with the Linux files the client reads.
struct FakeRoot {
    std::filesystem::path dir;
    explicit FakeRoot(const std::string& name) : dir(test::temp_dir(name)) {}
    void write(const std::string& path, const std::string& text) {
        // Paths are given as absolute machine paths. Dropping the leading '/' makes them relative,
        // so operator/ places them under dir instead of replacing dir. Parent folders are created
        // first because ofstream does not create them.
        std::filesystem::create_directories((dir / path.substr(1)).parent_path());
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before the code under test reads it.
        std::ofstream(dir / path.substr(1)) << text;
    }
};

// A known key must give one fixed 64-digit hex digest. An empty key must give an empty identifier
// rather than a digest.
TEST(DeviceIdentifier, IsTheHexSha256OfTheProductAndTheMachineKey) {
    EXPECT_EQ(cloud::device_id_from_key("564D2E3A-0000-1111-2222-333344445555"),
              "46c13c561d45e787e36649ddbdebf6ca1ea22a44d3c6b367d879309e32fef06a");
    EXPECT_EQ(cloud::device_id_from_key(""), "");
}

// The cases pin the parsing rules. The value comes from the first line with the quoted key and is
// cut at any further '='. Quotes are stripped from both ends. An unquoted key, an empty value, a
// missing value or empty output all give "".
TEST(DeviceIdentifier, MacPlatformUuidFromIoreg) {
    struct Case {
        std::string output;
        std::string uuid;
    };
    const Case cases[] = {
        {"+-o Mac  <class IOPlatformExpertDevice>\n  {\n    \"IOPlatformSerialNumber\" = \"C02X\"\n"
         "    \"IOPlatformUUID\" = \"564D2E3A-0000-1111-2222-333344445555\"\n  }\n",
         "564D2E3A-0000-1111-2222-333344445555"},
        {"\"IOPlatformUUID\" = \"A-1\" = \"B\"\n", "A-1"},           // only up to a further '='
        {"\"IOPlatformUUID\"=\"\"\"X\"\"\"\n", "X"},                  // quotes stripped from both ends
        {"\"IOPlatformUUID\" = \"FIRST\"\n\"IOPlatformUUID\" = \"SECOND\"\n", "FIRST"},
        {"IOPlatformUUID = \"NOQUOTES\"\n", ""},                      // the key must be quoted
        {"\"IOPlatformUUID\" = \"\"\n", ""},
        {"\"IOPlatformUUID\"\n", ""},
        {"", ""},
    };
    // Streaming the output into the failure message shows which text broke.
    for (const auto& c : cases) EXPECT_EQ(macos::platform_uuid_from_ioreg(c.output), c.uuid) << c.output;
}

// These checks pin the exact command lines the mac code runs and how their output becomes the
// agent and details strings.
TEST(HostSystem, MacProgramsAndTheirLines) {
    auto version = macos::system_version_request();
    EXPECT_EQ(version.program, "sw_vers");
    EXPECT_EQ(version.args, std::vector<std::string>{"-productVersion"});
    EXPECT_EQ(macos::model_request().args, (std::vector<std::string>{"-n", "hw.model"}));
    EXPECT_EQ(macos::platform_uuid_request().args, (std::vector<std::string>{"-rd1", "-c", "IOPlatformExpertDevice"}));
    // The padded text " 14.5\n" comes back as "14.5", and the record marked false with -1 gives an
    // empty string whatever it holds.
    EXPECT_EQ(macos::trimmed_output({true, 0, " 14.5\n", "", ""}), "14.5");
    EXPECT_EQ(macos::trimmed_output({false, -1, "", "", "not found"}), "");
    EXPECT_EQ(macos::user_agent(config::version, "14.5"), "KelvoFlow-Mac/1.3.7 (macOS 14.5)");
    // With no version the parentheses stay and the text inside them ends in "macOS ".
    EXPECT_EQ(macos::user_agent(config::version, ""), "KelvoFlow-Mac/1.3.7 (macOS )");
    EXPECT_EQ(macos::details_line("14.5", "Mac14,2"), "macOS 14.5 \u00B7 Mac14,2");
}

// The expected names show the rules. PRETTY_NAME is ignored, and NAME is cut to its first word and
// joined to VERSION_ID with a space. Single or double quotes are removed and a backslash escapes a
// quote. An unclosed quote stops at the end of its line. When nothing printable remains, the
// result is "Linux".
TEST(HostSystem, LinuxNameFromOsRelease) {
    struct Case {
        std::string text;
        std::string name;
    };
    const Case cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "Debian 12"},
        {"NAME=Ubuntu\nVERSION_ID=24.04\n", "Ubuntu 24.04"},
        {"NAME='Fedora Linux'\nVERSION_ID=40\n", "Fedora 40"},
        {"NAME=\"Arch Linux\"\n", "Arch"},
        {"VERSION_ID=\"1\\\"2\"\n", "1\"2"},
        {"NAME=\"Evil\nVERSION_ID=9\n", "Evil 9"},
        {"NAME=\"\x01\x02\"\n", "Linux"},
        {"", "Linux"},
    };
    for (const auto& c : cases) EXPECT_EQ(cloud::linux_system_name(c.text), c.name) << c.text;
}

using HostFiles = test::CloudTest;

// set_system_root_for_tests makes the client read os-release, machine-id and the DMI product name
// under the fake root.
TEST_F(HostFiles, LinuxDetailsAndDeviceComeFromTheMachinesFiles) {
    FakeRoot root("host-files");
    root.write("/etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
    root.write("/etc/machine-id", "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    root.write("/sys/class/dmi/id/product_name", "ThinkPad X1 Carbon\n");
    cloud::set_system_root_for_tests(root.dir.string());
    EXPECT_EQ(cloud::host_user_agent(), "KelvoFlow-Linux/1.3.7 (Debian 12)");
    EXPECT_EQ(cloud::host_details_line(), "Debian 12 \u00B7 ThinkPad X1 Carbon");
    EXPECT_EQ(cloud::host_app_label(), "Linux 1.3.7");
    // nullopt drops any identifier the fixture pinned, so device_id() is worked out again from the
    // fake machine-id.
    cloud::set_device_id_for_tests(std::nullopt);
    EXPECT_EQ(cloud::device_id(), "05b199ba558cb82d2f98ca6d2f60a38477578cc5ecbf35dd4b8562be41975f55");

    // A machine without an identifier sends no device header at all.
    FakeRoot bare("host-bare");
    cloud::set_system_root_for_tests(bare.dir.string());
    cloud::set_device_id_for_tests(std::nullopt);
    // The status command sends GET /health, so this canned reply lets it complete and be recorded.
    service.on("GET", "/health", {200, "{}"});
    test::call("kelvo_status", json::object());
    // The root is restored before the ASSERT below, because a failing ASSERT returns early and
    // would leave the fake root for later tests.
    cloud::set_system_root_for_tests("");
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_FALSE(service.requests()[0].header("X-KelvoFlow-Device"));
}

TEST(Endpoints, OnlyHttpsOriginsOrLoopbackHttp) {
    const std::pair<const char*, bool> cases[] = {
        {"https://engine.kelvoflow.app", true},
        {"https://engine.kelvoflow.app/", true},
        {"https://engine.kelvoflow.app:8443", true},
        {"http://127.0.0.1:5000", true},
        {"http://localhost", true},
        {"http://engine.kelvoflow.app", false},
        {"http://127.0.0.1.evil.example", false},
        {"ftp://engine.kelvoflow.app", false},
        {"https://engine.kelvoflow.app/api", false},
        {"https://user@engine.kelvoflow.app", false},
        {"https://engine.kelvoflow.app:0", false},
        {"https://engine.kelvoflow.app:99999", false},
        {"https://", false},
        {"https://a b", false},
    };
    // origin_problem tests false for an acceptable origin, so its negation is compared with the
    // expected verdict.
    for (const auto& [url, accepted] : cases) EXPECT_EQ(!cloud::origin_problem(url), accepted) << url;
    EXPECT_FALSE(cloud::auth_key_problem("sb_publishable_abc"));
    // A key with a space is refused.
    EXPECT_TRUE(cloud::auth_key_problem("with space"));
}

TEST(Endpoints, TheEnvironmentReplacesABuildSettingOnlyWithAnAcceptableValue) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(cloud::resolve_setting("KELVO_SERVICE_URL", "http://127.0.0.1:9/", "https://a.example"),
              "http://127.0.0.1:9");
    // An unset variable (null) and an empty one both fall back to the build setting, which loses
    // its trailing slash the same way.
    EXPECT_EQ(cloud::resolve_setting("KELVO_SERVICE_URL", nullptr, "https://a.example/"), "https://a.example");
    EXPECT_EQ(cloud::resolve_setting("KELVO_SERVICE_URL", "", "https://a.example"), "https://a.example");
    EXPECT_EQ(cloud::resolve_setting("KELVO_SERVICE_URL", "http://evil.example", "https://a.example"),
              "https://a.example");
    EXPECT_EQ(cloud::resolve_setting("KELVO_AUTH_KEY", "bad key value", "build-key"), "build-key");
    EXPECT_EQ(cloud::resolve_setting("KELVO_AUTH_KEY", "env-key", "build-key"), "env-key");
    auto log = ::testing::internal::GetCapturedStdout();
    // Only the two rejected environment values print a line, each naming the variable and the
    // reason. Unset, empty and accepted values stay silent.
    EXPECT_EQ(log,
              "[cloud] KELVO_SERVICE_URL ignored: http is accepted only for 127.0.0.1 and localhost\n"
              "[cloud] KELVO_AUTH_KEY ignored: the key must be printable ASCII without spaces\n");
}

}  // namespace
}  // namespace kelvo
