// The Linux shell. Every hand-off onto the GTK main thread goes through one
// FIFO (MainQueue), so work posted by one thread runs in the order it was posted.
#include "platform/linux/gtk_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "app/bridge/dispatcher.h"
#include "app/config.h"
#include "app/log.h"
#include "app/page_assets.h"

namespace kelvo::platform {

using nlohmann::json;

// ---------------------------------------------------------------------------
// Page text

namespace gtk_page_text {
namespace {

std::string dump(const json& value) {
    // Replace bad UTF-8 rather than throw: the text goes straight into the page.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// JSON allows raw U+2028/U+2029 inside strings; older JavaScript ends a line there.
std::string escape_line_separators(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 3, "\xE2\x80\xA8") == 0) {
            out += "\\u2028";
            i += 3;
        } else if (text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            out += "\\u2029";
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_usable_id(const json& id) {
    if (id.is_number_integer() || id.is_number_unsigned()) return true;
    return id.is_number_float() && std::isfinite(id.get<double>());
}

}  // namespace

PageCall parse_page_call(std::string_view text) {
    PageCall call;
    const json message = json::parse(text.begin(), text.end(), nullptr, false);
    if (message.is_discarded()) {
        call.error = "bad_request: message is not JSON";
        return call;
    }
    if (!message.is_object()) {
        call.error = "bad_request: message is not an object";
        return call;
    }
    const auto id = message.find("id");
    if (id != message.end() && is_usable_id(*id)) call.id = *id;
    else call.error = "bad_request: id must be a number";

    const auto cmd = message.find("cmd");
    const auto args = message.find("args");
    if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
        if (call.error.empty()) call.error = "bad_request: cmd must be a non-empty string";
    } else {
        call.cmd = cmd->get<std::string>();
    }
    if (args != message.end() && !args->is_null()) {
        if (args->is_object()) call.args = *args;
        else if (call.error.empty()) call.error = "bad_request: args must be an object";
    }
    return call;
}

std::string answer_script(const json& id, std::string_view reply_json) {
    std::string script = "window.__kelvo_bridge && window.__kelvo_bridge.answer(";
    script += dump(id);
    script += ", ";
    script += reply_json;
    script += ");";
    return escape_line_separators(script);
}

std::optional<std::string> event_script(std::string_view name, std::string_view payload_json) {
    json payload = nullptr;  // an empty payload means "no payload"
    if (!payload_json.empty()) {
        payload = json::parse(payload_json.begin(), payload_json.end(), nullptr, false);
        if (payload.is_discarded()) return std::nullopt;
    }
    std::string script = "window.__kelvo_bridge && window.__kelvo_bridge.event(";
    script += dump(json(std::string(name)));
    script += ", ";
    script += dump(payload);
    script += ");";
    return escape_line_separators(script);
}

std::optional<std::string> asset_path(std::string_view uri) {
    constexpr std::string_view origin = "kelvo://app";
    if (uri.substr(0, origin.size()) != origin) return std::nullopt;
    std::string_view rest = uri.substr(origin.size());
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#')
        return std::nullopt;  // another host, e.g. kelvo://apple/
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (!rest.empty()) rest.remove_prefix(1);

    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '%') {
            if (i + 2 >= rest.size()) return std::nullopt;
            const int high = hex_value(rest[i + 1]), low = hex_value(rest[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (c == '\0') return std::nullopt;
        path += c;
    }
    return path;
}

bool is_hex_colour(std::string_view text) {
    if (text.size() != 7 || text.front() != '#') return false;
    for (char c : text.substr(1))
        if (hex_value(c) < 0) return false;
    return true;
}

bool theme_name_is_dark(std::string_view theme_name) {
    if (theme_name.size() < 5) return false;
    std::string tail(theme_name.substr(theme_name.size() - 5));
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == "-dark" || tail == ":dark";
}

}  // namespace gtk_page_text

// ---------------------------------------------------------------------------
// Main-thread FIFO

namespace {

void report(const std::string& text) { log::line("[shell] " + text); }

// Runs `fn`, reporting instead of letting an exception unwind into GTK's C frames.
template <class F>
void guarded(const char* where, F&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        report(std::string(where) + ": " + e.what());
    } catch (...) {
        report(std::string(where) + ": unknown exception");
    }
}

class MainQueue : public std::enable_shared_from_this<MainQueue> {
public:
    // False once closed: the task is dropped.
    bool post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return false;
            tasks_.push_back(std::move(task));
            if (drain_scheduled_) return true;
            drain_scheduled_ = true;
        }
        // The idle source keeps the queue alive until it has run.
        auto* keep = new std::shared_ptr<MainQueue>(shared_from_this());
        g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain_once, keep,
                        [](gpointer data) { delete static_cast<std::shared_ptr<MainQueue>*>(data); });
        return true;
    }

    // Drops queued tasks; blocked callers see a broken promise and return.
    void close() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            dropped.swap(tasks_);
        }
    }

