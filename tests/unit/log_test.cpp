#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/log.h"
#include "test_support.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opens the log in a child (it takes over descriptors 1 and 2), writes one line
// to each stream, and reports through the exit status whether it was redirected.
void open_and_write(const fs::path& path) {
    bool redirected = log::open_process_log(path.string(), config::log_size_limit);
    log::line("[test] out");
    ::write(STDERR_FILENO, "[test] err\n", 11);
    ::_exit(redirected ? 0 : 3);
}

struct SizeCase {
    long long existing;
    bool kept;
};

TEST(ProcessLog, EmptiesOnlyWhenLargerThanTheLimit) {
    auto dir = test::temp_dir("log-size");
    for (auto c : {SizeCase{0, true}, SizeCase{5'000'000, true}, SizeCase{5'000'001, false}}) {
        auto path = dir / ("log-" + std::to_string(c.existing));
        std::ofstream(path, std::ios::binary) << std::string(static_cast<size_t>(c.existing), 'x');
        EXPECT_EXIT(open_and_write(path), ::testing::ExitedWithCode(0), "");
        auto text = read_file(path);
        const auto expected_size = (c.kept ? c.existing : 0) + 22;
        EXPECT_EQ(static_cast<long long>(text.size()), expected_size) << c.existing;
        EXPECT_EQ(text.substr(text.size() - 22), "[test] out\n[test] err\n") << c.existing;
    }
}

TEST(ProcessLog, IsCreatedWithMode0666LessTheUmask) {
    auto path = test::temp_dir("log-mode") / "new.log";
    const mode_t old = ::umask(022);
    EXPECT_EXIT(open_and_write(path), ::testing::ExitedWithCode(0), "");
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(ProcessLog, UnwritablePathKeepsTheInheritedStreams) {
    auto path = test::temp_dir("log-unwritable") / "missing-dir" / "kelvo.log";
    // Exit code 3 means open_process_log reported no redirection; the line still reached stderr.
    EXPECT_EXIT(open_and_write(path), ::testing::ExitedWithCode(3), "\\[test\\] err");
    EXPECT_FALSE(fs::exists(path));
}

// In a folder every user may write to, the log path may have been laid by someone else:
// a link to one of our files, or a file they own and read. Neither is written to or emptied.
TEST(ProcessLog, AFileLaidByAnotherUserOrALinkIsNotWrittenTo) {
    const auto dir = test::temp_dir("log-foreign");
    const auto target = dir / "precious";
    const std::string precious(5'000'100, 'p');  // large enough that an open would empty it
    std::ofstream(target, std::ios::binary) << precious;

    const auto link = dir / "link.log";
    fs::create_symlink(target, link);
    EXPECT_EXIT(open_and_write(link), ::testing::ExitedWithCode(3), "\\[test\\] err");
    EXPECT_TRUE(read_file(target) == precious) << "the linked file was changed";

    const auto dangling = dir / "dangling.log";
    fs::create_symlink(dir / "not-yet", dangling);
    EXPECT_EXIT(open_and_write(dangling), ::testing::ExitedWithCode(3), "");
    EXPECT_FALSE(fs::exists(dir / "not-yet"));

    // A second name for one of our files.
    const auto second_name = dir / "hard.log";
    fs::create_hard_link(target, second_name);
    EXPECT_EXIT(open_and_write(second_name), ::testing::ExitedWithCode(3), "");
    EXPECT_TRUE(read_file(target) == precious) << "the file behind the second name was changed";

    // A pipe laid in its place would block the open until someone reads it.
    const auto pipe = dir / "pipe.log";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EXIT(open_and_write(pipe), ::testing::ExitedWithCode(3), "");

    // A file that belongs to another user (here: to an owner we are not).
    const auto foreign = dir / "foreign.log";
    std::ofstream(foreign, std::ios::binary) << precious;
    auto open_as_other_user = [&] {
        bool redirected = log::open_process_log(foreign.string(), config::log_size_limit, ::geteuid() + 1);
        log::line("[test] out");
        ::_exit(redirected ? 0 : 3);
    };
    EXPECT_EXIT(open_as_other_user(), ::testing::ExitedWithCode(3), "");
    EXPECT_TRUE(read_file(foreign) == precious) << "the other user's file was changed";
}

TEST(ProcessLog, BannerAndTimeOfDay) {
    EXPECT_EQ(log::banner(4242), "\n=== Kelvo Flow started (pid 4242) ===\n");
    auto stamp = log::time_of_day(std::chrono::system_clock::now());
    ASSERT_EQ(stamp.size(), 8u);
    EXPECT_EQ(stamp[2], ':');
    EXPECT_EQ(stamp[5], ':');
}

void write_from_four_threads(const fs::path& path) {
    log::open_process_log(path.string(), config::log_size_limit);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i)
                log::line("[test] thread " + std::to_string(t) + " " + std::string(200, static_cast<char>('a' + t)));
        });
    for (auto& th : threads) th.join();
    ::_exit(0);
}

TEST(ProcessLog, ConcurrentLinesNeverInterleave) {
    auto path = test::temp_dir("log-lines") / "lines.log";
    EXPECT_EXIT(write_from_four_threads(path), ::testing::ExitedWithCode(0), "");
    std::ifstream in(path);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        ASSERT_EQ(line.size(), 216u) << line;
        EXPECT_EQ(line.find_first_not_of(line.back(), 16), std::string::npos);
    }
    EXPECT_EQ(count, 2000);
}

}  // namespace
}  // namespace kelvo
