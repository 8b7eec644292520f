// The Linux shell's methods. Every hand-off onto the GTK main thread goes through
// one MainQueue, so work posted by one thread runs in the order it was posted.
#include "platform/linux/gtk_shell.h"

#include <gtk/gtk.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "platform/linux/gtk_bar_panel.h"
#include "platform/linux/gtk_main_queue.h"
#include "platform/linux/gtk_page_text.h"
#include "platform/linux/gtk_windows.h"
#include "platform/text/log_text.h"

namespace kelvo::platform {
namespace {

// How much of a label or colour from a caller a diagnostic line quotes.
constexpr std::size_t quoted_text_bytes = 64;

// Wraps the shortened text::for_log form in single quotes for report lines.
std::string quoted(const std::string& text) { return "'" + text::for_log(text, quoted_text_bytes) + "'"; }

}  // namespace

// State behind GtkShell: report, queue, windows and bar panel are set up on the main thread by
// create; theme is atomic so any thread may read it, and the theme handler and the exit state each
// have their own mutex.
struct GtkShell::Impl {
    ShellReport report;
    // Captured when create builds Impl, so the thread that ran create is the one on_main compares
    // against.
    std::thread::id main_thread = std::this_thread::get_id();
    // Shared with the windows and the bar panel, so all of them post onto one queue.
    std::shared_ptr<MainQueue> queue;
    std::unique_ptr<PageWindows> windows;
    std::unique_ptr<GtkBarPanel> bar_panel;  // goes before the windows it works on
    GtkSettings* settings = nullptr;
    // Starts light; watch_theme stores the real value before any window is made.
    std::atomic<Theme> theme{Theme::light};

    std::mutex handler_mutex;
    std::function<void(const std::string&, Theme)> theme_handler;

    std::mutex exit_mutex;
    // Set once by request_exit; later requests keep the first code.
    bool exit_requested = false;
    int exit_code = 0;

    explicit Impl(ShellReport r) : report(std::move(r)), queue(std::make_shared<MainQueue>(report)) {}
    ~Impl();

    bool on_main() const { return std::this_thread::get_id() == main_thread; }

    // On the main thread the task runs at once and may overtake tasks still queued; on other
    // threads it is queued.
    void run_or_post(std::function<void()> task) {
        if (on_main()) run_guarded(report, "window operation", task);
        else queue->post(std::move(task));
    }

    // Runs `fn` on the main thread and waits for its result; `fallback` once the loop is gone.
    template <class T, class F>
    T call_on_main(F fn, T fallback) {
        try {
            // On the main thread fn runs directly: posting and then waiting would block the very
            // loop that has to run it.
            if (on_main()) return fn();
            auto promise = std::make_shared<std::promise<T>>();
            auto future = promise->get_future();
            // fn is copied into the task; a failed post means the queue is closed and nothing
            // would ever run it.
            if (!queue->post([promise, fn] { promise->set_value(fn()); })) return fallback;
            return future.get();  // a dropped task breaks the promise: fallback
        } catch (...) {
            return fallback;
        }
    }

    // Dark when the application prefers a dark theme or the theme name ends in -dark or :dark.
    Theme read_theme() const {
        gboolean prefer_dark = FALSE;
        gchar* name = nullptr;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
                     nullptr);
        const bool dark = prefer_dark || (name && gtk_page_text::theme_name_is_dark(name));
        // g_object_get hands back a copy of the name string, freed here.
        g_free(name);
        return dark ? Theme::dark : Theme::light;
    }

    void refresh_theme() {
        const Theme now = read_theme();
        // exchange stores the new value and returns the old one; an unchanged theme calls no
        // handler.
        if (theme.exchange(now) == now) return;
        std::function<void(const std::string&, Theme)> handler;
        {
            std::lock_guard lock(handler_mutex);
            // Copied under the lock and called outside it, so a handler may itself call
            // set_theme_handler without deadlocking.
            handler = theme_handler;
        }
        if (!handler || !windows) return;
        // Every window hears the same theme; run_guarded catches a throwing handler per window, so
        // the remaining windows still hear it.
        for (PageWindow* w : windows->all()) run_guarded(report, "theme handler", [&] { handler(w->label, now); });
    }