private:
    static gboolean drain_once(gpointer data) {
        (*static_cast<std::shared_ptr<MainQueue>*>(data))->drain();
        return G_SOURCE_REMOVE;
    }

    void drain() {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(tasks_);
            drain_scheduled_ = false;  // tasks posted from here on get a new drain, after this batch
        }
        for (auto& task : batch) {
            {
                std::lock_guard lock(mutex_);
                if (closed_) return;
            }
            guarded("main-thread task", task);
        }
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool drain_scheduled_ = false;
    bool closed_ = false;
};

constexpr std::size_t event_backlog_limit = 1000;

// ---------------------------------------------------------------------------
// Windows

struct WindowSlot {
    GtkShell::Impl* shell = nullptr;
    const config::WindowConfig* config = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    GtkCssProvider* css = nullptr;
    std::string background;
    bool loaded = false;
    int crash_reloads = 0;
    std::deque<std::string> backlog;  // event scripts held until the page has loaded

    void evaluate(const std::string& script) {
        webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }

    void deliver(const std::string& script) {
        if (loaded) {
            evaluate(script);
            return;
        }
        if (backlog.size() >= event_backlog_limit) backlog.pop_front();
        backlog.push_back(script);
    }
};

}  // namespace

struct GtkShell::Impl {
    std::thread::id main_thread = std::this_thread::get_id();
    std::shared_ptr<MainQueue> queue = std::make_shared<MainQueue>();
    WebKitWebContext* context = nullptr;
    GtkSettings* settings = nullptr;
    std::vector<std::unique_ptr<WindowSlot>> slots;
    std::atomic<Theme> theme{Theme::light};

    std::mutex handler_mutex;
    std::function<void(const std::string&, Theme)> theme_handler;

    std::mutex exit_mutex;
    bool exit_requested = false;
    int exit_code = 0;

    ~Impl();

    bool on_main() const { return std::this_thread::get_id() == main_thread; }

    WindowSlot* find(const std::string& label) {
        for (auto& slot : slots)
            if (slot->label == label) return slot.get();
        return nullptr;
    }

    void run_or_post(std::function<void()> task) {
        if (on_main()) guarded("window operation", task);
        else queue->post(std::move(task));
    }

    // Runs `fn` on the main thread and waits for its result; `fallback` once the loop is gone.
    template <class T, class F>
    T call_on_main(F fn, T fallback) {
        try {
            if (on_main()) return fn();
            auto promise = std::make_shared<std::promise<T>>();
            auto future = promise->get_future();
            if (!queue->post([promise, fn] { promise->set_value(fn()); })) return fallback;
            return future.get();  // a dropped task breaks the promise: fallback
        } catch (...) {
            return fallback;
        }
    }

