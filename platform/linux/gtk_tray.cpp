// The AppIndicator item and its menu, made and driven on the GTK main thread. Whether a tray will
// show it is asked of the session bus without waiting: the answer arrives on the main loop.
#include "platform/linux/gtk_tray.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "platform/linux/gtk_main_queue.h"
#include "platform/linux/tray_icon_file.h"

namespace kelvo::platform {

// Everything the tray item needs, shared by GtkTray and each GLib callback through TrayHold; show
// fills the strings and menu before any main-thread work starts.
struct GtkTray::State {
    ShellReport report;
    TrayHandlers handlers;
    std::string icon_name;
    std::string icon_folder;
    std::string id;
    std::string title;
    std::vector<TrayMenuItem> menu;
    // Main thread only.
    AppIndicator* indicator = nullptr;
    GtkWidget* gtk_menu = nullptr;
    // Keeps on_unshown to at most one call, whichever check finds no tray first.
    bool unshown_said = false;
};

namespace {

using TrayState = GtkTray::State;
// What a GLib callback holds on to: the state stays alive while any callback may still run.
using TrayHold = std::shared_ptr<TrayState>;

constexpr const char* tray_watcher_name = "org.kde.StatusNotifierWatcher";
// A watcher that gives no answer within this limit counts like a failed call.
constexpr int tray_watcher_timeout_ms = 5000;

// Signal data for one menu entry: a hold on the state and the id passed to on_item.
struct TrayItemLink {
    TrayHold state;
    std::string id;
};

// Destroy notify of the activate connection, freeing the link together with the connection.
void release_tray_item_link(gpointer data, GClosure*) { delete static_cast<TrayItemLink*>(data); }

void on_tray_item_activate(GtkMenuItem*, gpointer data) {
    auto* link = static_cast<TrayItemLink*>(data);
    const auto& on_item = link->state->handlers.on_item;
    // Exceptions from the handler are caught and reported instead of reaching GTK.
    if (on_item) run_guarded(link->state->report, "tray item", [&] { on_item(link->id); });
}

void say_tray_unshown(TrayState& state) {
    if (state.unshown_said) return;
    state.unshown_said = true;
    if (state.handlers.on_unshown) run_guarded(state.report, "tray", [&] { state.handlers.on_unshown(no_tray_text); });
}

// An XEmbed tray (older panels): AppIndicator falls back to an icon there when no host answers.
bool xembed_tray_present() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
    GdkScreen* screen = gdk_display_get_default_screen(display);
    // The selection name carries the screen number, e.g. _NET_SYSTEM_TRAY_S0 for screen 0; any
    // owner means an XEmbed tray is running.
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
    return XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display),
                              gdk_x11_get_xatom_by_name_for_display(display, selection.c_str())) != None;
}

void on_tray_watcher_answer(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the TrayHold allocated for this call, so it is freed on every way out.
    std::unique_ptr<TrayHold> hold(static_cast<TrayHold*>(data));
    GError* failure = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure);
    bool host = false;
    if (reply) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        // Only a boolean true counts as a host; a missing value or one of another type counts as
        // none.
        host = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        if (value) g_variant_unref(value);
        g_variant_unref(reply);
    }
    if (failure) g_error_free(failure);  // no watcher on the bus: no host
    // No StatusNotifier host and no XEmbed tray means nothing will show the item.
    if (!host && !xembed_tray_present()) say_tray_unshown(**hold);
}

void on_tray_session_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<TrayHold> hold(static_cast<TrayHold*>(data));
    GError* failure = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &failure);
    if (!bus) {
        if (failure) g_error_free(failure);
        // Without a session bus only the XEmbed check is left.
        if (!xembed_tray_present()) say_tray_unshown(**hold);
        return;
    }
    // NO_AUTO_START: the query asks a watcher that is already running rather than starting one.
    g_dbus_connection_call(bus, tray_watcher_name, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", tray_watcher_name, "IsStatusNotifierHostRegistered"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, tray_watcher_timeout_ms, nullptr,
                           on_tray_watcher_answer, hold.release());
    g_object_unref(bus);
}

