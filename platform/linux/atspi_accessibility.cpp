#include "platform/linux/atspi_accessibility.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <algorithm>
#include <climits>
#include <map>

#include "platform/linux/atspi_roles.h"
#include "platform/text/utf16.h"

namespace kelvo::platform {
namespace {

std::mutex& atspi_lock() {
    static auto* m = new std::mutex();
    return *m;
}

// What atspi_init answers when the library is usable.
constexpr int atspi_init_done = 0;
constexpr int atspi_init_already_done = 1;

// libatspi's connection gets a main context of its own, so the GTK main loop never dispatches
// it behind our lock; its queued signals (focus events among them) are dispatched here, under the
// lock, before each use.
GMainContext* atspi_context = nullptr;
bool atspi_started = false;

// The element each application last reported as focused, by the application's bus name.
// Under the lock; holds one reference to each element.
std::map<std::string, AtspiAccessible*>& focus_reports() {
    static auto* reports = new std::map<std::string, AtspiAccessible*>();
    return *reports;
}

// More applications than a desktop runs at once: past this the reports start again from scratch.
constexpr std::size_t focus_reports_kept = 64;

std::string bus_name_of(AtspiAccessible* acc) {
    const AtspiApplication* app = acc ? acc->parent.app : nullptr;
    return app && app->bus_name ? app->bus_name : "";
}

// Runs under the lock: queued signals are dispatched only by calls made under it.
void on_focus_changed(AtspiEvent* event, void*) {
    const std::string bus_name = bus_name_of(event->source);
    if (event->detail1 != 0 && !bus_name.empty()) {
        auto& reports = focus_reports();
        if (reports.size() >= focus_reports_kept && !reports.count(bus_name)) {
            for (auto& [name, element] : reports) g_object_unref(element);
            reports.clear();
        }
        auto& slot = reports[bus_name];
        if (slot) g_object_unref(slot);
        slot = static_cast<AtspiAccessible*>(g_object_ref(event->source));
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

// Under the lock. False when there is no accessibility bus to talk to; then the next call tries
// again, since the bus may come up later.
bool ensure_started() {
    if (!atspi_started) {
        const int started = atspi_init();
        if (started != atspi_init_done && started != atspi_init_already_done) {
            // The library counts a failed start as done and would then fail every call (or end the
            // process): undo it, so the next attempt starts afresh.
            atspi_exit();
            return false;
        }
        if (!atspi_context) atspi_context = g_main_context_new();
        atspi_set_main_context(atspi_context);
        // Focus is tracked from the applications' own reports, so finding it never means walking a tree.
        AtspiEventListener* listener = atspi_event_listener_new(on_focus_changed, nullptr, nullptr);
        atspi_event_listener_register(listener, "object:state-changed:focused", nullptr);
        atspi_started = true;
    }
    while (g_main_context_iteration(atspi_context, FALSE)) {}
    return true;
}

struct ErrorSlot {
    GError* error = nullptr;
    ~ErrorSlot() {
        if (error) g_error_free(error);
    }
    GError** out() { return &error; }
    bool failed() const { return error != nullptr; }
};

std::optional<std::string> taken(gchar* s) {
    if (!s) return std::nullopt;
    std::string out(s);
    g_free(s);
    return out;
}

std::optional<std::string> non_empty(std::optional<std::string> s) {
    return s && !s->empty() ? s : std::nullopt;
}

bool has_state(AtspiAccessible* acc, AtspiStateType state) {
    AtspiStateSet* states = atspi_accessible_get_state_set(acc);
    if (!states) return false;
    const bool has = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return has;
}

gint offset(long long units) { return static_cast<gint>(std::clamp<long long>(units, 0, INT_MAX)); }

// The text interface of an element, released with it.
struct TextIface {
    explicit TextIface(AtspiAccessible* acc) : text(atspi_accessible_get_text_iface(acc)) {}
    ~TextIface() {
        if (text) g_object_unref(text);
    }
    AtspiText* text;
};

// Text offsets here count characters, as AT-SPI does; only the parts asked for are read.
class Element final : public AxElement {
public:
    explicit Element(AtspiAccessible* acc) : acc_(acc) {}
    ~Element() override {
        std::lock_guard lock(atspi_lock());
        g_object_unref(acc_);
    }

    std::optional<std::string> string_attribute(std::string_view name) override {
        std::lock_guard lock(atspi_lock());
        if (name == "AXRole" || name == "AXSubrole") {
            const auto r = role_locked();
            if (!r) return std::nullopt;
            return name == "AXRole" ? non_empty(r->role) : non_empty(r->subrole);
        }
        if (name == "AXPlaceholderValue") return attribute_locked("placeholder-text");
        if (name == "AXDescription") {
            ErrorSlot err;
            return non_empty(taken(atspi_accessible_get_description(acc_, err.out())));
        }
        if (name == "AXTitle") {
            ErrorSlot err;
            return non_empty(taken(atspi_accessible_get_name(acc_, err.out())));
        }
        return std::nullopt;
    }

    std::optional<TextRange> selected_range() override {
        std::lock_guard lock(atspi_lock());
        TextIface t(acc_);
        if (!t.text) return std::nullopt;
        ErrorSlot err;
        if (atspi_text_get_n_selections(t.text, err.out()) > 0 && !err.failed()) {
            ErrorSlot sel_err;
            if (AtspiRange* r = atspi_text_get_selection(t.text, 0, sel_err.out())) {
                const TextRange out{r->start_offset, r->end_offset > r->start_offset ? r->end_offset - r->start_offset : 0};
                g_free(r);
                return out;
            }
        }
        ErrorSlot caret_err;
        const int caret = atspi_text_get_caret_offset(t.text, caret_err.out());
        if (caret_err.failed() || caret < 0) return std::nullopt;
        return TextRange{caret, 0};
    }

    std::optional<long long> value_length() override {
        std::lock_guard lock(atspi_lock());
        TextIface t(acc_);
        if (!t.text) return std::nullopt;
        ErrorSlot err;
        const int count = atspi_text_get_character_count(t.text, err.out());
        if (err.failed() || count < 0) return std::nullopt;
        return count;
    }

    std::optional<std::u16string> value_part(TextRange range) override {
        std::lock_guard lock(atspi_lock());
        TextIface t(acc_);
        if (!t.text) return std::nullopt;
        ErrorSlot err;
        auto part = taken(atspi_text_get_text(t.text, offset(range.location),
                                              offset(range.location + std::max(range.length, 0LL)), err.out()));
        if (err.failed() || !part) return std::nullopt;
        return text::utf8_to_utf16(*part);
    }

private:
    std::optional<std::string> attribute_locked(const char* key) {
        ErrorSlot err;
        GHashTable* attrs = atspi_accessible_get_attributes(acc_, err.out());
        if (!attrs) return std::nullopt;
        std::optional<std::string> out;
        if (auto* v = static_cast<const char*>(g_hash_table_lookup(attrs, key))) out = v;
        g_hash_table_unref(attrs);
        return out;
    }

    std::optional<AxRole> role_locked() {
        if (role_) return role_;
        ErrorSlot err;
        const AtspiRole role = atspi_accessible_get_role(acc_, err.out());
        if (err.failed()) return std::nullopt;
        AtspiFacts facts;
        if (auto name = taken(atspi_role_get_name(role))) facts.role_name = *name;
        if (AtspiStateSet* states = atspi_accessible_get_state_set(acc_)) {
            facts.multi_line = atspi_state_set_contains(states, ATSPI_STATE_MULTI_LINE);
            facts.editable = atspi_state_set_contains(states, ATSPI_STATE_EDITABLE);
            g_object_unref(states);
        }
        ErrorSlot parent_err;
        if (AtspiAccessible* parent = atspi_accessible_get_parent(acc_, parent_err.out())) {
            ErrorSlot role_err;
            facts.in_combo_box = atspi_accessible_get_role(parent, role_err.out()) == ATSPI_ROLE_COMBO_BOX;
            g_object_unref(parent);
        }
        facts.xml_roles = attribute_locked("xml-roles").value_or("");
        role_ = ax_role(facts);
        return role_;
    }

    AtspiAccessible* acc_;
    std::optional<AxRole> role_;
};

// The application's focused element, found by the application itself in one request (the
// Collection interface); null when it has none, or with `failed` set when it could not answer.
AtspiAccessible* ask_for_focus(AtspiAccessible* app, bool& failed) {
    AtspiCollection* collection = atspi_accessible_get_collection_iface(app);
    if (!collection) return nullptr;
    GArray* wanted = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
    const AtspiStateType focused = ATSPI_STATE_FOCUSED;
    g_array_append_val(wanted, focused);
    AtspiStateSet* states = atspi_state_set_new(wanted);
    g_array_free(wanted, TRUE);
    AtspiMatchRule* rule = atspi_match_rule_new(states, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL,
                                                nullptr, ATSPI_Collection_MATCH_ALL, nullptr,
                                                ATSPI_Collection_MATCH_ALL, FALSE);
    g_object_unref(states);
    ErrorSlot err;
    GArray* matches = atspi_collection_get_matches(collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 1,
                                                   TRUE, err.out());
    g_object_unref(rule);
    g_object_unref(collection);
    failed = err.failed();
    if (!matches) return nullptr;
    AtspiAccessible* found = nullptr;
    for (guint i = 0; i < matches->len; ++i) {
        auto* acc = g_array_index(matches, AtspiAccessible*, i);
        if (!found) found = acc;
        else g_object_unref(acc);
    }
    g_array_free(matches, TRUE);
    return found;
}

// The session bus's own time-out, for calls made before any limit was set.
constexpr int gdbus_default_limit = -1;

// Applications built on web engines (Chromium, Electron) build their element tree only once the
// accessibility bus says assistive technology is on. Answers whether it is on now.
bool switch_accessibility_on(std::optional<std::chrono::milliseconds> limit) {
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session) return false;
    const int limit_ms = limit ? static_cast<int>(limit->count()) : gdbus_default_limit;
    bool on = false;
    if (GVariant* reply = g_dbus_connection_call_sync(
            session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, limit_ms, nullptr, nullptr)) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        on = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    if (!on) {
        // Written only when off: the bus keeps it in the user's settings.
        if (GVariant* reply = g_dbus_connection_call_sync(
                session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
                G_DBUS_CALL_FLAGS_NO_AUTO_START, limit_ms, nullptr, nullptr)) {
            g_variant_unref(reply);
            on = true;
        }
    }
    g_object_unref(session);
    return on;
}

class App final : public AxApplication {
public:
    explicit App(AtspiAccessible* app) : app_(app) {}
    ~App() override {
        std::lock_guard lock(atspi_lock());
        g_object_unref(app_);
    }

    void set_messaging_timeout(std::chrono::milliseconds limit) override {
        std::lock_guard lock(atspi_lock());
        limit_ = limit;
        const int ms = static_cast<int>(limit.count());
        atspi_set_timeout(ms, ms);
    }

    void set_manual_accessibility() override {
        std::optional<std::chrono::milliseconds> limit;
        {
            std::lock_guard lock(atspi_lock());
            limit = limit_;
        }
        switch_accessibility_on(limit);
    }

    FocusedElementRead focused_element() override {
        std::lock_guard lock(atspi_lock());
        if (!ensure_started()) return {nullptr, ax_error::api_disabled};
        // The element this application last reported focused, while it still is.
        const auto& reports = focus_reports();
        if (auto it = reports.find(bus_name_of(app_)); it != reports.end() && has_state(it->second, ATSPI_STATE_FOCUSED))
            return {std::make_unique<Element>(static_cast<AtspiAccessible*>(g_object_ref(it->second))), 0};
        // No report yet (it was focused before we listened): the application finds it.
        bool failed = false;
        if (AtspiAccessible* found = ask_for_focus(app_, failed)) return {std::make_unique<Element>(found), 0};
        return {nullptr, failed ? ax_error::cannot_complete : ax_error::no_value};
    }

private:
    AtspiAccessible* app_;
    std::optional<std::chrono::milliseconds> limit_;
};

}  // namespace

std::unique_ptr<AxApplication> AtspiAccessibility::application(int pid) {
    if (pid <= 0) return nullptr;
    std::lock_guard lock(atspi_lock());
    if (!ensure_started()) return nullptr;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return nullptr;
    ErrorSlot err;
    const int n = atspi_accessible_get_child_count(desktop, err.out());
    AtspiAccessible* match = nullptr;
    for (int i = 0; i < n && !match; ++i) {
        ErrorSlot child_err;
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, child_err.out());
        if (!app) continue;
        ErrorSlot pid_err;
        if (static_cast<int>(atspi_accessible_get_process_id(app, pid_err.out())) == pid && !pid_err.failed()) match = app;
        else g_object_unref(app);
    }
    g_object_unref(desktop);
    if (!match) return nullptr;
    return std::make_unique<App>(match);
}

}  // namespace kelvo::platform