    Theme read_theme() const {
        gboolean prefer_dark = FALSE;
        gchar* name = nullptr;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
                     nullptr);
        const bool dark = prefer_dark || (name && gtk_page_text::theme_name_is_dark(name));
        g_free(name);
        return dark ? Theme::dark : Theme::light;
    }

    void refresh_theme() {
        const Theme now = read_theme();
        if (theme.exchange(now) == now) return;
        std::function<void(const std::string&, Theme)> handler;
        {
            std::lock_guard lock(handler_mutex);
            handler = theme_handler;
        }
        if (!handler) return;
        for (auto& slot : slots) guarded("theme handler", [&] { handler(slot->label, now); });
    }

    void apply_background(WindowSlot& slot, const std::string& hex) {
        GdkRGBA colour{0, 0, 0, 0};
        std::string css = "#kelvo-" + slot.label + " { background-color: ";
        if (hex.empty() || !gdk_rgba_parse(&colour, hex.c_str())) {
            colour = GdkRGBA{0, 0, 0, 0};
            css += "transparent; }";
        } else {
            css += hex + "; }";
        }
        gtk_css_provider_load_from_data(slot.css, css.data(), static_cast<gssize>(css.size()), nullptr);
        webkit_web_view_set_background_color(slot.view, &colour);
        slot.background = hex;
    }

    void deliver(const std::string& target, const std::string& script) {
        if (target.empty()) {
            for (auto& slot : slots) slot->deliver(script);
        } else if (WindowSlot* slot = find(target)) {
            slot->deliver(script);
        } else {
            report("event for unknown window '" + target + "' dropped");
        }
    }

    void handle_page_message(WindowSlot& slot, std::string_view text);
    bool create_windows(const std::string& data_dir, std::string& error);
};

namespace {

std::string page_origin() {
    if (config::page_from_dev_server) return "http://localhost:" + std::to_string(config::dev_server_port);
    return "kelvo://app";
}

std::string page_uri(std::string_view label) {
    if (config::page_from_dev_server) return page_origin() + "/?window=" + std::string(label);
    return page_origin() + "/" + std::string(config::page_entry) + "?window=" + std::string(label);
}

// A view holding the page must not wander off: any page it shows can post to the core.
bool page_may_show(std::string_view uri) {
    const std::string origin = page_origin();
    if (uri == origin || uri.substr(0, origin.size() + 1) == origin + "/") return true;
    return uri == "about:blank" || uri == "about:srcdoc";
}

void respond(WebKitURISchemeRequest* request, int status, std::string_view mime, std::string_view body) {
    // The bytes are static (embedded page or literals), so the stream need not copy them.
    GInputStream* stream = g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    const std::string content_type(mime);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
    bool answered = false;
    guarded("page file", [&] {
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        const auto path = gtk_page_text::asset_path(uri ? uri : "");
        const page::Asset* asset = path ? page::find_asset(*path) : nullptr;
        if (asset) respond(request, 200, asset->mime, asset->bytes);
        else respond(request, 404, "text/plain", "not found");
        answered = true;
    });
    if (!answered) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "page file failed");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* slot = static_cast<WindowSlot*>(data);
    guarded("page message", [&] {
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        char* text = nullptr;
        if (jsc_value_is_string(value)) text = jsc_value_to_string(value);
        else if (jsc_value_is_object(value)) text = jsc_value_to_json(value, 0);
        if (!text) {
            report("message from window '" + slot->label + "' dropped: not a JSON string");
            return;
        }
        const std::string message(text);
        g_free(text);
        slot->shell->handle_page_message(*slot, message);
    });
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* slot = static_cast<WindowSlot*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
        slot->loaded = false;
    } else if (event == WEBKIT_LOAD_FINISHED) {
        slot->loaded = true;
        std::deque<std::string> held;
        held.swap(slot->backlog);
        for (const auto& script : held) slot->evaluate(script);
    }
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* slot = static_cast<WindowSlot*>(data);
    slot->loaded = false;
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    // A few reloads bring the page back after a crash without looping forever on a bad one.
    constexpr int crash_reload_limit = 3;
    if (slot->crash_reloads >= crash_reload_limit) {
        report("page in window '" + slot->label + "' keeps crashing; not reloading");
        return;
    }
    ++slot->crash_reloads;
    report("page in window '" + slot->label + "' crashed; reloading");
    webkit_web_view_reload(view);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && page_may_show(uri)) return FALSE;
    report(std::string("blocked navigation to ") + (uri ? uri : "(none)"));
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean hide_instead_of_closing(GtkWidget* window, GdkEvent*, gpointer) {
    gtk_widget_hide(window);
    return TRUE;
}

