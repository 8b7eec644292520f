/*
 * Plays the whole desktop for tests. One SimDesktop serves every Desktop interface, keeping
 * scripted state and records of what the program did behind one mutex. The scripted state covers
 * the front application, running applications, accessibility elements, clipboard, permissions and
 * errors. The records cover keystrokes, activations, prompts, opened panes, sounds and shared
 * texts. Accessibility goes through App and Element objects that hold only a pid and look the
 * element up again on every call, so a test can replace it between reads. Activations take effect
 * after a delay on the injected clock and are applied when the front application or a keystroke is
 * next looked at.
 */
#include "platform/sim/sim_desktop.h"

#include <algorithm>

namespace kelvo::platform {

class SimDesktop::Element final : public AxElement {
public:
    Element(SimDesktop& desktop, int pid) : desktop_(desktop), pid_(pid) {}

    // Each attribute read fetches the element again. A hung element gives nullopt here.
    std::optional<std::string> string_attribute(std::string_view name) override {
        auto e = desktop_.element_request(pid_);
        if (!e) return std::nullopt;
        if (name == "AXRole") return e->role;
        if (name == "AXSubrole") return e->subrole;
        if (name == "AXPlaceholderValue") return e->placeholder;
        if (name == "AXDescription") return e->description;
        if (name == "AXTitle") return e->title;
        return std::nullopt;
    }
    std::optional<TextRange> selected_range() override {
        auto e = desktop_.element_request(pid_);
        return e ? e->range : std::nullopt;
    }
    std::optional<long long> value_length() override {
        auto e = value_request();
        if (!e || !e->value) return std::nullopt;
        // The length is in the element's own offsets: code units, or characters when
        // counts_characters is set, where a surrogate pair counts as one.
        return unit_count(*e, e->value->size());
    }
    std::optional<std::u16string> value_part(TextRange range) override {
        auto e = value_request();
        if (!e || !e->value) return std::nullopt;
        const long long size = unit_count(*e, e->value->size());
        // Clamps the range to the value. With a 5-character value, location 3 and length 10 give
        // characters 3 to 5. A negative location starts at 0, and a negative length gives an empty
        // part.
        const long long from = std::clamp(range.location, 0LL, size);
        const long long to = range.length > size - from ? size : from + std::max(range.length, 0LL);
        // Offsets become code-unit positions before substr, so when characters are counted, a
        // surrogate pair is never split.
        const std::size_t first = code_unit_at(*e, from);
        auto part = e->value->substr(first, code_unit_at(*e, to) - first);
        // The element was read outside the lock. It is immutable and kept alive by the shared_ptr,
        // so a set_element in the meantime does not touch it. Only the units actually returned are
        // added.
        std::lock_guard lock(desktop_.mutex_);
        desktop_.value_units_read_ += part.size();
        return part;
    }

private:
    // True when a high surrogate at i is followed by a low one. A lone surrogate counts as a
    // character of its own.
    static bool pair_at(const std::u16string& v, std::size_t i) {
        return v[i] >= 0xD800 && v[i] <= 0xDBFF && i + 1 < v.size() && v[i + 1] >= 0xDC00 && v[i + 1] <= 0xDFFF;
    }
    // The element's offsets in the first `units` code units of its value.
    static long long unit_count(const SimElement& e, std::size_t units) {
        if (!e.counts_characters) return static_cast<long long>(units);
        long long n = 0;
        // Skips the second half of each pair. For a value of a, one surrogate pair, then b (4
        // units), the count is 3.
        for (std::size_t i = 0; i < units; ++i, ++n)
            if (pair_at(*e.value, i)) ++i;
        return n;
    }
    // The code unit where the element's `offset` starts.
    static std::size_t code_unit_at(const SimElement& e, long long offset) {
        if (!e.counts_characters) return static_cast<std::size_t>(offset);
        std::size_t i = 0;
        // Stops at the end of the value, so an offset past it maps to the value's size.
        for (long long n = 0; n < offset && i < e.value->size(); ++n) i += pair_at(*e.value, i) ? 2 : 1;
        return i;
    }

    std::shared_ptr<const SimElement> value_request() {
        {
            std::lock_guard lock(desktop_.mutex_);
            // value_reads_ counts every value_length and value_part call, including ones that find
            // a hung element.
            ++desktop_.value_reads_;
        }
        return desktop_.element_request(pid_);
    }

