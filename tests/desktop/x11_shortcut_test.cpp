// The X11 key facility's global shortcuts against a real X server (run under xvfb-run): another
// client plays the application that may hold the keys, and XTest presses them.
// The test framework first: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/linux/x11_key_watch.h"
#include "platform/linux/x11_support.h"

namespace kelvo::platform {
namespace {

namespace mod = shortcut_modifier;

// Every lock-key variant of Alt+Space (Alt on Mod1, Num Lock on Mod2, as Xvfb's keymap has them).
constexpr unsigned lock_variants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

struct X11ShortcutTest : ::testing::Test {
    X11KeyWatch watch;
    x11::DisplayPtr other;  // another application's connection
    KeyCode space = 0;
    KeyCode alt = 0;

    std::mutex mutex;
    std::condition_variable cv;
    int presses = 0;

    void SetUp() override {
        other = x11::open_display();
        if (!other) GTEST_SKIP() << "no X display";
        space = XKeysymToKeycode(other.get(), XK_space);
        alt = XKeysymToKeycode(other.get(), XK_Alt_L);
        ASSERT_EQ(watch.start("Control_R", [](const KeyChange&) {}), std::nullopt);
    }

    void TearDown() override {
        if (other) take_back_alt_space();
    }

    std::function<void()> counter() {
        return [this] {
            std::lock_guard lock(mutex);
            ++presses;
            cv.notify_all();
        };
    }

    // Waits for the press count to reach `n` (a guard against a lost press, not a measure of time).
    bool pressed(int n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return presses >= n; });
    }

    // Whether the other application can take every variant of Alt+Space (it keeps them).
    bool other_takes_alt_space() {
        Display* d = other.get();
        x11::take_last_error(d);
        for (unsigned lock : lock_variants) XGrabKey(d, space, Mod1Mask | lock, DefaultRootWindow(d), True, GrabModeAsync, GrabModeAsync);
        XSync(d, False);
        return x11::take_last_error(d) != BadAccess;
    }

    void take_back_alt_space() {
        Display* d = other.get();
        for (unsigned lock : lock_variants) XUngrabKey(d, space, Mod1Mask | lock, DefaultRootWindow(d));
        XSync(d, False);
    }

    void key(KeyCode code, bool down) {
        XTestFakeKeyEvent(other.get(), code, down ? True : False, CurrentTime);
        XSync(other.get(), False);
    }

    void press_alt_space() {
        key(alt, true);
        key(space, true);
        key(space, false);
        key(alt, false);
    }
};

TEST_F(X11ShortcutTest, HeldItIsOursAndAPressRunsTheHandlerOnceReleasedItIsAnyonesAgain) {
    ASSERT_EQ(watch.grab_shortcut(1, {mod::alt, "space"}, counter()), std::nullopt);
    EXPECT_FALSE(other_takes_alt_space()) << "the grab did not hold";
    take_back_alt_space();  // whatever variant the other one may have got

    press_alt_space();
    // Space without Alt is not ours; a second Alt+Space is: once it counts, the plain Space,
    // sent before it, would have counted already.
    key(space, true);
    key(space, false);
    press_alt_space();
    ASSERT_TRUE(pressed(2));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(presses, 2);
    }

    ASSERT_EQ(watch.release_shortcut(1), std::nullopt);
    EXPECT_TRUE(other_takes_alt_space()) << "a lock variant was left grabbed";
}

TEST_F(X11ShortcutTest, ARefusedGrabIsAnErrorAndLeavesNothingHalfTaken) {
    // The other application holds only the Caps Lock variant: ours must give back the rest.
    Display* d = other.get();
    XGrabKey(d, space, Mod1Mask | LockMask, DefaultRootWindow(d), True, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    EXPECT_EQ(watch.grab_shortcut(1, {mod::alt, "space"}, counter()), "another application holds it");
    take_back_alt_space();
    EXPECT_TRUE(other_takes_alt_space()) << "a variant of the refused grab was kept";
    take_back_alt_space();

    EXPECT_EQ(watch.grab_shortcut(2, {mod::alt, "NoSuchKey"}, counter()), "no key is named NoSuchKey");
    EXPECT_EQ(watch.release_shortcut(7), std::nullopt) << "an id never grabbed is nothing to release";
}

TEST_F(X11ShortcutTest, EscAndAShortcutAreHeldSideBySide) {
    ASSERT_EQ(watch.grab_shortcut(1, {mod::alt, "space"}, counter()), std::nullopt);
    ASSERT_EQ(watch.grab_escape(true, counter()), std::nullopt);
    key(XKeysymToKeycode(other.get(), XK_Escape), true);
    key(XKeysymToKeycode(other.get(), XK_Escape), false);
    press_alt_space();
    EXPECT_TRUE(pressed(2));
    ASSERT_EQ(watch.grab_escape(false, nullptr), std::nullopt);
    ASSERT_EQ(watch.release_shortcut(1), std::nullopt);
    EXPECT_TRUE(other_takes_alt_space());
}

}  // namespace
}  // namespace kelvo::platform