gboolean clear_to_transparent(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
}

void on_theme_setting_changed(GObject*, GParamSpec*, gpointer data) {
    guarded("theme change", [&] { static_cast<GtkShell::Impl*>(data)->refresh_theme(); });
}

bool make_directory(const std::string& path, std::string& error) {
    if (g_mkdir_with_parents(path.c_str(), 0700) == 0) return true;
    error = "cannot create " + path + ": " + g_strerror(errno);
    return false;
}

}  // namespace

void GtkShell::Impl::handle_page_message(WindowSlot& slot, std::string_view text) {
    gtk_page_text::PageCall call = gtk_page_text::parse_page_call(text);
    if (!call.error.empty()) {
        if (!call.id) {
            report("message from window '" + slot.label + "' dropped: " + call.error);
            return;
        }
        slot.evaluate(gtk_page_text::answer_script(*call.id, bridge::answer_json(bridge::fail(call.error))));
        return;
    }

    // The reply may come from a worker, and must reach the page once.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    bridge::Reply reply = [queue = queue, target = &slot, id = *call.id, answered](const bridge::Answer& answer) {
        if (answered->exchange(true)) return;
        guarded("reply", [&] {
            std::string script = gtk_page_text::answer_script(id, bridge::answer_json(answer));
            queue->post([target, script = std::move(script)] { target->evaluate(script); });
        });
    };
    try {
        bridge::invoke(bridge::CallContext{slot.label}, call.cmd, call.args, reply);
    } catch (const std::exception& e) {
        reply(bridge::fail(std::string("internal: ") + e.what()));
    } catch (...) {
        reply(bridge::fail("internal: unknown exception"));
    }
}