// The panel taking the item, or letting it go: rare misses of a panel that never takes it are
// otherwise invisible.
void on_tray_connection_changed(AppIndicator*, gboolean connected, gpointer data) {
    // data is the TrayHold given when connecting; release_tray_hold frees it.
    const auto& report = (*static_cast<TrayHold*>(data))->report;
    if (report) report(connected ? "tray item taken by the panel" : "tray item let go by the panel");
}

void release_tray_hold(gpointer data, GClosure*) { delete static_cast<TrayHold*>(data); }

GtkWidget* build_tray_menu(const TrayHold& state) {
    GtkWidget* menu = gtk_menu_new();
    for (const TrayMenuItem& item : state->menu) {
        GtkWidget* entry = nullptr;
        // An empty id makes a separator, which gets no handler.
        if (item.id.empty()) {
            entry = gtk_separator_menu_item_new();
        } else {
            entry = gtk_menu_item_new_with_label(item.title.c_str());
            // Each entry's link holds its own reference to the state, released by
            // release_tray_item_link with the connection.
            g_signal_connect_data(entry, "activate", G_CALLBACK(on_tray_item_activate),
                                  new TrayItemLink{state, item.id}, release_tray_item_link, GConnectFlags{});
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);
    return menu;
}

// Main thread: the item, its menu, then the question whether anything will show it.
void make_tray_item(const TrayHold& state) {
    state->indicator = app_indicator_new_with_path(state->id.c_str(), state->icon_name.c_str(),
                                                   APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                   state->icon_folder.c_str());
    // With no indicator, unshown is said at once and nothing else is built.
    if (!state->indicator) return say_tray_unshown(*state);
    app_indicator_set_title(state->indicator, state->title.c_str());
    g_signal_connect_data(state->indicator, "connection-changed", G_CALLBACK(on_tray_connection_changed),
                          new TrayHold(state), release_tray_hold, GConnectFlags{});
    state->gtk_menu = build_tray_menu(state);
    // Takes ownership of the menu's floating reference; ~GtkTray drops it after destroying the
    // widget.
    g_object_ref_sink(state->gtk_menu);
    app_indicator_set_menu(state->indicator, GTK_MENU(state->gtk_menu));
    app_indicator_set_status(state->indicator, APP_INDICATOR_STATUS_ACTIVE);
    // Asked last, once the item is active; on_tray_session_bus owns the new hold.
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_tray_session_bus, new TrayHold(state));
}

}  // namespace

GtkTray::GtkTray(Shell& shell, GtkTrayOptions options) : shell_(shell), options_(std::move(options)) {}

// Teardown is posted to the main thread; the lambda's copy of state_ keeps the state alive until
// it runs.
GtkTray::~GtkTray() {
    std::lock_guard lock(mutex_);
    if (!state_) return;
    shell_.run_on_main([state = state_] {
        if (state->indicator) g_object_unref(state->indicator);
        if (state->gtk_menu) {
            gtk_widget_destroy(state->gtk_menu);
            g_object_unref(state->gtk_menu);
        }
        // Cleared so callbacks still holding the state find no indicator or menu.
        state->indicator = nullptr;
        state->gtk_menu = nullptr;
    });
}

std::optional<std::string> GtkTray::show(const TrayIcon& icon, const std::vector<TrayMenuItem>& menu,
                                         TrayHandlers handlers) {
    std::lock_guard lock(mutex_);
    // One item per tray: a second show is refused, even when the first one's item could not be
    // made.
    if (state_) return "the tray item is shown already";
    std::string error;
    const auto path = write_tray_icon(options_.icon_folder, icon, error);
    // Returning before state_ is set leaves show free to be tried again.
    if (!path) return error;
    auto state = std::make_shared<State>();
    auto log = options_.log;
    state->report = [log](const std::string& line) {
        if (log) log("[shell] " + line);
    };
    state->handlers = std::move(handlers);
    state->icon_name = *tray_icon_name(icon.id);
    state->icon_folder = options_.icon_folder;
    state->id = icon.id;
    state->title = icon.tooltip;
    state->menu = menu;
    // Recorded before posting, so the destructor tears the item down even if the posted work has
    // not run yet.
    state_ = state;
    shell_.run_on_main([state] { run_guarded(state->report, "tray", [&] { make_tray_item(state); }); });
    return std::nullopt;
}

}  // namespace kelvo::platform
