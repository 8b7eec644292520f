// The Linux updater against a feed on 127.0.0.1: the manifest, a streamed download, the
// minisign check and the exchange of the installed program's folder, and every refusal
// leaving the installed program as it was.
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../test_support.h"
#include "loopback_feed.h"
#include "platform/linux/linux_updater.h"
#include "update_fixtures.h"
#include "updater/update_check.h"
#include "updater/update_settings.h"
#include "updater/update_state.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The tests serve their manifest at this path, and settings() points the feed URL at it.
constexpr const char* feed_path = "/kelvoflow/linux/latest.json";

// Each test gets a fresh temporary tree holding an "old program" under prefix/lib/kelvo-flow, a
// minisign key pair, a loopback feed and an updater whose executable lies inside that folder. A
// test publishes a signed archive, serves a manifest that names it, runs check(), and then reads
// the folder on disk to see what happened.
struct LinuxUpdate : test::SimApp {
    fs::path dir;
    fs::path prefix;
    fs::path folder;  // the installed program's folder
    test::MinisignPair key;
    test::LoopbackFeed feed;
    // It is held by pointer so a test can change params and rebuild it with make_updater().
    std::unique_ptr<platform::LinuxUpdater> updater;
    platform::LinuxUpdaterParams params;

    void SetUp() override {
        // A skip at this point leaves dir empty, and TearDown checks for that to skip its cleanup.
        if (!test::minisign_available()) GTEST_SKIP() << "minisign is not installed (Debian package minisign)";
        SimApp::SetUp();
        updater::reset_state_for_tests();
        dir = test::temp_dir("linux-update");
        prefix = dir / "prefix";
        // This follows the <prefix>/lib/kelvo-flow/bin/kelvo-flow layout that the
        // LinuxUpdateFolders test shows installed_folder_of accepting.
        folder = prefix / "lib" / "kelvo-flow";
        install_tree(folder, "old program");
        key = test::make_minisign_pair(dir, "release");
        // An empty setting means the minisign tool failed to make the pair.
        ASSERT_FALSE(key.setting.empty());
        params.cache_dir = (dir / "cache").string();
        params.executable = (folder / "bin" / "kelvo-flow").string();
        make_updater();
    }
    void TearDown() override {
        if (dir.empty()) return;
        updater::reset_state_for_tests();
        ::chmod((prefix / "lib").c_str(), 0755);
        fs::remove_all(dir);
        SimApp::TearDown();
    }
    void make_updater() { updater = std::make_unique<platform::LinuxUpdater>(params); }

