// The Linux desktop facilities against a real X server, accessibility bus and GTK entry
// (started by insertion_desktop.sh): the field context before the caret, the clipboard
// served to another client, and a paste through the clipboard and the XTest keystroke.
// GoogleTest comes before Xlib, whose macros (None, Bool...) would clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "insertion/field_context.h"
#include "insertion/paste.h"
#include "platform/linux/linux_desktop.h"
#include "platform/linux/posix_process_runner.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/x11_support.h"

namespace kelvo::platform {
namespace {

using namespace std::chrono_literals;

int window_pid() {
    const char* pid = std::getenv("KELVO_TEST_WINDOW_PID");
    return pid ? std::atoi(pid) : 0;
}

std::string entry_text() {
    std::ifstream file(std::getenv("KELVO_TEST_ENTRY_FILE"));
    std::stringstream s;
    s << file.rdbuf();
    return s.str();
}

// Polls `ready` until it holds or `limit` passes.
template <class F>
bool eventually(F ready, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Reads the CLIPBOARD selection as another client would, following the INCR protocol.
std::optional<std::string> read_clipboard() {
    auto d = x11::open_display();
    if (!d) return std::nullopt;
    Display* dpy = d.get();
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(dpy, w, PropertyChangeMask);
    const Atom property = x11::atom(dpy, "KELVO_TEST_CLIP"), incr = x11::atom(dpy, "INCR");
    XConvertSelection(dpy, x11::atom(dpy, "CLIPBOARD"), x11::atom(dpy, "UTF8_STRING"), property, w, CurrentTime);
    XFlush(dpy);
    const auto take = [&](Atom& type) {
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        std::string out;
        XGetWindowProperty(dpy, w, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &n, &after, &data);
        if (data) {
            out.assign(reinterpret_cast<char*>(data), format == 8 ? n : 0);
            XFree(data);
        }
        return out;
    };
    const auto end = std::chrono::steady_clock::now() + 5s;
    XEvent e;
    bool incremental = false;
    std::string text;
    while (std::chrono::steady_clock::now() < end) {
        if (!XPending(dpy)) {
            std::this_thread::sleep_for(2ms);
            continue;
        }
        XNextEvent(dpy, &e);
        Atom type = None;
        if (e.type == SelectionNotify) {
            if (e.xselection.property == None) return std::nullopt;
            std::string first = take(type);
            if (type != incr) return first;
            incremental = true;  // deleting the INCR property asked for the first piece
        } else if (incremental && e.type == PropertyNotify && e.xproperty.state == PropertyNewValue &&
                   e.xproperty.atom == property) {
            std::string piece = take(type);
            if (piece.empty()) return text;
            text += piece;
        }
    }
    return std::nullopt;
}

struct LinuxDesktopTest : ::testing::Test {
    PosixProcessRunner runner;
    SystemClock clock;
    LinuxDesktop linux_desktop{runner, "Kelvo Flow", own_executable(), std::getenv("HOME"),
                               std::string(std::getenv("HOME")) + "/.config/autostart/com.tessaro.kelvoflow.desktop"};
    Desktop desktop = linux_desktop.desktop();

    FrontApp test_window() {
        std::optional<FrontApp> front;
        eventually([&] {
            front = desktop.apps->front_app().app;
            return front && front->pid == window_pid();
        });
        EXPECT_TRUE(front && front->pid == window_pid()) << "the test window never came to the front";
        return front.value_or(FrontApp{});
    }
};

TEST_F(LinuxDesktopTest, PermissionsHoldOnThisDesktop) {
    EXPECT_TRUE(desktop.permissions->accessibility_trusted(false));
    EXPECT_TRUE(desktop.permissions->post_event_allowed());
    EXPECT_TRUE(desktop.permissions->listen_event_allowed());
    EXPECT_FALSE(desktop.apps->main_window_focused());
}

TEST_F(LinuxDesktopTest, FocusedTextFieldReadsTheEntryBeforeTheCaret) {
    const FrontApp front = test_window();
    insertion::FieldContext field;
    // The window registers with the accessibility bus a little after it shows.
    eventually([&] {
        field = insertion::read_field_context(*desktop.apps, *desktop.accessibility, front.bundle_id);
        return field.found;
    });
    EXPECT_TRUE(field.found) << field.ax;
    EXPECT_EQ(field.before_text, "hello world");
    EXPECT_EQ(field.next_char, "");
    EXPECT_TRUE(field.single_line);
    EXPECT_FALSE(field.secure);
    EXPECT_EQ(field.ax, "AXTextField");

    // Another application named as the target: the focus is not there.
    EXPECT_FALSE(insertion::read_field_context(*desktop.apps, *desktop.accessibility, "org.example.Other").found);
}

TEST_F(LinuxDesktopTest, ClipboardIsServedToOtherClientsInOnePieceOrMany) {
    const std::string small = "caf\xC3\xA9 \xF0\x9F\x91\x8B";
    ASSERT_TRUE(desktop.clipboard->copy(small).succeeded);
    EXPECT_EQ(read_clipboard(), small);

    std::string large(3 << 20, 'x');  // megabytes: more than one X request can carry
    for (std::size_t i = 0; i < large.size(); i += 997) large[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(desktop.clipboard->copy(large).succeeded);
    auto read = read_clipboard();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), large.size());
    EXPECT_TRUE(*read == large);
}

TEST_F(LinuxDesktopTest, PasteInsertsTheTextIntoTheFocusedEntry) {
    const FrontApp front = test_window();
    auto answer = insertion::paste_text(desktop, clock, " again", front.name, front.bundle_id);
    EXPECT_EQ(answer.error, "");
    EXPECT_TRUE(answer.sent);
    EXPECT_TRUE(eventually([] { return entry_text() == "hello world again"; })) << entry_text();
}

}  // namespace
}  // namespace kelvo::platform