bool GtkShell::Impl::create_windows(const std::string& data_dir, std::string& error) {
    if (data_dir.empty()) {
        error = "no data directory for the page's stored data";
        return false;
    }
    const std::string data_path = data_dir + "/webkit/data";
    const std::string cache_path = data_dir + "/webkit/cache";
    if (!make_directory(data_path, error) || !make_directory(cache_path, error)) return false;

    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_path.c_str(), "base-cache-directory", cache_path.c_str(), nullptr);
    context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "kelvo");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "kelvo");
    webkit_web_context_register_uri_scheme(context, "kelvo", serve_page_file, nullptr, nullptr);

    settings = gtk_settings_get_default();
    theme = read_theme();
    g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_theme_setting_changed), this);
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme_setting_changed), this);

    for (const config::WindowConfig& cfg : config::windows) {
        auto slot = std::make_unique<WindowSlot>();
        slot->shell = this;
        slot->config = &cfg;
        slot->label = std::string(cfg.label);

        slot->content = webkit_user_content_manager_new();
        g_signal_connect(slot->content, "script-message-received::kelvo", G_CALLBACK(on_script_message), slot.get());
        webkit_user_content_manager_register_script_message_handler(slot->content, "kelvo");
        slot->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                  "user-content-manager", slot->content, nullptr));
        if (config::page_from_dev_server)
            webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(slot->view), TRUE);
        g_signal_connect(slot->view, "load-changed", G_CALLBACK(on_load_changed), slot.get());
        g_signal_connect(slot->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), slot.get());
        g_signal_connect(slot->view, "decide-policy", G_CALLBACK(on_decide_policy), slot.get());

        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* win = GTK_WINDOW(window);
        slot->window = window;
        gtk_window_set_title(win, std::string(cfg.title).c_str());
        gtk_widget_set_name(window, ("kelvo-" + slot->label).c_str());
        gtk_window_set_default_size(win, cfg.width, cfg.height);
        if (cfg.resizable) {
            GdkGeometry hints{};
            hints.min_width = cfg.min_width;
            hints.min_height = cfg.min_height;
            gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
        } else {
            // A fixed-size GTK window takes its size from its child.
            gtk_widget_set_size_request(GTK_WIDGET(slot->view), cfg.width, cfg.height);
            gtk_window_set_resizable(win, FALSE);
        }
        if (cfg.centred) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
        gtk_window_set_decorated(win, cfg.decorations);
        if (cfg.transparent) {
            if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
                gtk_widget_set_visual(window, rgba);
            gtk_widget_set_app_paintable(window, TRUE);
            g_signal_connect(window, "draw", G_CALLBACK(clear_to_transparent), nullptr);
        }
        gtk_window_set_keep_above(win, cfg.always_on_top);
        if (cfg.all_workspaces) gtk_window_stick(win);
        gtk_window_set_skip_taskbar_hint(win, cfg.skip_taskbar);
        gtk_window_set_skip_pager_hint(win, cfg.skip_taskbar);
        gtk_window_set_accept_focus(win, cfg.focus_at_creation);
        gtk_window_set_focus_on_map(win, cfg.focus_at_creation);
        if (!cfg.focus_at_creation) gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_UTILITY);
        g_signal_connect(window, "delete-event", G_CALLBACK(hide_instead_of_closing), nullptr);

        slot->css = gtk_css_provider_new();
        gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(slot->css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        apply_background(*slot, cfg.transparent ? std::string() : std::string(cfg.background));

        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(slot->view));
        gtk_widget_show(GTK_WIDGET(slot->view));
        webkit_web_view_load_uri(slot->view, page_uri(cfg.label).c_str());
        if (cfg.visible_at_launch) {
            if (cfg.focus_at_creation) gtk_window_present(win);
            else gtk_widget_show(window);
        } else {
            gtk_widget_realize(window);  // so the window exists (unmapped) before it is first shown
        }
        slots.push_back(std::move(slot));
    }
    return true;
}

GtkShell::Impl::~Impl() {
    queue->close();
    if (settings) g_signal_handlers_disconnect_by_data(settings, this);
    for (auto& slot : slots) {
        g_signal_handlers_disconnect_by_data(slot->content, slot.get());
        g_signal_handlers_disconnect_by_data(slot->view, slot.get());
        gtk_widget_destroy(slot->window);
        g_object_unref(slot->content);
        g_object_unref(slot->css);
    }
    if (context) g_object_unref(context);
}

// ---------------------------------------------------------------------------
// GtkShell

GtkShell::GtkShell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GtkShell::~GtkShell() = default;

std::unique_ptr<GtkShell> GtkShell::create(const std::string& data_dir, std::string& error) {
    try {
        // Other parts of the product talk X11 (key injection, focus), so the windows must too.
        gdk_set_allowed_backends("x11");
        if (!gtk_init_check(nullptr, nullptr)) {
            const char* display = g_getenv("DISPLAY");
            error = std::string("cannot open an X11 display") +
                    (display && *display ? " (DISPLAY=" + std::string(display) + ")" : " (DISPLAY is not set)");
            return nullptr;
        }
        static std::once_flag named;
        std::call_once(named, [] {
            if (!g_get_prgname()) g_set_prgname("kelvo-flow");
            g_set_application_name(std::string(config::product_name).c_str());
        });

        auto impl = std::make_unique<Impl>();
        if (!impl->create_windows(data_dir, error)) return nullptr;
        return std::unique_ptr<GtkShell>(new GtkShell(std::move(impl)));
    } catch (const std::exception& e) {
        error = std::string("cannot start the desktop shell: ") + e.what();
        return nullptr;
    }
}

