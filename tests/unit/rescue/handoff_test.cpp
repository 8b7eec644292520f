// A second start hands its action to the running process over a Unix socket of this user's.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "rescue/handoff.h"
#include "tests/unit/gestures/gesture_fixture.h"

namespace kelvo::rescue {
namespace {

// Adds a per-test temporary folder, restricted to mode 0700, to hold the socket. It sits on top of
// the gesture fixture, which records the gestures sent.
struct HandoffTest : test::GestureApp {
    std::filesystem::path dir;
    void SetUp() override {
        GestureApp::SetUp();
        dir = test::temp_dir("kelvo-handoff");
        ::chmod(dir.c_str(), 0700);
    }
};

TEST_F(HandoffTest, ToggleActsAsATapAndUnknownActionsAreRefused) {
    const std::string path = (dir / "kelvo-flow.sock").string();
    // With no listener, hand_over returns an error text; std::nullopt means the running process
    // accepted the action.
    EXPECT_EQ(hand_over(path, toggle_dictation_action), "Kelvo Flow is not running");
    ASSERT_TRUE(start_handoff_listener(path));
    // A path whose listener still answers must not be taken over by a second start.
    EXPECT_FALSE(start_handoff_listener(path)) << "a live listener is not taken over";

    EXPECT_EQ(hand_over(path, toggle_dictation_action), std::nullopt);
    // The action is carried out on another thread, so the test polls until the gesture shows up.
    ASSERT_TRUE(test::eventually([&] { return gestures_sent().size() == 1; }));
    EXPECT_EQ(gestures_sent(), (std::vector<std::string>{"tap"}));
    EXPECT_TRUE(shared().recording_active.load());
    EXPECT_TRUE(shell.window("pill")->visible);

    EXPECT_EQ(hand_over(path, "rm -rf /"), "the running Kelvo Flow does not know rm -rf /");
    // A 500-character action gets some message back; only its presence is checked.
    EXPECT_EQ(hand_over(path, std::string(500, 'x')).has_value(), true);
}

TEST_F(HandoffTest, ALeftoverSocketIsTakenOver) {
    const std::string path = (dir / "kelvo-flow.sock").string();
    {
        // Binds a socket file and closes it without unlinking it. This leaves a socket path that
        // nobody listens on, which start_handoff_listener must then reuse.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);  // the process that made it is gone; the file stays
    }
    ASSERT_TRUE(start_handoff_listener(path));
    EXPECT_EQ(hand_over(path, speak_note_action), std::nullopt);
    ASSERT_TRUE(test::eventually([&] { return gestures_sent().size() == 2; }));
    // speak_note_action becomes two gestures, press and then tap_assistant.
    EXPECT_EQ(gestures_sent(), (std::vector<std::string>{"press", "tap_assistant"}));
}

// handoff_socket_path gives an empty path while XDG_RUNTIME_DIR is writable by others (0777), and
// the socket inside it once the folder is 0700. The variable is put back afterwards.
TEST(HandoffSocketPath, OnlyInAPrivateFolder) {
    const auto open_dir = test::temp_dir("kelvo-handoff-open");
    ::chmod(open_dir.c_str(), 0777);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied because the pointer getenv returns may be invalidated by the setenv that
    // follows.
    const std::string restore = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", open_dir.c_str(), 1);
    EXPECT_EQ(handoff_socket_path(), "") << "a folder others may write to is refused";
    ::chmod(open_dir.c_str(), 0700);
    EXPECT_EQ(handoff_socket_path(), (open_dir / "kelvo-flow.sock").string());
    if (saved) ::setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace kelvo::rescue