    void watch_theme() {
        settings = gtk_settings_get_default();
        // Read before connecting, so window_theme is right even if no notify ever fires.
        theme = read_theme();
        g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_theme_setting_changed),
                         this);
        g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme_setting_changed), this);
    }

    static void on_theme_setting_changed(GObject*, GParamSpec*, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        run_guarded(impl->report, "theme change", [impl] { impl->refresh_theme(); });
    }
};

GtkShell::Impl::~Impl() {
    // The queue is closed first so nothing posted later runs during teardown; then the signals go,
    // then the panel before the windows it was given.
    queue->close();
    if (settings) g_signal_handlers_disconnect_by_data(settings, this);
    bar_panel.reset();
    windows.reset();
}

GtkShell::GtkShell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GtkShell::~GtkShell() = default;

std::unique_ptr<GtkShell> GtkShell::create(GtkShellOptions options, std::string& error) {
    try {
        // Other parts of the product talk X11 (key injection, focus), so the windows must too.
        gdk_set_allowed_backends("x11");
        if (!gtk_init_check(nullptr, nullptr)) {
            const char* display = g_getenv("DISPLAY");
            error = std::string("cannot open an X11 display") +
                    (display && *display ? " (DISPLAY=" + text::for_log(display, quoted_text_bytes) + ")"
                                         : " (DISPLAY is not set)");
            return nullptr;
        }
        // GLib's names are process-wide, so only the first create sets them, and a program name
        // set earlier is kept.
        static std::once_flag named;
        std::call_once(named, [&] {
            if (!g_get_prgname()) g_set_prgname("kelvo-flow");
            if (!options.application_name.empty()) g_set_application_name(options.application_name.c_str());
        });

        // Every line from the shell and its windows gets a "[shell] " prefix; with no log,
        // reporting does nothing.
        ShellReport report = [log = std::move(options.log)](const std::string& line) {
            if (log) log("[shell] " + line);
        };
        auto impl = std::make_unique<Impl>(report);
        // The theme watch starts before the windows, so theme already holds the real value when
        // the pages first load.
        impl->watch_theme();
        PageSettings page{std::move(options.data_dir), std::move(options.page_files), std::move(options.page_entry),
                          std::move(options.dev_server), std::move(options.on_message), report, impl->queue};
        impl->windows = std::make_unique<PageWindows>(std::move(page));
        // On failure impl is destroyed on return, closing the queue.
        if (!impl->windows->create(options.windows, error)) return nullptr;
        // An unknown label yields a null window, which GtkBarPanel receives as is.
        PageWindow* bar = options.bar_window.empty() ? nullptr : impl->windows->find(options.bar_window);
        PageWindow* focus = options.focus_window.empty() ? nullptr : impl->windows->find(options.focus_window);
        impl->bar_panel = std::make_unique<GtkBarPanel>(bar, focus, impl->queue, report);
        return std::unique_ptr<GtkShell>(new GtkShell(std::move(impl)));
    } catch (const std::exception& e) {
        error = std::string("cannot start the desktop shell: ") + e.what();
        return nullptr;
    }
}

std::optional<WindowState> GtkShell::window(const std::string& label) {
    Impl* impl = impl_.get();
    // Waits for the main thread; nullopt both for an unknown label and once the loop is gone.
    return impl->call_on_main<std::optional<WindowState>>([impl, label] { return impl->windows->state(label); },
                                                          std::nullopt);
}

void GtkShell::show_window(const std::string& label) {
    Impl* impl = impl_.get();
    impl->run_or_post([impl, label] {
        PageWindow* w = impl->windows->find(label);
        // Returning the report call ends the task early.
        if (!w) return impl->report("show: unknown window " + quoted(label));
        // Only a window that takes the focus is raised and activated; the others must not steal it.
        if (w->config.focus_at_creation) gtk_window_present(GTK_WINDOW(w->window));
        else gtk_widget_show(w->window);
    });
}

void GtkShell::hide_window(const std::string& label) {
    Impl* impl = impl_.get();
    impl->run_or_post([impl, label] {
        PageWindow* w = impl->windows->find(label);
        if (!w) return impl->report("hide: unknown window " + quoted(label));
        gtk_widget_hide(w->window);
    });
}

// The label is unused: one theme, taken from the GTK settings, applies to every window.
Theme GtkShell::window_theme(const std::string&) {
    // Kept current by the settings watch on the main thread, so any thread may read it.
    return impl_->theme.load();
}