std::optional<WindowState> GtkShell::window(const std::string& label) {
    Impl* impl = impl_.get();
    return impl->call_on_main<std::optional<WindowState>>(
        [impl, label]() -> std::optional<WindowState> {
            WindowSlot* slot = impl->find(label);
            if (!slot) return std::nullopt;
            WindowState state;
            state.label = label;
            const char* title = gtk_window_get_title(GTK_WINDOW(slot->window));
            state.title = title ? title : "";
            state.visible = gtk_widget_get_visible(slot->window);
            gtk_window_get_size(GTK_WINDOW(slot->window), &state.width, &state.height);
            state.background = slot->background;
            return state;
        },
        std::nullopt);
}

void GtkShell::show_window(const std::string& label) {
    Impl* impl = impl_.get();
    impl->run_or_post([impl, label] {
        WindowSlot* slot = impl->find(label);
        if (!slot) return report("show: unknown window '" + label + "'");
        // Only a window that takes the focus is raised and activated; the pill must not steal it.
        if (slot->config->focus_at_creation) gtk_window_present(GTK_WINDOW(slot->window));
        else gtk_widget_show(slot->window);
    });
}

void GtkShell::hide_window(const std::string& label) {
    Impl* impl = impl_.get();
    impl->run_or_post([impl, label] {
        WindowSlot* slot = impl->find(label);
        if (!slot) return report("hide: unknown window '" + label + "'");
        gtk_widget_hide(slot->window);
    });
}

Theme GtkShell::window_theme(const std::string&) {
    // Kept current by the settings watch on the main thread, so any thread may read it.
    return impl_->theme.load();
}

void GtkShell::set_background(const std::string& label, const std::string& hex_colour) {
    if (!hex_colour.empty() && !gtk_page_text::is_hex_colour(hex_colour)) {
        report("background '" + hex_colour + "' ignored: expected #RRGGBB");
        return;
    }
    Impl* impl = impl_.get();
    impl->run_or_post([impl, label, hex_colour] {
        WindowSlot* slot = impl->find(label);
        if (!slot) return report("background: unknown window '" + label + "'");
        impl->apply_background(*slot, hex_colour);
    });
}

void GtkShell::set_theme_handler(std::function<void(const std::string& label, Theme theme)> handler) {
    std::lock_guard lock(impl_->handler_mutex);
    impl_->theme_handler = std::move(handler);
}

void GtkShell::deliver_event(const std::string& target, const std::string& name, const std::string& payload_json) {
    auto script = gtk_page_text::event_script(name, payload_json);
    if (!script) {
        report("event '" + name + "' dropped: payload is not JSON");
        return;
    }
    // Always queued, even on the main thread, so it cannot overtake earlier deliveries.
    Impl* impl = impl_.get();
    impl->queue->post([impl, target, script = std::move(*script)] { impl->deliver(target, script); });
}

void GtkShell::run_on_main(std::function<void()> task) { impl_->queue->post(std::move(task)); }

int GtkShell::run_event_loop(std::function<void()> setup) {
    if (setup) {
        bool ok = false;
        guarded("setup", [&] {
            setup();
            ok = true;
        });
        if (!ok) return 1;
    }
    bool skip_loop = false;
    {
        std::lock_guard lock(impl_->exit_mutex);
        skip_loop = impl_->exit_requested;
    }
    if (!skip_loop) gtk_main();
    impl_->queue->close();
    std::lock_guard lock(impl_->exit_mutex);
    return impl_->exit_code;
}

bool GtkShell::request_exit(int code) {
    {
        std::lock_guard lock(impl_->exit_mutex);
        if (impl_->exit_requested) return true;
        impl_->exit_requested = true;
        impl_->exit_code = code;
    }
    impl_->queue->post([] {
        if (gtk_main_level() > 0) gtk_main_quit();
    });
    return true;
}

}  // namespace kelvo::platform
