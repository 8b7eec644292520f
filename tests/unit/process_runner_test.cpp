/*
 * Exercises PosixProcessRunner::run, whose request holds the program, its arguments, optional
 * standard input and, as a fourth field, whether to wait for it. The result reports whether it
 * started, the exit code, captured out and err, and a failure text. The tests check that arguments
 * arrive verbatim with no shell, that 4 MiB piped through cat comes back whole, that a missing or
 * empty program gives started false, and that a run not waited for reports exit code -1.
 */
#include <gtest/gtest.h>

#include "platform/linux/posix_process_runner.h"

namespace kelvo {
namespace {

using platform::ProcessRequest;

TEST(PosixProcessRunner, ArgumentsReachTheProgramUntouchedWithoutAShell) {
    platform::PosixProcessRunner runner;
    const std::vector<std::string> args{"a b", "$(echo hi)", "'q'", "; rm -rf /", ""};
    auto r = runner.run({"printf", {"%s|", args[0], args[1], args[2], args[3], args[4]}, std::nullopt});
    ASSERT_TRUE(r.started) << r.failure;
    EXPECT_EQ(r.exit_code, 0);
    // printf repeats "%s|" once per argument, so the empty last argument adds a lone "|" after the
    // previous one, giving the trailing "||".
    EXPECT_EQ(r.out, "a b|$(echo hi)|'q'|; rm -rf /||");
}

TEST(PosixProcessRunner, LargeInputAndOutputDoNotDeadlock) {
    platform::PosixProcessRunner runner;
    std::string input(4 << 20, 'k');
    auto r = runner.run({"cat", {}, input, true});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.out.size(), input.size());
    auto e = runner.run({"ls", {"/no/such/dir"}, std::nullopt});
    EXPECT_EQ(e.exit_code, 2);
    EXPECT_NE(e.err.find("/no/such/dir"), std::string::npos);
}

TEST(PosixProcessRunner, MissingProgramIsAFailureValue) {
    platform::PosixProcessRunner runner;
    auto r = runner.run({"/no/such/program", {}, std::nullopt});
    EXPECT_FALSE(r.started);
    EXPECT_NE(r.failure.find("cannot start /no/such/program"), std::string::npos);
    EXPECT_FALSE(runner.run({"", {}, std::nullopt}).started);
    auto bg = runner.run({"true", {}, std::nullopt, /*wait=*/false});
    EXPECT_TRUE(bg.started);
    EXPECT_EQ(bg.exit_code, -1);
}

}  // namespace
}  // namespace kelvo
