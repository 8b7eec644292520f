/*
 * Builds and runs the page windows: each configured window is a GTK toplevel holding one WebKit
 * view, and all views share one web context whose kelvo scheme serves the caller's page files.
 * Messages the page posts under the name kelvo go to the caller's on_message with a reply that
 * answers once, queued back to the main thread as a script. Event scripts wait in each window's
 * backlog until its page finishes loading, then run in order. Navigation is held to the page's
 * origin, closing a window hides it, and a crashed page is reloaded a limited number of times.
 */
#include "platform/linux/gtk_windows.h"

#include <atomic>
#include <cerrno>

#include "platform/linux/gtk_page_text.h"
#include "platform/text/log_text.h"

namespace kelvo::platform {
namespace {

// Events held for a page still loading; the oldest go first past this.
constexpr std::size_t event_backlog_limit = 1000;
// A few reloads bring the page back after a crash without looping forever on a bad one.
constexpr int crash_reload_limit = 3;
// How much of an address or label a diagnostic line quotes.
constexpr std::size_t quoted_uri_bytes = 200;
constexpr std::size_t quoted_label_bytes = 64;

// Wraps body in a memory stream and finishes the request with the given status and content type.
void respond(WebKitURISchemeRequest* request, int status, std::string_view mime, std::string_view body) {
    // The bytes live for the whole process (the page's files, or literals), so the stream need not copy them.
    GInputStream* stream = g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    const std::string content_type(mime);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
    auto* windows = static_cast<PageWindows*>(data);
    bool answered = false;
    run_guarded(windows->settings().report, "page file", [&] {
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        const auto path = gtk_page_text::asset_path(uri ? uri : "");
        const auto& files = windows->settings().files;
        // A bad address, a missing PageFiles callback or an unknown path each become a 404.
        const std::optional<PageFile> file = path && files ? files(*path) : std::nullopt;
        if (file) respond(request, 200, file->mime, file->bytes);
        else respond(request, 404, "text/plain", "not found");
        answered = true;
    });
    // Reached only when the guarded block threw; the request is still finished, with an error.
    if (!answered) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "page file failed");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    run_guarded(window->owner->settings().report, "page message", [&] {
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        char* text = nullptr;
        // A string is passed on as is and an object is serialised to JSON text, so the page may
        // post either.
        if (jsc_value_is_string(value)) text = jsc_value_to_string(value);
        else if (jsc_value_is_object(value)) text = jsc_value_to_json(value, 0);
        if (!text) {
            window->owner->report("message from window '" + window->label + "' dropped: not a JSON string");
            return;
        }
        const std::string message(text);
        g_free(text);
        // Handed on as text; PageWindows::on_message pairs it with a reply.
        window->owner->on_message(*window, message);
    });
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    // A new load sends later deliveries to the backlog until it finishes.
    if (event == WEBKIT_LOAD_STARTED) {
        window->loaded = false;
    } else if (event == WEBKIT_LOAD_FINISHED) {
        window->loaded = true;
        std::deque<std::string> held;
        // Swapped out first so the loop walks its own copy; loaded is already true, so deliveries
        // during it go straight to the page.
        held.swap(window->backlog);
        for (const auto& script : held) window->evaluate(script);
    }
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    // Any termination leaves the page unloaded, so events wait in the backlog until a reload
    // finishes.
    window->loaded = false;
    // A termination asked for through the API is not treated as a crash and is not reloaded.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    // With a limit of 3, the first three crashes reload and the fourth is only reported.
    if (window->crash_reloads >= crash_reload_limit) {
        window->owner->report("page in window '" + window->label + "' keeps crashing; not reloading");
        return;
    }
    ++window->crash_reloads;
    window->owner->report("page in window '" + window->label + "' crashed; reloading");
    webkit_web_view_reload(view);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    // Other decisions, such as responses, get WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* window = static_cast<PageWindow*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Anything a view showed could post to the core, so it never leaves the page's own origin.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri &&
        gtk_page_text::page_may_show(window->owner->settings().dev_server, uri))
        return FALSE;
    // The address comes from the page: one line, however long or odd it is.
    window->owner->report("blocked navigation to " + (uri ? text::for_log(uri, quoted_uri_bytes) : "(none)"));
    // New-window requests always end here, as do navigations outside the origin; TRUE tells WebKit
    // the decision is made.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Returning TRUE stops the default destroy, so the window and its view survive to be shown again.
gboolean hide_instead_of_closing(GtkWidget* window, GdkEvent*, gpointer) {
    gtk_widget_hide(window);
    return TRUE;
}

// SOURCE replaces instead of blending, so the background becomes fully transparent; FALSE lets the
// view draw on top.
gboolean clear_to_transparent(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
}

bool make_directory(const std::string& path, std::string& error) {
    // 0700 keeps the page's stored data to the user alone.
    if (g_mkdir_with_parents(path.c_str(), 0700) == 0) return true;
    error = "cannot create " + path + ": " + g_strerror(errno);
    return false;
}

}  // namespace