    SimDesktop& desktop_;
    int pid_;
};

class SimDesktop::App final : public AxApplication {
public:
    App(SimDesktop& desktop, int pid) : desktop_(desktop), pid_(pid) {}

    void set_messaging_timeout(std::chrono::milliseconds limit) override {
        std::lock_guard lock(desktop_.mutex_);
        desktop_.messaging_timeout_ = limit;
    }
    void set_manual_accessibility() override {
        std::lock_guard lock(desktop_.mutex_);
        ++desktop_.manual_accessibility_calls_;
    }
    FocusedElementRead focused_element() override {
        FocusedElementRead read;
        auto e = desktop_.element_request(pid_);
        if (!e) {
            // A hung element arrives as null and reports cannot_complete. An unscripted pid gets
            // an element whose error is no_value, which is reported below.
            read.error = ax_error::cannot_complete;
            return read;
        }
        if (e->error != 0) {
            read.error = e->error;
            return read;
        }
        // The returned element reads through the desktop on each call rather than keeping this
        // snapshot.
        read.element = std::make_unique<Element>(desktop_, pid_);
        return read;
    }

private:
    SimDesktop& desktop_;
    int pid_;
};

SimDesktop::SimDesktop(Clock& clock) : clock_(clock) {}

Desktop SimDesktop::desktop() {
    // The same object fills each of the nine slots of Desktop.
    return {this, this, this, this, this, this, this, this, this};
}

// --- Scripting ---------------------------------------------------------------

void SimDesktop::set_front(std::optional<FrontApp> app, std::string error) {
    std::lock_guard lock(mutex_);
    front_ = std::move(app);
    front_error_ = std::move(error);
    // Setting the front directly drops any activation still waiting, so it cannot later overwrite
    // what the test set.
    pending_activation_.reset();
}

void SimDesktop::set_main_window_focused(bool focused) {
    std::lock_guard lock(mutex_);
    main_window_focused_ = focused;
}

void SimDesktop::set_running(std::vector<FrontApp> apps, std::chrono::milliseconds activation_delay) {
    std::lock_guard lock(mutex_);
    running_ = std::move(apps);
    // The delay applies only to later activate calls. An activation already pending keeps its due
    // time.
    activation_delay_ = activation_delay;
}

void SimDesktop::set_element(int pid, SimElement element) {
    std::lock_guard lock(mutex_);
    // The element is replaced, never edited, so a snapshot already fetched keeps the old values.
    elements_[pid] = std::make_shared<const SimElement>(std::move(element));
}

void SimDesktop::set_copy_result(CopyResult result) {
    std::lock_guard lock(mutex_);
    copy_result_ = std::move(result);
}

void SimDesktop::set_clipboard(std::string text) {
    std::lock_guard lock(mutex_);
    clipboard_ = std::move(text);
}

void SimDesktop::fail_keys_after(std::optional<std::size_t> posted) {
    std::lock_guard lock(mutex_);
    keys_before_failure_ = posted;
}

void SimDesktop::set_permissions(const SimPermissionState& state) {
    std::lock_guard lock(mutex_);
    permissions_ = state;
}

void SimDesktop::set_dictation_on_fn(bool on) {
    std::lock_guard lock(mutex_);
    dictation_on_fn_ = on;
}

void SimDesktop::set_share_error(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    share_error_ = std::move(error);
}

void SimDesktop::set_login_error(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    login_error_ = std::move(error);
}

// --- Records -----------------------------------------------------------------

std::string SimDesktop::clipboard() const {
    std::lock_guard lock(mutex_);
    return clipboard_;
}
std::vector<SimKeystroke> SimDesktop::keystrokes() const {
    std::lock_guard lock(mutex_);
    return keystrokes_;
}
std::vector<SimActivation> SimDesktop::activations() const {
    std::lock_guard lock(mutex_);
    return activations_;
}
SimPermissionState SimDesktop::permission_state() const {
    std::lock_guard lock(mutex_);
    return permissions_;
}
std::vector<std::string> SimDesktop::prompts() const {
    std::lock_guard lock(mutex_);
    return prompts_;
}
std::vector<std::string> SimDesktop::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}
int SimDesktop::fn_key_fixes() const {
    std::lock_guard lock(mutex_);
    return fn_key_fixes_;
}
std::vector<std::pair<DictationSound, double>> SimDesktop::sounds() const {
    std::lock_guard lock(mutex_);
    return sounds_;
}
std::vector<std::string> SimDesktop::shared_texts() const {
    std::lock_guard lock(mutex_);
    return shared_;
}
std::optional<bool> SimDesktop::login_enabled() const {
    std::lock_guard lock(mutex_);
    return login_enabled_;
}
int SimDesktop::value_reads() const {
    std::lock_guard lock(mutex_);
    return value_reads_;
}
std::size_t SimDesktop::value_units_read() const {
    std::lock_guard lock(mutex_);
    return value_units_read_;
}
std::chrono::milliseconds SimDesktop::messaging_timeout() const {
    std::lock_guard lock(mutex_);
    return messaging_timeout_;
}
int SimDesktop::manual_accessibility_calls() const {
    std::lock_guard lock(mutex_);
    return manual_accessibility_calls_;
}

