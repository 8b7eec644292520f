// The whole road on a real installed copy: `cmake --install` into a temporary prefix, the
// program started from there with a feed on 127.0.0.1, update_check to "ready" (the
// installed folder replaced), then update_restart ends it and starts the new program with the
// same arguments.
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../test_support.h"
#include "loopback_feed.h"
#include "update_fixtures.h"

extern char** environ;

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A Child owns a spawned pid and the read end of its stdout pipe. Its destructor kills and reaps a
// child that is still running, so a failed assertion leaves no process behind.
struct Child {
    pid_t pid = -1;
    int out = -1;
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }
    // Reads standard output up to the line that starts with `prefix`.
    std::string line_starting(const std::string& prefix) {
        std::string seen;
        char c;
        // Output is read one byte at a time, so nothing after the matching line is consumed. The
        // result is an empty string if the pipe closes first.
        while (::read(out, &c, 1) == 1) {
            seen += c;
            if (c != '\n') continue;
            // The search starts before the newline just read, to find where the previous line
            // ended.
            const size_t start = seen.rfind('\n', seen.size() - 2);
            const std::string line = seen.substr(start == std::string::npos ? 0 : start + 1);
            // The matching line is returned without its newline.
            if (line.rfind(prefix, 0) == 0) return line.substr(0, line.size() - 1);
        }
        return {};
    }
    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The pid is cleared so the destructor does not kill or reap the process a second time.
        // The result is -1 when the child did not exit normally.
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// The child's stdout goes to the pipe, and `env` replaces its whole environment. If the pipe
// cannot be made, a Child with pid -1 is returned.
Child spawn(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    Child child;
    int fds[2];
    if (::pipe(fds) != 0) return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    child.out = fds[0];
    return child;
}

TEST(UpdateRestart, AnInstalledCopyUpdatesItselfAndRestartsIntoTheNewProgram) {
    if (!test::minisign_available()) GTEST_SKIP() << "minisign is not installed (Debian package minisign)";
    std::error_code ec;
    // The folder two levels above the running test binary is taken as the build folder.
    const fs::path build = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
    if (ec || !fs::exists(build / "kelvo-flow") || !fs::exists(build / "cmake_install.cmake"))
        GTEST_SKIP() << "the program is not built beside the tests";
    const fs::path dir = test::temp_dir("update-restart");
    const fs::path prefix = dir / "prefix";
    auto installed = test::run_tool("cmake", {"--install", build.string(), "--prefix", prefix.string()});
    ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;
    // In the installed copy, bin/kelvo-flow is a symlink, and the real program lives in
    // lib/kelvo-flow/bin.
    ASSERT_TRUE(fs::is_symlink(prefix / "bin/kelvo-flow"));
    ASSERT_TRUE(fs::exists(prefix / "lib/kelvo-flow/bin/kelvo-flow"));

    // The new version's program says with which arguments it was started.
    const fs::path tree = dir / "new-tree";
    fs::create_directories(tree / "bin");
    // The new program is a shell script that writes each of its arguments on its own line to the
    // marker file.
    std::ofstream(tree / "bin/kelvo-flow") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$KELVO_TEST_MARKER\"\n";
    fs::permissions(tree / "bin/kelvo-flow", fs::perms(0755));
    auto packed = test::run_tool("tar", {"-czf", (dir / "new.tar.gz").string(), "-C", tree.string(), "."});
    ASSERT_EQ(packed.exit_code, 0) << packed.err;
    const auto key = test::make_minisign_pair(dir, "release");
    const std::string signature = test::minisign_sign(key, dir / "new.tar.gz");
    ASSERT_FALSE(signature.empty());

    test::LoopbackFeed feed;
    feed.serve("/k-9.0.0.tar.gz", test::read_text_file(dir / "new.tar.gz"));
    feed.serve("/kelvoflow/linux/latest.json",
               json{{"version", "9.0.0"},
                    {"notes", ""},
                    {"pub_date", ""},
                    {"platforms", {{"linux-x86_64", {{"url", feed.url("/k-9.0.0.tar.gz")}, {"signature", test::base64_of(signature)}}}}}}
                   .dump());

    const fs::path log = dir / "kelvo.log";
    const fs::path marker = dir / "started-with";
    // The environment is kept small: home and cache live inside dir, and the feed and key come
    // from variables. Sanitizer options are passed on when they are set.
    std::vector<std::string> env{"HOME=" + dir.string(), "XDG_CACHE_HOME=" + (dir / "cache").string(),
                                 "PATH=/usr/bin:/bin", "KELVO_UPDATE_FEED=" + feed.url("/kelvoflow/linux/latest.json"),
                                 "KELVO_UPDATE_PUBLIC_KEY=" + key.setting, "KELVO_TEST_MARKER=" + marker.string()};
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    // Port 0 lets the program choose its own port, which the page line printed on stdout then
    // reports.
    const std::vector<std::string> args{"--serve", "--port", "0", "--log", log.string()};
    Child program = spawn((prefix / "bin/kelvo-flow").string(), args, env);
    ASSERT_GT(program.pid, 0);
    const std::string page = program.line_starting("Kelvo Flow page: ");
    ASSERT_FALSE(page.empty()) << test::read_text_file(log);
    const size_t port_at = page.find("127.0.0.1:") + 10;
    const int port = std::stoi(page.substr(port_at));
    const std::string token = page.substr(page.find("#token=") + 7);

    httplib::Client client("127.0.0.1", port);
    // The timeout is long because update_check may answer only after the download and the folder
    // exchange.
    client.set_read_timeout(120, 0);
    const httplib::Headers auth{{"Authorization", "Bearer " + token}};
    auto invoke = [&](const std::string& cmd) {
        auto r = client.Post("/invoke", auth, json{{"cmd", cmd}, {"args", json::object()}}.dump(), "application/json");
        // Parsing does not throw: an invalid body gives a discarded value, and a failed request
        // gives null, so the loop below simply stops.
        return r ? json::parse(r->body, nullptr, false) : json();
    };
    json state = invoke("update_check");
    // A scheduled check may have begun first; the command then answers at once, so ask again.
    while (state.is_object() && state.contains("ok") && (state["ok"]["phase"] == "checking" || state["ok"]["phase"] == "downloading"))
        state = invoke("update_state");
    ASSERT_EQ(state["ok"]["phase"], "ready") << state.dump() << "\n" << test::read_text_file(log);
    EXPECT_EQ(state["ok"]["version"], "9.0.0");
    // The symlink now resolves into the replaced folder, so reading it gives the new script.
    EXPECT_EQ(test::read_text_file(prefix / "bin/kelvo-flow").substr(0, 9), "#!/bin/sh");

    invoke("update_restart");
    EXPECT_EQ(program.wait(), 0) << test::read_text_file(log);
    // The marker shows the restarted program received the same arguments in the same order.
    EXPECT_EQ(test::read_text_file(marker), "--serve\n--port\n0\n--log\n" + log.string() + "\n");
    const std::string lines = test::read_text_file(log);
    EXPECT_NE(lines.find("[update] using the feed KELVO_UPDATE_FEED points to\n"), std::string::npos) << lines;
    // The log must not contain the feed's address.
    EXPECT_EQ(lines.find(feed.url("/kelvoflow")), std::string::npos) << "the feed's address is not logged";
    EXPECT_NE(lines.find("[update] 9.0.0 installed; it starts with the next launch\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("[update] restarting into the new version\n"), std::string::npos) << lines;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kelvo