void PageWindow::evaluate(const std::string& script) {
    // No cancellable and no callback: the script's result and errors are not seen.
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void PageWindow::deliver(const std::string& script) {
    // A loaded page runs the script now; otherwise it waits for on_load_changed.
    if (loaded) {
        evaluate(script);
        return;
    }
    // A full backlog drops its oldest script: with a limit of 1000, the 1001st held event pushes
    // out the first.
    if (backlog.size() >= event_backlog_limit) backlog.pop_front();
    backlog.push_back(script);
}

void PageWindows::report(const std::string& line) const {
    if (settings_.report) settings_.report(line);
}

void PageWindows::on_message(PageWindow& window, std::string_view message) {
    if (!settings_.on_message) {
        report("message from window '" + window.label + "' dropped: nobody answers the page");
        return;
    }
    // The answer may come from any thread, and only the first one reaches the page.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // Captures the queue instead of this, and posts the evaluation back to the main thread from
    // whichever thread answers.
    PageReply reply = [queue = settings_.queue, report = settings_.report, target = &window, answered](
                          const nlohmann::json& call_id, const std::string& reply_json) {
        // exchange returns the earlier value, so the second and later calls see true and return.
        if (answered->exchange(true)) return;
        run_guarded(report, "answer", [&] {
            auto script = gtk_page_text::answer_script(call_id, reply_json);
            if (!script) {
                // The caller's answer is not JSON: the page still hears that its call failed.
                script = gtk_page_text::answer_script(call_id, R"({"err":"internal: the answer was not JSON"})");
                if (report) report("answer to a call from window '" + target->label + "' was not JSON");
            }
            if (script) queue->post([target, script = std::move(*script)] { target->evaluate(script); });
        });
    };
    settings_.on_message(window.label, message, std::move(reply));
}

bool PageWindows::create(std::span<const WindowConfig> configs, std::string& error) {
    // Without a data directory no window is made and the shell fails to start.
    if (settings_.data_dir.empty()) {
        error = "no data directory for the page's stored data";
        return false;
    }
    const std::string data_path = settings_.data_dir + "/webkit/data";
    const std::string cache_path = settings_.data_dir + "/webkit/cache";
    // E.g. data dir D gives D/webkit/data and D/webkit/cache; either failing stops creation with
    // error set.
    if (!make_directory(data_path, error) || !make_directory(cache_path, error)) return false;

    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_path.c_str(), "base-cache-directory", cache_path.c_str(), nullptr);
    // One context for all windows, so they share stored data and the kelvo scheme.
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    // Marked secure and CORS-enabled so the page's own scheme is treated like a secure web origin.
    webkit_security_manager_register_uri_scheme_as_secure(security, "kelvo");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "kelvo");
    // this is the handler data, reached by serve_page_file for the settings, so PageWindows must
    // outlive the context; its destructor releases the context last.
    webkit_web_context_register_uri_scheme(context_, "kelvo", serve_page_file, this, nullptr);

    for (const WindowConfig& cfg : configs) {
        auto w = std::make_unique<PageWindow>();
        w->owner = this;
        w->config = cfg;
        w->label = std::string(cfg.label);

        w->content = webkit_user_content_manager_new();
        // Only messages posted under the name kelvo reach on_script_message, with this window as
        // data.
        g_signal_connect(w->content, "script-message-received::kelvo", G_CALLBACK(on_script_message), w.get());
        webkit_user_content_manager_register_script_message_handler(w->content, "kelvo");
        w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                               w->content, nullptr));
        // Developer tools only when the page comes from a dev server.
        if (!settings_.dev_server.empty())
            webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(w->view), TRUE);
        g_signal_connect(w->view, "load-changed", G_CALLBACK(on_load_changed), w.get());
        g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), w.get());
        g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w.get());

        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* win = GTK_WINDOW(window);
        w->window = window;
        gtk_window_set_title(win, std::string(cfg.title).c_str());
        // Matches the #kelvo-LABEL selector that set_background writes into this window's CSS.
        gtk_widget_set_name(window, ("kelvo-" + w->label).c_str());
        gtk_window_set_default_size(win, cfg.width, cfg.height);
        if (cfg.resizable) {
            GdkGeometry hints{};
            hints.min_width = cfg.min_width;
            hints.min_height = cfg.min_height;
            // Only a minimum size is hinted; a resizable window gets no maximum.
            gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
        } else {
            // A fixed-size GTK window takes its size from its child.
            gtk_widget_set_size_request(GTK_WIDGET(w->view), cfg.width, cfg.height);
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
        // A window that must not take focus refuses it on map too and is hinted as a utility
        // window.
        gtk_window_set_accept_focus(win, cfg.focus_at_creation);
        gtk_window_set_focus_on_map(win, cfg.focus_at_creation);
        if (!cfg.focus_at_creation) gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_UTILITY);
        g_signal_connect(window, "delete-event", G_CALLBACK(hide_instead_of_closing), nullptr);

        w->css = gtk_css_provider_new();
        gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(w->css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // A transparent window gets the transparent background whatever colour was configured.
        set_background(*w, cfg.transparent ? std::string() : std::string(cfg.background));

        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(w->view));
        gtk_widget_show(GTK_WIDGET(w->view));
        webkit_web_view_load_uri(w->view, gtk_page_text::page_uri(settings_.dev_server, settings_.entry, cfg.label).c_str());
        if (cfg.visible_at_launch) {
            if (cfg.focus_at_creation) gtk_window_present(win);
            else gtk_widget_show(window);
        } else {
            gtk_widget_realize(window);  // so the window exists (unmapped) before it is first shown
        }
        windows_.push_back(std::move(w));
    }
    return true;
}