// --- Front application -------------------------------------------------------

void SimDesktop::apply_due_activation() {
    // Callers hold mutex_. A pending activation becomes the front once the clock reaches its due
    // time. With a 200 ms delay on a manual clock, it shows only after the test advances 200 ms
    // and something queries.
    if (pending_activation_ && clock_.monotonic_now() >= pending_activation_->second) {
        front_ = pending_activation_->first;
        pending_activation_.reset();
    }
}

FrontAppQuery SimDesktop::front_app() {
    std::lock_guard lock(mutex_);
    apply_due_activation();
    if (front_) return {front_, {}};
    // Without a front application, the scripted error is returned instead.
    return {std::nullopt, front_error_};
}

bool SimDesktop::main_window_focused() {
    std::lock_guard lock(mutex_);
    return main_window_focused_;
}

bool SimDesktop::activate(const std::string& by, const std::string& target, WindowId window) {
    std::lock_guard lock(mutex_);
    // Every call is recorded, even one that finds no matching application.
    activations_.push_back({by, target, window});
    // The window asked for while it is one of the application's, else its topmost one.
    const FrontApp* asked = nullptr;
    const FrontApp* topmost = nullptr;
    // Among the applications matching the target, the last one counts as topmost. A window of 0
    // never selects a specific one.
    for (const auto& app : running_) {
        if ((by == "bundle_id" ? app.bundle_id : app.name) != target) continue;
        topmost = &app;
        if (window != 0 && app.window == window) asked = &app;
    }
    const FrontApp* chosen = asked ? asked : topmost;
    if (!chosen) return false;  // like "open" on an application that is not installed
    // A new activation replaces one still pending. With no delay, the call below makes it the
    // front at once.
    pending_activation_.emplace(*chosen, clock_.monotonic_now() + activation_delay_);
    apply_due_activation();
    return true;
}

bool SimDesktop::activate_by_bundle_id(const std::string& bundle_id, WindowId window) {
    return activate("bundle_id", bundle_id, window);
}
bool SimDesktop::activate_by_name(const std::string& name, WindowId window) { return activate("name", name, window); }

// --- Accessibility -----------------------------------------------------------

std::unique_ptr<AxApplication> SimDesktop::application(int pid) {
    // A pid of 0 or below gives no application. Any positive pid gives one, even without a
    // scripted element.
    if (pid <= 0) return nullptr;
    return std::make_unique<App>(*this, pid);
}

// Returns a shared immutable snapshot, so callers can read it after the lock is dropped.
std::shared_ptr<const SimElement> SimDesktop::element_request(int pid) {
    std::chrono::milliseconds limit;
    {
        std::lock_guard lock(mutex_);
        auto it = elements_.find(pid);
        if (it == elements_.end()) {
            auto nothing = std::make_shared<SimElement>();
            nothing->error = ax_error::no_value;
            return nothing;
        }
        // A hanging element releases the lock before sleeping, so other calls can go on while it
        // waits.
        if (!it->second->hangs) return it->second;
        limit = messaging_timeout_;
    }
    // On a manual clock this blocks until a test advances time by the messaging timeout, and then
    // the caller gets null. The timeout is read once per request.
    clock_.sleep_for(limit);
    return nullptr;
}

// --- Clipboard and keys ------------------------------------------------------

CopyResult SimDesktop::copy(std::string_view text) {
    std::lock_guard lock(mutex_);
    // Without a scripted result, a default CopyResult with an empty error is used. A result with
    // an error leaves the clipboard unchanged.
    CopyResult result = copy_result_.value_or(CopyResult{{}, true});
    if (result.error.empty()) clipboard_ = std::string(text);
    return result;
}

