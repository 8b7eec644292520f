#include "platform/linux/atspi_accessibility.h"

#include <atspi/atspi.h>

#include "platform/linux/atspi_roles.h"
#include "platform/text/utf16.h"

namespace kelvo::platform {
namespace {

std::mutex& atspi_lock() {
    static auto* m = new std::mutex();
    return *m;
}

// libatspi's connection gets a main context of its own, so the GTK main loop never dispatches
// it behind our lock; its queued signals are dispatched here, under the lock, before each use.
GMainContext* atspi_context = nullptr;

// Under the lock. False when there is no accessibility bus to talk to.
bool ensure_init() {
    static int state = -1;  // -1 not tried, 0 ready, 1 failed
    if (state < 0) {
        state = atspi_init() <= 1 ? 0 : 1;
        if (state == 0) {
            atspi_context = g_main_context_new();
            atspi_set_main_context(atspi_context);
        }
    }
    if (state == 0)
        while (g_main_context_iteration(atspi_context, FALSE)) {}
    return state == 0;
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
        AtspiText* text = atspi_accessible_get_text_iface(acc_);
        if (!text) return std::nullopt;
        std::optional<TextRange> out;
        const auto value = text_locked(text);
        ErrorSlot err;
        if (value && atspi_text_get_n_selections(text, err.out()) > 0 && !err.failed()) {
            ErrorSlot sel_err;
            if (AtspiRange* r = atspi_text_get_selection(text, 0, sel_err.out())) {
                const auto start = utf16_offset(*value, r->start_offset);
                const auto end = utf16_offset(*value, r->end_offset);
                out = TextRange{static_cast<long long>(start), static_cast<long long>(end > start ? end - start : 0)};
                g_free(r);
            }
        }
        if (!out && value) {
            ErrorSlot caret_err;
            const int caret = atspi_text_get_caret_offset(text, caret_err.out());
            if (!caret_err.failed() && caret >= 0)
                out = TextRange{static_cast<long long>(utf16_offset(*value, caret)), 0};
        }
        g_object_unref(text);
        return out;
    }

    std::optional<std::u16string> value() override {
        std::lock_guard lock(atspi_lock());
        AtspiText* text = atspi_accessible_get_text_iface(acc_);
        if (!text) return std::nullopt;
        auto value = text_locked(text);
        g_object_unref(text);
        if (!value) return std::nullopt;
        return text::utf8_to_utf16(*value);
    }

private:
    std::optional<std::string> text_locked(AtspiText* text) {
        if (!text_) {
            ErrorSlot err;
            text_ = taken(atspi_text_get_text(text, 0, -1, err.out()));
        }
        return text_;
    }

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
    std::optional<std::string> text_;
};

// The focused element under `node`, walking at most `budget` nodes; hidden subtrees are skipped
// (the application object itself is never "showing").
AtspiAccessible* find_focused(AtspiAccessible* node, int& budget, bool& timed_out, bool is_root = false) {
    if (--budget < 0) return nullptr;
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    const bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    const bool showing = !states || atspi_state_set_contains(states, ATSPI_STATE_SHOWING) ||
                         atspi_state_set_contains(states, ATSPI_STATE_ACTIVE);
    if (states) g_object_unref(states);
    if (focused) return static_cast<AtspiAccessible*>(g_object_ref(node));
    if (!showing && !is_root) return nullptr;
    ErrorSlot err;
    const int n = atspi_accessible_get_child_count(node, err.out());
    if (err.failed()) {
        timed_out = true;
        return nullptr;
    }
    for (int i = 0; i < n && budget > 0; ++i) {
        ErrorSlot child_err;
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, child_err.out());
        if (!child) continue;
        AtspiAccessible* found = find_focused(child, budget, timed_out);
        g_object_unref(child);
        if (found) return found;
    }
    return nullptr;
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
        const int ms = static_cast<int>(limit.count());
        atspi_set_timeout(ms, ms);
    }

    // Nothing to switch on here: toolkits expose their tree once the accessibility bus runs.
    void set_manual_accessibility() override {}

    FocusedElementRead focused_element() override {
        std::lock_guard lock(atspi_lock());
        int budget = 5000;  // a huge tree must not turn one request into thousands
        bool timed_out = false;
        AtspiAccessible* found = find_focused(app_, budget, timed_out, /*is_root=*/true);
        if (found) return {std::make_unique<Element>(found), 0};
        return {nullptr, timed_out ? ax_error::cannot_complete : ax_error::no_value};
    }

private:
    AtspiAccessible* app_;
};

}  // namespace

std::unique_ptr<AxApplication> AtspiAccessibility::application(int pid) {
    if (pid <= 0) return nullptr;
    std::lock_guard lock(atspi_lock());
    if (!ensure_init()) return nullptr;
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

bool AtspiAccessibility::available() {
    std::lock_guard lock(atspi_lock());
    if (!ensure_init()) return false;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return false;
    ErrorSlot err;
    atspi_accessible_get_child_count(desktop, err.out());
    g_object_unref(desktop);
    return !err.failed();
}

}  // namespace kelvo::platform