    // Parent folders are created first, and the permissions are set after the text is written.
    static void write(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644)) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        fs::permissions(path, perms);
    }
    // Every tree has these two files, and both hold the `program` text, so a test tells old from
    // new by reading their content.
    static void install_tree(const fs::path& at, const std::string& program) {
        write(at / "bin" / "kelvo-flow", program, fs::perms(0755));
        write(at / "lib" / "kelvo-flow" / "kelvo-flow-desktop.so", program + " module");
    }
    // A .tar.gz made by tar from a tree of `program`, served at `path`, with its signature.
    std::string publish(const std::string& path, const std::string& program, bool chunked = false,
                        const test::MinisignPair* signer = nullptr) {
        // The tree is rebuilt from scratch on each call, so a second publish carries no files from
        // the first.
        const fs::path tree = dir / "new-tree";
        fs::remove_all(tree);
        install_tree(tree, program);
        // Every call writes to this same path, and minisign puts its signature beside it as
        // new.tar.gz.minisig, so each publish overwrites both files.
        const fs::path archive = dir / "new.tar.gz";
        auto r = test::run_tool("tar", {"-czf", archive.string(), "-C", tree.string(), "."});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return publish_file(path, archive, chunked, signer);
    }
    std::string publish_file(const std::string& path, const fs::path& archive, bool chunked = false,
                             const test::MinisignPair* signer = nullptr) {
        // The archive is signed with the fixture key unless another pair is given.
        const std::string signature = test::minisign_sign(signer ? *signer : key, archive);
        feed.serve(path, test::read_text_file(archive), chunked);
        // The manifest carries the whole .minisig text in base64, the same encoding key.setting
        // uses for the public key.
        return test::base64_of(signature);
    }
    // The manifest has a single linux-x86_64 entry with fixed notes and date; only the version,
    // URL and signature vary.
    std::string manifest(const std::string& version, const std::string& url, const std::string& signature) {
        return json{{"version", version},
                    {"notes", "New things."},
                    {"pub_date", "2026-12-01T10:00:00Z"},
                    {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}}
            .dump();
    }
    platform::UpdaterSettings settings() {
        // The updater's default settings are taken first, and only the feed URL and public key are
        // then replaced with the fixture's.
        auto s = updater::updater_settings(nullptr, nullptr);
        s.feed_url = feed.url(feed_path);
        s.public_key = key.setting;
        return s;
    }
    // Standard output is captured during the check into last_log, so tests can search it for the
    // logged reason of a failure.
    updater::UpdateState check() {
        ::testing::internal::CaptureStdout();
        auto state = updater::run_check(*updater, clock, settings());
        last_log = ::testing::internal::GetCapturedStdout();
        return state;
    }
    std::string installed_program() { return test::read_text_file(folder / "bin" / "kelvo-flow"); }
    std::string last_log;
};

TEST_F(LinuxUpdate, ANewerVersionReplacesTheInstalledFolderInOneExchange) {
    const std::string sig = publish("/k-1.4.0.tar.gz", "new program");
    feed.serve(feed_path, manifest("1.4.0", feed.url("/k-1.4.0.tar.gz"), sig));
    std::vector<json> events;
    // Each delivered event payload is kept as JSON, so the progress values and phases can be
    // checked afterwards.
    shell.set_sink([&](const platform::DeliveredEvent& e) { events.push_back(json::parse(e.payload_json)); });

    auto state = check();
    EXPECT_EQ(state.phase, "ready") << last_log;
    EXPECT_EQ(state.version, "1.4.0");
    EXPECT_EQ(installed_program(), "new program");
    EXPECT_EQ(test::read_text_file(folder / "lib/kelvo-flow/kelvo-flow-desktop.so"), "new program module");
    // The old folder waits beside it for the next start; the download is gone.
    EXPECT_EQ(test::read_text_file(prefix / "lib/.kelvo-flow.old/bin/kelvo-flow"), "old program");
    EXPECT_FALSE(fs::exists(prefix / "lib/.kelvo-flow.new"));
    EXPECT_FALSE(fs::exists(dir / "cache/kelvo-flow-update.tar.gz"));
    // Other users must still be able to enter the new folder, so its others-execute bit has to
    // stay set.
    EXPECT_TRUE((fs::status(folder).permissions() & fs::perms::others_exec) != fs::perms::none);
    // With a Content-Length, progress arrives and ends at 1.
    ASSERT_GE(events.size(), 4u);
    // The last event is expected to be the "ready" state, so the final progress report is the one
    // just before it.
    EXPECT_DOUBLE_EQ(events[events.size() - 2]["progress"].get<double>(), 1.0);

    // The first call deletes .kelvo-flow.old and reports it; the second finds nothing left and
    // returns an empty string.
    EXPECT_EQ(updater->tidy_previous(), "removed the previous program (.kelvo-flow.old)");
    EXPECT_FALSE(fs::exists(prefix / "lib/.kelvo-flow.old"));
    EXPECT_EQ(updater->tidy_previous(), "");
}