bool SimDesktop::post_paste_key(bool down, const std::optional<FrontApp>& front) {
    std::lock_guard lock(mutex_);
    apply_due_activation();
    // fail_keys_after counts down. With 2, two keystrokes are posted and recorded, and every later
    // one fails until the limit is changed. Pending activations are applied first, so the record
    // names the application in front at that moment, or an empty id when there is none.
    if (keys_before_failure_ && *keys_before_failure_ == 0) return false;
    if (keys_before_failure_) --*keys_before_failure_;
    keystrokes_.push_back({down, front_ ? front_->bundle_id : std::string(), clock_.monotonic_now()});
    return true;
}

// --- Permissions -------------------------------------------------------------

bool SimDesktop::accessibility_trusted(bool prompt) {
    std::lock_guard lock(mutex_);
    // Prompts only when asked to and not yet trusted. The prompt is recorded, and it grants trust
    // only when requests_grant is set.
    if (prompt && !permissions_.accessibility) {
        prompts_.push_back("accessibility");
        if (permissions_.requests_grant) permissions_.accessibility = true;
    }
    return permissions_.accessibility;
}

bool SimDesktop::post_event_allowed() {
    std::lock_guard lock(mutex_);
    return permissions_.post_event;
}

bool SimDesktop::request_post_event() {
    std::lock_guard lock(mutex_);
    // Unlike accessibility, this records a prompt on every request, even when already allowed.
    prompts_.push_back("post_event");
    if (permissions_.requests_grant) permissions_.post_event = true;
    return permissions_.post_event;
}

bool SimDesktop::listen_event_allowed() {
    std::lock_guard lock(mutex_);
    return permissions_.listen_event;
}

bool SimDesktop::request_listen_event() {
    std::lock_guard lock(mutex_);
    prompts_.push_back("listen_event");
    if (permissions_.requests_grant) permissions_.listen_event = true;
    return permissions_.listen_event;
}

std::optional<int> SimDesktop::microphone_authorisation() {
    std::lock_guard lock(mutex_);
    return permissions_.microphone;
}

void SimDesktop::start_microphone_probe() {
    std::lock_guard lock(mutex_);
    prompts_.push_back("microphone");
    // Only a grant changes the authorisation. Otherwise it stays as scripted, which may be no
    // value.
    if (permissions_.requests_grant) permissions_.microphone = authorisation::authorised;
}

int SimDesktop::speech_authorisation() {
    std::lock_guard lock(mutex_);
    return permissions_.speech;
}

void SimDesktop::request_speech_authorisation() {
    std::lock_guard lock(mutex_);
    prompts_.push_back("speech");
    if (permissions_.requests_grant) permissions_.speech = authorisation::authorised;
}

std::optional<std::string> SimDesktop::secure_input_app() {
    std::lock_guard lock(mutex_);
    return permissions_.secure_input_app;
}

// --- Share, settings, sounds, login ------------------------------------------

std::optional<std::string> SimDesktop::share(const std::string&, const std::string& text, const ShareRect&) {
    std::lock_guard lock(mutex_);
    // With a scripted error nothing is recorded. Only the text is kept from a successful share.
    if (share_error_) return share_error_;
    shared_.push_back(text);
    return std::nullopt;
}

void SimDesktop::open_privacy(std::string_view pane) {
    std::lock_guard lock(mutex_);
    opened_.push_back("privacy:" + std::string(pane));
}
void SimDesktop::open_accessibility() {
    std::lock_guard lock(mutex_);
    opened_.push_back("accessibility");
}
void SimDesktop::open_sound_input() {
    std::lock_guard lock(mutex_);
    opened_.push_back("sound_input");
}
void SimDesktop::open_keyboard() {
    std::lock_guard lock(mutex_);
    opened_.push_back("keyboard");
}
void SimDesktop::free_fn_key() {
    std::lock_guard lock(mutex_);
    ++fn_key_fixes_;
}
bool SimDesktop::dictation_on_fn() {
    std::lock_guard lock(mutex_);
    return dictation_on_fn_;
}

void SimDesktop::play(DictationSound sound, double volume) {
    std::lock_guard lock(mutex_);
    sounds_.emplace_back(sound, volume);
}

std::optional<std::string> SimDesktop::set_enabled(bool enabled) {
    std::lock_guard lock(mutex_);
    // Only enabling can fail. Disabling always succeeds and records false.
    if (enabled && login_error_) return login_error_;
    login_enabled_ = enabled;
    return std::nullopt;
}

}  // namespace kelvo::platform
