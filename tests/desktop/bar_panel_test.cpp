// The Voice Bar's GTK panel on a real X server with a window manager (bar_panel.sh): shown, it
// leaves the keyboard focus where it was (another application's text field), and its X input
// shape follows the hit rectangles the page sets while the pointer is over them.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "app/bridge/handlers.h"
#include "app/command_modules.h"
#include "app/config.h"
#include "app/handle.h"
#include "app/shared_state.h"
#include "platform/linux/gtk_shell.h"
#include "platform/linux/system_clock.h"
#include "tests/unit/test_support.h"
#include "voice_bar/bar.h"
#include "voice_bar/bar_tracker.h"

namespace kelvo {
namespace {

using nlohmann::ordered_json;

// Runs the GTK loop until `condition` holds or a generous deadline passes.
template <class F>
bool pump_until(F condition, std::chrono::seconds deadline = std::chrono::seconds(20)) {
    // The deadline runs on the steady clock, so a change of wall-clock time neither cuts the wait
    // short nor stretches it.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // A non-blocking iteration returns false when nothing was ready; yielding then gives the
        // CPU away while the X server and window manager catch up.
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::yield();
    }
    return true;
}

Window input_focus(Display* d) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    return focus;
}

// The input shape of `w` as rectangles (x, y, width, height).
std::vector<std::vector<int>> input_shape(Display* d, Window w) {
    int count = 0, ordering = 0;
    // An empty input region comes back as a count of 0, giving an empty vector, which is how
    // "takes no clicks" is tested below.
    XRectangle* rects = XShapeGetRectangles(d, w, ShapeInput, &count, &ordering);
    std::vector<std::vector<int>> out;
    for (int i = 0; i < count; ++i) out.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
    if (rects) XFree(rects);
    return out;
}

bool window_has_state(Display* d, Window w, const char* state) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    // Reads up to 64 atoms of `_NET_WM_STATE`; a window without the property leaves `data` null
    // and reports not found.
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success && data) {
        const Atom wanted = XInternAtom(d, state, False);
        for (unsigned long i = 0; i < count; ++i) found = found || reinterpret_cast<Atom*>(data)[i] == wanted;
        XFree(data);
    }
    return found;
}

// On every workspace: openbox says so with the desktop number 0xFFFFFFFF.
bool on_all_workspaces(Display* d, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool all = false;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_DESKTOP", False), 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success && data) {
        // Only the low 32 bits are compared because Xlib returns 32-bit properties in longs, which
        // are 64 bits wide on 64-bit systems.
        all = count == 1 && (reinterpret_cast<unsigned long*>(data)[0] & 0xFFFFFFFFul) == 0xFFFFFFFFul;
        XFree(data);
    }
    return all;
}

bool has_property(Display* d, Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A type of None means the property does not exist; the 4 units read only serve to see that it
    // does.
    const bool found = XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4, False, AnyPropertyType, &type,
                                          &format, &count, &after, &data) == Success && type != None;
    if (data) XFree(data);
    return found;
}

// What this process asked of the X server has reached it.
void flush_gdk() { XSync(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), False); }

// Builds a GTK shell with every window hidden, installs the app handle and all commands, makes the
// Voice Bar panel and finds its X window by title.
struct BarPanelDesktop : ::testing::Test {
    std::unique_ptr<platform::GtkShell> shell;
    platform::SystemClock clock;
    Display* x = nullptr;  // a connection of the test's own, as another client sees the windows
    Window bar = 0;

    void SetUp() override {
        x = XOpenDisplay(nullptr);
        ASSERT_TRUE(x) << "no X server";
        platform::GtkShellOptions options;
        options.windows.assign(config::windows.begin(), config::windows.end());
        for (auto& w : options.windows) w.visible_at_launch = false;  // the other application keeps the focus
        options.data_dir = test::temp_dir("bar-panel-desktop").string();
        // No page files are served and page messages are dropped; the test drives the bar through
        // bridge calls only.
        options.page_files = [](std::string_view) { return std::optional<platform::PageFile>(); };
        options.on_message = [](const std::string&, std::string_view, platform::PageReply) {};
        // Names the window used as the floating bar and the one treated as the main window.
        options.bar_window = "pill";
        options.focus_window = "main";
        std::string error;
        shell = platform::GtkShell::create(std::move(options), error);
        ASSERT_TRUE(shell) << error;
        app::Handle h;
        h.shell = shell.get();
        h.clock = &clock;
        h.bar_panel = shell->bar_panel();
        app::set_handle(h);
        // Handlers are cleared before installing, so no handler from an earlier test stays
        // registered.
        bridge::clear_handlers_for_tests();
        app::install_all_commands();
        voice_bar::reset_tracker_for_tests();
        // The bar keeps its position in this test's own data directory.
        voice_bar::use_position_file_for_tests(options.data_dir + "/voice-bar-position.json");
        voice_bar::make_panel();
        // The caller owns the toplevel list, hence the `g_list_free`; if several windows carry the
        // title, the last one wins.
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* l = toplevels; l; l = l->next) {
            const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
            if (title && std::string(title) == "Kelvo Flow Voice Bar")
                bar = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(l->data)));
        }
        g_list_free(toplevels);
        ASSERT_NE(bar, 0u);
    }
    void TearDown() override {
        // The handle is emptied and the handlers cleared before the shell is destroyed, so nothing
        // still points into it.
        app::set_handle({});
        bridge::clear_handlers_for_tests();
        voice_bar::use_position_file_for_tests("");
        shell.reset();
        if (x) XCloseDisplay(x);
    }
    void pointer_at(double px, double py) {
        // Moves the pointer in root coordinates; `XSync` waits until the server has moved it
        // before the tracker looks.
        XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, static_cast<int>(px), static_cast<int>(py));
        XSync(x, False);
    }
    std::vector<std::vector<int>> shape_after_tick() {
        // The tracker's tick reshapes the panel for the current pointer; the flush makes the new
        // shape visible to the test's own connection.
        voice_bar::tracker_tick();
        flush_gdk();
        return input_shape(x, bar);
    }
};