void GtkShell::set_background(const std::string& label, const std::string& hex_colour) {
    // Checked on the caller's thread, so a malformed colour is reported without a trip to the main
    // thread; an empty colour passes and makes the window transparent.
    if (!hex_colour.empty() && !gtk_page_text::is_hex_colour(hex_colour)) {
        impl_->report("background " + quoted(hex_colour) + " ignored: expected #RRGGBB");
        return;
    }
    Impl* impl = impl_.get();
    impl->run_or_post([impl, label, hex_colour] {
        PageWindow* w = impl->windows->find(label);
        if (!w) return impl->report("background: unknown window " + quoted(label));
        impl->windows->set_background(*w, hex_colour);
    });
}

std::optional<std::string> GtkShell::begin_window_drag(const std::string& label) {
    Impl* impl = impl_.get();
    // Queued, never waited for: the page's answer must not depend on the main thread's turn.
    const bool queued = impl->queue->post([impl, label] {
        PageWindow* w = impl->windows->find(label);
        if (!w) return impl->report("drag: unknown window " + quoted(label));
        if (!gtk_widget_get_visible(w->window)) return impl->report("drag: window " + quoted(label) + " is hidden");
        GdkDisplay* display = gtk_widget_get_display(w->window);
        GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer) return impl->report("drag: no pointer to move window " + quoted(label) + " with");
        gint x = 0;
        gint y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(GTK_WINDOW(w->window), 1, x, y, gtk_get_current_event_time());
    });
    // Only a closed queue is answered to the caller; problems found later on the main thread go to
    // the report.
    if (!queued) return "not_available: the windows have closed";
    return std::nullopt;
}

void GtkShell::set_theme_handler(std::function<void(const std::string& label, Theme theme)> handler) {
    std::lock_guard lock(impl_->handler_mutex);
    // A replaced handler takes effect at the next theme change; a change already in progress may
    // still use the copy it took.
    impl_->theme_handler = std::move(handler);
}

void GtkShell::deliver_event(const std::string& target, const std::string& name, const std::string& payload_json) {
    auto script = gtk_page_text::event_script(name, payload_json);
    if (!script) {
        // event_script parses the payload again, so text that is not JSON never reaches a window.
        impl_->report("event " + quoted(name) + " dropped: payload is not JSON");
        return;
    }
    // Always queued, even on the main thread, so it cannot overtake earlier deliveries.
    Impl* impl = impl_.get();
    impl->queue->post([impl, target, script = std::move(*script)] { impl->windows->deliver(target, script); });
}

BarPanel* GtkShell::bar_panel() { return impl_->bar_panel.get(); }

// Always queued, even from the main thread, so tasks keep the order they were posted in.
void GtkShell::run_on_main(std::function<void()> task) { impl_->queue->post(std::move(task)); }

int GtkShell::run_event_loop(std::function<void()> setup) {
    // A throwing setup is reported and gives exit code 1 without entering the loop.
    if (setup) {
        bool ok = false;
        run_guarded(impl_->report, "setup", [&] {
            setup();
            ok = true;
        });
        if (!ok) return 1;
    }
    bool skip_loop = false;
    {
        std::lock_guard lock(impl_->exit_mutex);
        // An exit requested during setup skips the loop: its quit task would find gtk_main_level
        // at zero and could not stop it.
        skip_loop = impl_->exit_requested;
    }
    if (!skip_loop) gtk_main();
    // Once the loop returns, closing the queue makes later posts fail, so callers waiting in
    // call_on_main get their fallback.
    impl_->queue->close();
    std::lock_guard lock(impl_->exit_mutex);
    // The code from the first request_exit, or 0 when the loop ended some other way.
    return impl_->exit_code;
}

bool GtkShell::request_exit(int code) {
    {
        std::lock_guard lock(impl_->exit_mutex);
        // A second request keeps the first code and still reports success.
        if (impl_->exit_requested) return true;
        impl_->exit_requested = true;
        impl_->exit_code = code;
    }
    impl_->queue->post([] {
        // Posted, so the quit comes after work already queued, and only if the loop is running.
        if (gtk_main_level() > 0) gtk_main_quit();
    });
    return true;
}

}  // namespace kelvo::platform