// Without a Content-Length the events are only the three phase changes, with no progress events
// between them.
TEST_F(LinuxUpdate, AChunkedDownloadWithoutASizeReportsNoProgress) {
    const std::string sig = publish("/k.tar.gz", "new program", /*chunked*/ true);
    feed.serve(feed_path, manifest("1.4.0", feed.url("/k.tar.gz"), sig));
    std::vector<json> events;
    shell.set_sink([&](const platform::DeliveredEvent& e) { events.push_back(json::parse(e.payload_json)); });
    EXPECT_EQ(check().phase, "ready") << last_log;
    std::vector<std::string> phases;
    for (const auto& e : events) phases.push_back(e["phase"]);
    EXPECT_EQ(phases, (std::vector<std::string>{"checking", "downloading", "ready"}));
    EXPECT_EQ(installed_program(), "new program");
}

TEST_F(LinuxUpdate, SameOrOlderVersionIsUpToDate) {
    // Each of these, including a prerelease of 1.3.7, must count as up to date, so the archive URL
    // and the "sig" text are never used.
    for (const char* version : {"1.3.7", "1.3.6", "1.3.7-rc.1"}) {
        updater::reset_state_for_tests();
        feed.serve(feed_path, manifest(version, feed.url("/none.tar.gz"), "sig"));
        EXPECT_EQ(check().phase, "up_to_date") << version << ": " << last_log;
    }
    EXPECT_EQ(installed_program(), "old program");
}

TEST_F(LinuxUpdate, NothingListeningIsNoInternet) {
    auto s = settings();
    s.feed_url = "http://127.0.0.1:1/kelvoflow/linux/latest.json";  // port 1: nobody listens there
    ::testing::internal::CaptureStdout();
    auto state = updater::run_check(*updater, clock, s);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(state.phase, "failed");
    EXPECT_EQ(state.error, "no_internet");
    EXPECT_TRUE(state.checked_at);
    // rfind at position 0 is a starts-with test on the log.
    EXPECT_EQ(log.rfind("[update] check failed (no_internet): ", 0), 0u) << log;
}

