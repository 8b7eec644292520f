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
