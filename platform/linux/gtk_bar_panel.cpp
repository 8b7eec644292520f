/*
 * Implements the bar panel on GTK and X11. Calls from any thread reach the window through on_main,
 * which runs the work at once on the thread that built the panel or posts it to the MainQueue.
 * make_panel must come first, because every window call is dropped before it. The signals it
 * connects keep main_focused_ and monitors_ current and forward moves to the PanelMoved callback;
 * the destructor disconnects them by `this`. Pointer reads bypass GTK and use a separate Xlib
 * connection under its own mutex.
 */
#include "platform/linux/gtk_bar_panel.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include <cmath>

namespace kelvo::platform {

// One X connection, one caller at a time; opened at the first reading.
struct GtkBarPanel::PointerConnection {
    // Callers of pointer() on several threads take turns on the one Display.
    std::mutex mutex;
    Display* display = nullptr;
    // The open is attempted once; after a failed XOpenDisplay every reading returns nothing, with
    // no retry.
    bool tried = false;
    ~PointerConnection() {
        if (display) XCloseDisplay(display);
    }
};

namespace {

gboolean bar_panel_configured(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* panel = static_cast<GtkBarPanel*>(data);
    panel->on_configure(event->x, event->y);
    // FALSE lets GTK's own configure handling run as well.
    return FALSE;
}

void bar_panel_main_active(GObject*, GParamSpec*, gpointer data) { static_cast<GtkBarPanel*>(data)->on_main_focus(); }

void bar_panel_monitors_changed(GdkScreen*, gpointer data) { static_cast<GtkBarPanel*>(data)->refresh_monitors(); }

// Whole pixels covering the rectangle; empty ones take nothing.
cairo_region_t* bar_panel_region(const std::vector<PanelRect>& rects) {
    // Example: {x 10.4, y 2.5, w 20, h 3} becomes left 10, top 2, width ceil(30.4)−10 = 21, height
    // ceil(5.5)−2 = 4. The negated tests also reject NaN sizes.
    cairo_region_t* region = cairo_region_create();
    for (const auto& r : rects) {
        if (!(r.width > 0) || !(r.height > 0)) continue;
        const double left = std::floor(r.x), top = std::floor(r.y);
        const cairo_rectangle_int_t pixels{static_cast<int>(left), static_cast<int>(top),
                                           static_cast<int>(std::ceil(r.x + r.width) - left),
                                           static_cast<int>(std::ceil(r.y + r.height) - top)};
        cairo_region_union_rectangle(region, &pixels);
    }
    return region;
}

}  // namespace

// main_thread_ is taken from the constructing thread, which is why the panel must be made on the
// main thread.
GtkBarPanel::GtkBarPanel(PageWindow* bar, PageWindow* main, std::shared_ptr<MainQueue> queue, ShellReport report)
    : bar_(bar), main_(main), queue_(std::move(queue)), report_(std::move(report)),
      pointer_(std::make_unique<PointerConnection>()) {}

GtkBarPanel::~GtkBarPanel() {
    // The handlers take `this` as their data, so all three must be disconnected before the object
    // is freed. The screen is reached only through the bar window.
    if (bar_ && bar_->window) g_signal_handlers_disconnect_by_data(bar_->window, this);
    if (main_ && main_->window) g_signal_handlers_disconnect_by_data(main_->window, this);
    if (bar_ && bar_->window) g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(bar_->window), this);
}

void GtkBarPanel::on_main(std::function<void(GtkWindow* bar)> work) {
    // Without a bar, or before make_panel, the work is dropped.
    if (!bar_ || !made_.load()) return;
    GtkWindow* window = GTK_WINDOW(bar_->window);
    // On the main thread the work runs now, so capturing by reference is enough.
    if (std::this_thread::get_id() == main_thread_) return run_guarded(report_, "bar panel", [&] { work(window); });
    // Off the main thread the work is moved into the queue; if the queue is closed, it is silently
    // dropped.
    queue_->post([window, work = std::move(work)] { work(window); });
}

bool GtkBarPanel::make_panel(PanelMoved on_moved) {
    // A repeat call does nothing and returns true, ignoring the new `on_moved`; only a missing bar
    // gives false.
    if (!bar_ || made_.load()) return bar_ != nullptr;
    // on_moved_ must be set before made_, because on_main returns early while made_ is false and
    // the configure handler reads on_moved_.
    on_moved_ = std::move(on_moved);
    made_ = true;
    on_main([this](GtkWindow* window) {
        GtkWidget* widget = GTK_WIDGET(window);
        gtk_window_set_accept_focus(window, FALSE);
        gtk_window_set_focus_on_map(window, FALSE);
        gtk_window_set_decorated(window, FALSE);
        gtk_window_set_resizable(window, FALSE);
        gtk_window_set_keep_above(window, TRUE);
        gtk_window_stick(window);
        gtk_window_set_skip_taskbar_hint(window, TRUE);
        gtk_window_set_skip_pager_hint(window, TRUE);
        // Hidden at launch, so the hint still reaches the window manager at the first map.
        gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
        // An empty input shape means the window takes no clicks until set_click_rects gives it
        // areas.
        cairo_region_t* none = cairo_region_create();
        gtk_widget_input_shape_combine_region(widget, none);
        cairo_region_destroy(none);
        g_signal_connect(widget, "configure-event", G_CALLBACK(bar_panel_configured), this);
        g_signal_connect(gtk_widget_get_screen(widget), "monitors-changed", G_CALLBACK(bar_panel_monitors_changed),
                         this);
        if (main_ && main_->window) {
            g_signal_connect(main_->window, "notify::is-active", G_CALLBACK(bar_panel_main_active), this);
            // notify::is-active fires only on changes, so the current state is read once here.
            on_main_focus();
        }
        refresh_monitors();
    });
    return true;
}