TEST_F(LinuxUpdate, EveryRefusalFailsAndLeavesTheInstalledProgramAlone) {
    // This second pair makes valid minisign signatures that do not belong to the fixture key.
    const test::MinisignPair other = test::make_minisign_pair(dir, "other");
    // This publish leaves new.tar.gz and its .minisig on disk, and the next two steps read both
    // back before the publish with the other key overwrites them.
    const std::string good_sig = publish("/good.tar.gz", "new program");
    // The good archive with one byte changed after signing, and its signature cut short.
    std::string flipped = test::read_text_file(dir / "new.tar.gz");
    ASSERT_TRUE(flipped.size() > 100);
    // The byte at offset 50 has bit 0x20 flipped; this archive is served with good_sig, so only
    // its content differs from what was signed.
    feed.serve("/flipped.tar.gz", flipped.substr(0, 50) + char(flipped[50] ^ 0x20) + flipped.substr(51));
    // Only the first 60 characters of the good .minisig text are kept.
    const std::string truncated_sig = test::base64_of(test::read_text_file(dir / "new.tar.gz.minisig").substr(0, 60));
    const std::string other_sig = publish("/other.tar.gz", "new program", false, &other);
    // A signed archive that tries to write outside its folder, and one without a program.
    test::TarBuilder escaping;
    // TarBuilder can write a '../escaped' entry that tar itself will not create; the archive is
    // still correctly signed.
    escaping.file("bin/kelvo-flow", "evil", 0755).file("../escaped", "evil");
    ASSERT_TRUE(escaping.write(dir / "escaping.tar.gz"));
    const std::string escaping_sig = publish_file("/escaping.tar.gz", dir / "escaping.tar.gz");
    test::TarBuilder no_program;
    // This archive is signed, but it has no bin/kelvo-flow entry.
    no_program.file("README", "no program here");
    ASSERT_TRUE(no_program.write(dir / "empty.tar.gz"));
    const std::string no_program_sig = publish_file("/empty.tar.gz", dir / "empty.tar.gz");

    struct Case {
        const char* name;
        std::string manifest;
        const char* error;
        const char* message;
    };
    // Each case gives a manifest, the expected state.error, and a text fragment the log must
    // contain. "manifest huge" holds a version string of 2 MiB. The ftp URL and the plain-http URL
    // to a remote host are refused, while the other cases use plain http to 127.0.0.1.
    const Case cases[] = {
        {"manifest not JSON", "<html>hello</html>", "failed", "not JSON"},
        {"manifest huge", "{\"version\":\"" + std::string(2 * 1024 * 1024, '9') + "\"}", "failed", "larger than"},
        {"archive on ftp", manifest("1.4.0", "ftp://127.0.0.1/good.tar.gz", good_sig), "failed", "refused"},
        {"archive over plain http", manifest("1.4.0", "http://example.com/good.tar.gz", good_sig), "failed", "refused"},
        {"bad version text", manifest("1.4", feed.url("/good.tar.gz"), good_sig), "failed", "not a version"},
        {"archive missing", manifest("1.4.0", feed.url("/missing.tar.gz"), good_sig), "failed", "HTTP 404"},
        {"garbage signature", manifest("1.4.0", feed.url("/good.tar.gz"), "garbage!!"), "failed", "signature"},
        {"truncated signature", manifest("1.4.0", feed.url("/good.tar.gz"), truncated_sig), "failed", "signature"},
        {"another key", manifest("1.4.0", feed.url("/other.tar.gz"), other_sig), "failed", "another key"},
        {"flipped byte", manifest("1.4.0", feed.url("/flipped.tar.gz"), good_sig), "failed", "does not match"},
        {"writes outside", manifest("1.4.0", feed.url("/escaping.tar.gz"), escaping_sig), "failed", "'..'"},
        {"no program", manifest("1.4.0", feed.url("/empty.tar.gz"), no_program_sig), "failed", "no program"},
    };
    for (const auto& c : cases) {
        updater::reset_state_for_tests();
        feed.serve(feed_path, c.manifest);
        auto state = check();
        EXPECT_EQ(state.phase, "failed") << c.name;
        EXPECT_EQ(state.error, c.error) << c.name;
        EXPECT_NE(last_log.find(c.message), std::string::npos) << c.name << ": " << last_log;
        EXPECT_EQ(installed_program(), "old program") << c.name;
        // After every refusal there must be no staged folder, no file written outside by '..', and
        // no cached download left behind.
        EXPECT_FALSE(fs::exists(prefix / "lib/.kelvo-flow.new")) << c.name;
        EXPECT_FALSE(fs::exists(prefix / "lib/escaped")) << c.name;
        EXPECT_FALSE(fs::exists(dir / "cache/kelvo-flow-update.tar.gz")) << c.name;
    }
}

