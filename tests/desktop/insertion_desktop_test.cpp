// The Linux desktop facilities against a real X server, accessibility bus and GTK windows
// (started by insertion_desktop.sh): the field context before the caret, the clipboard
// served to another client, and a paste through the clipboard and the XTest keystroke.
// GoogleTest comes before Xlib, whose macros (None, Bool...) would clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "insertion/app_context.h"
#include "insertion/field_context.h"
#include "insertion/paste.h"
#include "insertion/target_windows.h"
#include "platform/text/utf16.h"
#include "platform/linux/linux_desktop.h"
#include "platform/linux/posix_process_runner.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/x11_support.h"

namespace kelvo::platform {
namespace {

using namespace std::chrono_literals;

int env_pid(const char* name) {
    const char* pid = std::getenv(name);
    return pid ? std::atoi(pid) : 0;
}

// The text of one of the test fields, as its window last wrote it.
std::string field_text(const std::string& name) {
    std::ifstream file(std::string(std::getenv("KELVO_TEST_FIELDS_DIR")) + "/" + name + ".txt");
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

// Gives the focus to the test window titled "Kelvo desktop NAME", as a pager would ask for it.
bool focus(const std::string& name) {
    auto d = x11::open_display();
    if (!d) return false;
    Display* dpy = d.get();
    Window target = 0;
    for (Window w : x11::client_windows(dpy))
        if (x11::text_property(dpy, w, "_NET_WM_NAME") == "Kelvo desktop " + name) target = w;
    if (!target) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = x11::atom(dpy, "_NET_ACTIVE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(dpy);
    return eventually([&] { return x11::active_window(dpy) == target; });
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

// The accessibility bus's switch for toolkits that expose their tree only on demand.
std::optional<bool> accessibility_switched_on() {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), "org.a11y.Bus", "/org/a11y/bus",
        "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    if (!reply) {
        g_error_free(error);
        return std::nullopt;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool on = g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return on;
}

std::optional<std::string> accessibility_bus_address() {
    GVariant* reply = g_dbus_connection_call_sync(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), "org.a11y.Bus",
                                                  "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                                  G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!reply) return std::nullopt;
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    std::string out = address;
    g_variant_unref(reply);
    return out;
}

void switch_accessibility_off() {
    g_dbus_connection_call_sync(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), "org.a11y.Bus",
                                "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                                g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(FALSE)),
                                nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
}

struct LinuxDesktopTest : ::testing::Test {
    PosixProcessRunner runner;
    SystemClock clock;
    LinuxDesktop linux_desktop{runner, "Kelvo Flow", own_executable(), std::getenv("HOME"),
                               std::string(std::getenv("HOME")) + "/.config/autostart/com.tessaro.kelvoflow.desktop"};
    Desktop desktop = linux_desktop.desktop();

    void SetUp() override {
        if (std::getenv("KELVO_TEST_NO_ACCESSIBILITY_BUS") && !no_bus_test())
            GTEST_SKIP() << "needs the accessibility bus";
        insertion::forget_windows();
    }
    virtual bool no_bus_test() const { return false; }

    // Focuses the window and answers the application in front, once it is the expected process.
    FrontApp front_after_focus(const std::string& window, int pid) {
        EXPECT_TRUE(focus(window)) << window;
        std::optional<FrontApp> front;
        eventually([&] {
            front = desktop.apps->front_app().app;
            return front && front->pid == pid;
        });
        EXPECT_TRUE(front && front->pid == pid) << window << " never came to the front";
        return front.value_or(FrontApp{});
    }
    FrontApp test_app(const std::string& window) { return front_after_focus(window, env_pid("KELVO_TEST_WINDOW_PID")); }

    // The field of the front application, once it registered with the accessibility bus.
    insertion::FieldContext field_of(const FrontApp& front) {
        insertion::FieldContext field;
        eventually([&] {
            field = insertion::read_field_context(*desktop.apps, *desktop.accessibility, front.bundle_id);
            return field.found;
        });
        return field;
    }
};

TEST_F(LinuxDesktopTest, PermissionsHoldOnThisDesktop) {
    EXPECT_TRUE(desktop.permissions->accessibility_trusted(false));
    EXPECT_TRUE(desktop.permissions->post_event_allowed());
    EXPECT_TRUE(desktop.permissions->listen_event_allowed());
    EXPECT_FALSE(desktop.apps->main_window_focused());
}

TEST_F(LinuxDesktopTest, FocusedTextFieldReadsTheEntryBeforeTheCaret) {
    const FrontApp front = test_app("first");
    const auto field = field_of(front);
    EXPECT_TRUE(field.found) << field.ax;
    EXPECT_EQ(field.before_text, "hello world");
    EXPECT_EQ(field.next_char, "");
    EXPECT_TRUE(field.single_line);
    EXPECT_FALSE(field.secure);
    EXPECT_EQ(field.ax, "AXTextField");

    // Another application named as the target: the focus is not there.
    EXPECT_FALSE(insertion::read_field_context(*desktop.apps, *desktop.accessibility, "org.example.Other").found);
}

// Each request keeps its time limit: a document of a megabyte answers with the last 200 UTF-16
// code units before the caret, as a short field does.
TEST_F(LinuxDesktopTest, FocusedTextFieldOfAMegabyteDocumentGivesTheLast200CodeUnits) {
    const std::u16string document = text::utf8_to_utf16(field_text("document"));
    ASSERT_GT(document.size(), 1'000'000u);
    const FrontApp front = test_app("document");
    const auto field = field_of(front);
    EXPECT_TRUE(field.found) << field.ax;
    EXPECT_EQ(field.ax, "AXTextArea");
    EXPECT_FALSE(field.single_line);
    EXPECT_EQ(text::utf8_to_utf16(field.before_text), document.substr(document.size() - 200));
    EXPECT_EQ(field.next_char, "");
}

TEST_F(LinuxDesktopTest, FocusedPasswordEntryIsNeverRead) {
    const FrontApp front = test_app("password");
    const auto field = field_of(front);
    EXPECT_TRUE(field.found && field.secure && field.single_line) << field.ax;
    EXPECT_EQ(field.before_text, "");
    EXPECT_EQ(field.next_char, "");
}

// Applications built on web engines expose their fields only when the accessibility bus says
// someone is reading them.
TEST_F(LinuxDesktopTest, ReadingAFieldSwitchesOnTheAccessibilityBus) {
    switch_accessibility_off();
    ASSERT_EQ(accessibility_switched_on(), false);
    const FrontApp front = test_app("first");
    EXPECT_TRUE(field_of(front).found);
    EXPECT_EQ(accessibility_switched_on(), true);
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
    const FrontApp front = test_app("first");
    const std::string before = field_text("first");
    auto answer = insertion::paste_text(desktop, clock, " again", front.name, front.bundle_id);
    EXPECT_EQ(answer.error, "");
    EXPECT_TRUE(answer.sent);
    EXPECT_TRUE(eventually([&] { return field_text("first") == before + " again"; })) << field_text("first");
}

// The target application has two windows; another application took the focus before the paste.
TEST_F(LinuxDesktopTest, PasteBringsBackTheWindowTheUserWasIn) {
    const int other = env_pid("KELVO_TEST_OTHER_PID");
    const struct {
        const char* name;
        std::vector<const char*> focus_order;  // the windows of the test application, last one on top
        const char* remembered;                // the window in front when the target was taken, if any
        const char* pasted_into;
    } cases[] = {
        {"the window in front when the target was taken", {"first", "second"}, "second", "second"},
        {"that window even when another one was raised after", {"first", "second"}, "first", "first"},
        {"nothing remembered: the topmost window", {"first", "second"}, nullptr, "second"},
    };
    for (const auto& c : cases) {
        insertion::forget_windows();
        AppContext target;
        for (const char* window : c.focus_order) {
            const FrontApp front = test_app(window);
            if (c.remembered && std::string(window) == c.remembered) {
                auto context = insertion::active_app_context(*desktop.apps);
                ASSERT_TRUE(context.context) << context.error;
                target = *context.context;
            }
        }
        if (!c.remembered) target = insertion::context_of(desktop.apps->front_app().app.value_or(FrontApp{}));
        front_after_focus("other", other);

        const std::string first = field_text("first"), second = field_text("second");
        const auto answer = insertion::paste_text(desktop, clock, " pasted", target.app_name, target.bundle_id);
        EXPECT_TRUE(answer.sent) << c.name << answer.error;
        const std::string into = c.pasted_into;
        const std::string expected_first = into == "first" ? first + " pasted" : first;
        const std::string expected_second = into == "second" ? second + " pasted" : second;
        EXPECT_TRUE(eventually([&] { return field_text("first") == expected_first && field_text("second") == expected_second; }))
            << c.name << ": first \"" << field_text("first") << "\", second \"" << field_text("second") << "\"";
    }
}

// Run by insertion_desktop.sh in a process that cannot reach the accessibility bus.
struct WithoutAnAccessibilityBus : LinuxDesktopTest {
    bool no_bus_test() const override { return true; }
    void SetUp() override {
        if (!std::getenv("KELVO_TEST_NO_ACCESSIBILITY_BUS")) GTEST_SKIP() << "runs without the accessibility bus";
        LinuxDesktopTest::SetUp();
    }
};

TEST_F(WithoutAnAccessibilityBus, PasteStillWorksAndTheBusIsTriedAgainLater) {
    const FrontApp front = test_app("first");
    EXPECT_FALSE(insertion::read_field_context(*desktop.apps, *desktop.accessibility, front.bundle_id).found);

    // Paste needs the keystroke, not the accessibility bus.
    EXPECT_TRUE(desktop.permissions->accessibility_trusted(false));
    const std::string before = field_text("first");
    auto answer = insertion::paste_text(desktop, clock, " no bus", front.name, front.bundle_id);
    EXPECT_EQ(answer.error, "");
    EXPECT_TRUE(answer.sent);
    EXPECT_TRUE(eventually([&] { return field_text("first") == before + " no bus"; })) << field_text("first");

    // The bus comes back: the next read finds it.
    const auto address = accessibility_bus_address();
    ASSERT_TRUE(address.has_value()) << "the accessibility bus launcher did not answer";
    ::setenv("AT_SPI_BUS_ADDRESS", address->c_str(), 1);
    EXPECT_TRUE(field_of(front).found);
}

}  // namespace
}  // namespace kelvo::platform