void GtkBarPanel::show() {
    // shown_ changes on the calling thread before the window is actually mapped, so shown()
    // reports the request.
    shown_ = true;
    on_main([](GtkWindow* window) {
        gtk_window_set_keep_above(window, TRUE);
        gtk_widget_show(GTK_WIDGET(window));  // never presented: presenting asks for the focus
    });
}

void GtkBarPanel::hide() {
    shown_ = false;
    on_main([](GtkWindow* window) { gtk_widget_hide(GTK_WIDGET(window)); });
}

bool GtkBarPanel::shown() { return shown_.load(); }

void GtkBarPanel::move_to(double x, double y) {
    // Rejects NaN, infinities and values beyond ±1e6, so lround and the int cast stay in range.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6 || std::fabs(y) > 1e6) return;
    // lround rounds halves away from zero: 10.5 gives 11 and −0.5 gives −1.
    const int left = static_cast<int>(std::lround(x)), top = static_cast<int>(std::lround(y));
    on_main([left, top](GtkWindow* window) { gtk_window_move(window, left, top); });
}

void GtkBarPanel::set_click_rects(std::vector<PanelRect> rects) {
    on_main([rects = std::move(rects)](GtkWindow* window) {
        cairo_region_t* region = bar_panel_region(rects);
        gtk_widget_input_shape_combine_region(GTK_WIDGET(window), region);
        cairo_region_destroy(region);
    });
}

bool GtkBarPanel::main_window_focused() { return main_focused_.load(); }

std::vector<Monitor> GtkBarPanel::monitors() {
    std::lock_guard lock(monitors_mutex_);
    // Returns a copy made under the lock, so the caller never shares the vector with the main
    // thread.
    return monitors_;
}

std::optional<PointerReading> GtkBarPanel::pointer() {
    std::lock_guard lock(pointer_->mutex);
    if (!pointer_->display && !pointer_->tried) {
        pointer_->tried = true;
        // XOpenDisplay(nullptr) connects to the display named by $DISPLAY.
        pointer_->display = XOpenDisplay(nullptr);
    }
    Display* d = pointer_->display;
    if (!d) return std::nullopt;
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &root_x, &root_y, &win_x, &win_y, &mask))
        return std::nullopt;  // on another screen
    // Coordinates are root-window pixels; `pressed` is true while button 1 is held.
    return PointerReading{static_cast<double>(root_x), static_cast<double>(root_y), (mask & Button1Mask) != 0};
}

// The list is built without the lock and swapped in under it, so readers never wait on GDK calls.
// Logical geometry is multiplied by the scale: 1920×1080 at scale 2 is stored as 3840×2160. A
// scale of 0 counts as 1.
void GtkBarPanel::refresh_monitors() {
    std::vector<Monitor> found;
    GdkDisplay* display = bar_ && bar_->window ? gtk_widget_get_display(bar_->window) : gdk_display_get_default();
    const int n = display ? gdk_display_get_n_monitors(display) : 0;
    for (int i = 0; i < n; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (!monitor) continue;
        GdkRectangle g{};
        gdk_monitor_get_geometry(monitor, &g);
        const int scale = gdk_monitor_get_scale_factor(monitor);
        const double s = scale > 0 ? scale : 1;
        found.push_back({g.x * s, g.y * s, g.width * s, g.height * s, s, gdk_monitor_is_primary(monitor) != FALSE});
    }
    std::lock_guard lock(monitors_mutex_);
    monitors_ = std::move(found);
}

void GtkBarPanel::on_configure(int x, int y) {
    if (!on_moved_ || !bar_) return;
    // Configure coordinates are logical, so x = 100 at scale 2 is reported as 200.
    const int scale = gtk_widget_get_scale_factor(bar_->window);
    // An exception from the callback is reported instead of unwinding into GTK.
    run_guarded(report_, "bar panel move", [&] { on_moved_(x * double(scale), y * double(scale), scale); });
}

void GtkBarPanel::on_main_focus() {
    // A missing main window counts as not focused.
    main_focused_ = main_ && main_->window && gtk_window_is_active(GTK_WINDOW(main_->window));
}

}  // namespace kelvo::platform