PageWindows::~PageWindows() {
    for (auto& w : windows_) {
        // The signal data is the PageWindow about to be freed, so handlers are cut before the
        // widgets go.
        g_signal_handlers_disconnect_by_data(w->content, w.get());
        g_signal_handlers_disconnect_by_data(w->view, w.get());
        // Destroying the toplevel takes the view inside it; the content manager and CSS provider
        // are then released from their own references.
        gtk_widget_destroy(w->window);
        g_object_unref(w->content);
        g_object_unref(w->css);
    }
    // The context is released last, after every view that used it.
    if (context_) g_object_unref(context_);
}

// Linear search; the first window with the label wins.
PageWindow* PageWindows::find(const std::string& label) {
    for (auto& w : windows_)
        if (w->label == label) return w.get();
    return nullptr;
}

std::vector<PageWindow*> PageWindows::all() {
    std::vector<PageWindow*> out;
    for (auto& w : windows_) out.push_back(w.get());
    return out;
}

std::optional<WindowState> PageWindows::state(const std::string& label) {
    PageWindow* w = find(label);
    if (!w) return std::nullopt;
    WindowState state;
    state.label = label;
    const char* title = gtk_window_get_title(GTK_WINDOW(w->window));
    state.title = title ? title : "";
    state.visible = gtk_widget_get_visible(w->window);
    gtk_window_get_size(GTK_WINDOW(w->window), &state.width, &state.height);
    state.background = w->background;
    return state;
}

void PageWindows::set_background(PageWindow& w, const std::string& hex) {
    // Transparent black, also used for an empty colour or one gdk_rgba_parse cannot read.
    GdkRGBA colour{0, 0, 0, 0};
    std::string css = "#kelvo-" + w.label + " { background-color: ";
    // An unreadable colour falls back to transparent, yet its text is still stored as the window's
    // background.
    if (hex.empty() || !gdk_rgba_parse(&colour, hex.c_str())) {
        colour = GdkRGBA{0, 0, 0, 0};
        css += "transparent; }";
    } else {
        css += hex + "; }";
    }
    gtk_css_provider_load_from_data(w.css, css.data(), static_cast<gssize>(css.size()), nullptr);
    webkit_web_view_set_background_color(w.view, &colour);
    w.background = hex;
}

void PageWindows::deliver(const std::string& target, const std::string& script) {
    // An empty target delivers to every window.
    if (target.empty()) {
        for (auto& w : windows_) w->deliver(script);
    } else if (PageWindow* w = find(target)) {
        w->deliver(script);
    } else {
        report("event for unknown window '" + text::for_log(target, quoted_label_bytes) + "' dropped");
    }
}

}  // namespace kelvo::platform