TEST_F(BarPanelDesktop, ShownItLeavesTheFocusAndTakesClicksOnlyOverItsParts) {
    const Window focused = input_focus(x);
    // `PointerRoot` is 1, so an id above it means a client window had the focus before the bar
    // appeared.
    ASSERT_GT(focused, PointerRoot) << "the other application's field has the focus";
    flush_gdk();
    EXPECT_TRUE(input_shape(x, bar).empty()) << "a fresh panel takes no clicks";

    ASSERT_TRUE(test::call("toggle_floating_pill", {{"pillMode", true}}).ok);
    // Once the window manager has framed and mapped it, it has also decided about the focus.
    XWindowAttributes attributes{};
    ASSERT_TRUE(pump_until([&] {
        XGetWindowAttributes(x, bar, &attributes);
        // `_NET_FRAME_EXTENTS` appears once the window manager has framed the window.
        return attributes.map_state == IsViewable && has_property(x, bar, "_NET_FRAME_EXTENTS");
    }));
    EXPECT_TRUE(window_has_state(x, bar, "_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(on_all_workspaces(x, bar));
    // The hit rectangles below lie inside these 308 by 270 pixels: the first ends at x 208 and y
    // 260.
    EXPECT_EQ(attributes.width, 308);
    EXPECT_EQ(attributes.height, 270);
    EXPECT_EQ(input_focus(x), focused) << "showing the bar took the focus";
    XWMHints* hints = XGetWMHints(x, bar);
    ASSERT_TRUE(hints);
    // `InputHint` set with input false is the hint that the window takes no focus.
    EXPECT_TRUE((hints->flags & InputHint) && !hints->input) << "the window tells the window manager it takes no focus";
    XFree(hints);
    EXPECT_FALSE(shell->bar_panel()->main_window_focused());

    // There are two parts: 108 by 40 at (100, 220), and 20 by 20 at (10.5, 230). The fractional x
    // widens the second part to 21 pixels, from 10 to 31, as the parts list below expects.
    ASSERT_TRUE(test::call("set_bar_hit_rects", {{"rects", {{100, 220, 108, 40}, {10.5, 230, 20, 20}}}}).ok);
    const auto placed = shared().placed_origin.read();
    ASSERT_TRUE(placed);
    // (10, 10) inside the panel lies in neither part, so the shape stays empty.
    pointer_at(placed->x + 10, placed->y + 10);
    EXPECT_TRUE(shape_after_tick().empty()) << "the pointer is over no part";
    // (150, 240) lies in the first part (x 100 to 208, y 220 to 260), so both parts take clicks.
    pointer_at(placed->x + 150, placed->y + 240);
    // The server returns the region in bands: each band lies in one part, and together they cover both.
    const std::vector<std::vector<int>> parts{{10, 230, 21, 20}, {100, 220, 108, 40}};
    int area = 0;
    for (const auto& band : shape_after_tick()) {
        area += band[2] * band[3];
        EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [&](const auto& p) {
            return band[0] >= p[0] && band[1] >= p[1] && band[0] + band[2] <= p[0] + p[2] && band[1] + band[3] <= p[1] + p[3];
        })) << band[0] << "," << band[1] << " " << band[2] << "x" << band[3];
    }
    // 21×20 + 108×40 = 420 + 4320 = 4740. The parts do not overlap, so an equal area with every
    // band inside a part means the bands cover both parts exactly.
    EXPECT_EQ(area, 21 * 20 + 108 * 40);
    // (150, 100) is inside the window but above both parts, so the shape empties again.
    pointer_at(placed->x + 150, placed->y + 100);
    EXPECT_TRUE(shape_after_tick().empty());
    // Reshaping must not have taken the focus either.
    EXPECT_EQ(input_focus(x), focused);

    ASSERT_TRUE(test::call("toggle_floating_pill", {{"pillMode", false}}).ok);
    // Hiding is not immediate, so the test waits until the window is no longer viewable.
    ASSERT_TRUE(pump_until([&] {
        XWindowAttributes a{};
        XGetWindowAttributes(x, bar, &a);
        return a.map_state != IsViewable;
    }));
}

}  // namespace
}  // namespace kelvo