// Both a download with a Content-Length and a chunked one must stop at a cap of 100 bytes, report
// "larger than 100 bytes", and leave no partial file in the cache.
TEST_F(LinuxUpdate, AnArchiveOverTheSizeCapIsNotDownloadedToTheEnd) {
    for (bool chunked : {false, true}) {
        updater::reset_state_for_tests();
        const std::string sig = publish("/k.tar.gz", std::string(100'000, 'p'), chunked);
        feed.serve(feed_path, manifest("1.4.0", feed.url("/k.tar.gz"), sig));
        // The cap goes into params after publishing, and the updater rebuilt on the next line is
        // given it.
        params.archive_limit_bytes = 100;
        make_updater();
        auto state = check();
        EXPECT_EQ(state.phase, "failed") << chunked;
        EXPECT_NE(last_log.find("larger than 100 bytes"), std::string::npos) << last_log;
        EXPECT_FALSE(fs::exists(dir / "cache/kelvo-flow-update.tar.gz"));
        EXPECT_EQ(installed_program(), "old program");
    }
}

// This executable path lies outside the installed layout, so the check must refuse with "is not an
// installed copy" and leave both the build copy and the installed copy untouched.
TEST_F(LinuxUpdate, AProgramThatIsNotInstalledIsLeftAsItIs) {
    const std::string sig = publish("/k.tar.gz", "new program");
    feed.serve(feed_path, manifest("1.4.0", feed.url("/k.tar.gz"), sig));

    // A build folder: the program is not under <prefix>/lib/kelvo-flow/bin.
    params.executable = (dir / "build" / "kelvo-flow").string();
    write(params.executable, "build program", fs::perms(0755));
    make_updater();
    auto state = check();
    EXPECT_EQ(state.phase, "failed");
    EXPECT_NE(last_log.find("is not an installed copy"), std::string::npos) << last_log;
    EXPECT_EQ(test::read_text_file(params.executable), "build program");
    EXPECT_EQ(installed_program(), "old program");
}

// Makes a folder unwritable for this user, and writable again. Root writes through permission
// bits, so for root the folder is made immutable instead (ext4 and the like; false elsewhere).
bool set_folder_writable(const fs::path& folder, bool writable) {
    // For a user other than root, 0555 removes the write bits and 0755 restores them.
    if (::geteuid() != 0) return ::chmod(folder.c_str(), writable ? 0755 : 0555) == 0;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    // The current flags are read, only FS_IMMUTABLE_FL is changed, and the flags are written back;
    // the result is false if either ioctl fails.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = writable ? (flags & ~FS_IMMUTABLE_FL) : (flags | FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// With lib unwritable, nothing can be created beside the installed folder, so the check must fail
// with "cannot write to".
TEST_F(LinuxUpdate, APrefixTheUserCannotWriteIsLeftAsItIs) {
    const std::string sig = publish("/k.tar.gz", "new program");
    feed.serve(feed_path, manifest("1.4.0", feed.url("/k.tar.gz"), sig));
    if (!set_folder_writable(prefix / "lib", false))
        GTEST_SKIP() << "this file system cannot make a folder unwritable for root";
    auto state = check();
    // Write access is restored before the expectations are checked, so lib is not left locked if
    // one of them fails.
    ASSERT_TRUE(set_folder_writable(prefix / "lib", true));
    EXPECT_EQ(state.phase, "failed");
    EXPECT_NE(last_log.find("cannot write to"), std::string::npos) << last_log;
    EXPECT_EQ(installed_program(), "old program");
}

// Only an absolute path ending in lib/kelvo-flow/bin/kelvo-flow gives a folder, and every other
// path gives a non-empty problem. For the cache, an absolute first argument gets kelvo-flow
// appended. A relative or null one falls back to <home>/.cache/kelvo-flow, and with no home the
// result is empty.
TEST(LinuxUpdateFolders, InstalledFolderAndCacheFolder) {
    EXPECT_EQ(platform::installed_folder_of("/opt/kf/lib/kelvo-flow/bin/kelvo-flow").folder, "/opt/kf/lib/kelvo-flow");
    for (const char* not_installed : {"/work/build/kelvo-flow", "/opt/kf/bin/kelvo-flow", "/opt/kf/lib/other/bin/kelvo-flow",
                                      "/opt/kf/lib/kelvo-flow/bin/other", "relative/lib/kelvo-flow/bin/kelvo-flow", ""})
        EXPECT_FALSE(platform::installed_folder_of(not_installed).problem.empty()) << not_installed;
    EXPECT_EQ(platform::linux_update_cache_dir("/x/cache", "/home/ada"), "/x/cache/kelvo-flow");
    EXPECT_EQ(platform::linux_update_cache_dir("relative", "/home/ada"), "/home/ada/.cache/kelvo-flow");
    EXPECT_EQ(platform::linux_update_cache_dir(nullptr, "/home/ada"), "/home/ada/.cache/kelvo-flow");
    EXPECT_EQ(platform::linux_update_cache_dir(nullptr, ""), "");
}

}  // namespace
}  // namespace kelvo
