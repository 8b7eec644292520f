/*
 * Loads the desktop module only when a facility is first asked for. State holds the loader, a once
 * flag and the loaded facilities. Proxy implements every facility interface itself, and each call
 * goes through State::get, which runs the loader at most once and then forwards to the loaded
 * record or returns a fallback: false, null, nullopt or an "unavailable" message. Tasks given to
 * when_loaded wait in State until that first attempt ends, whether it succeeded or failed, and
 * later ones run at once. Settings pages and the login item are owned by Proxy and never trigger
 * the load.
 */
#include "platform/linux/lazy_desktop.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/linux/linux_settings.h"
#include "platform/linux/module_build.h"
#include "platform/linux/module_loader.h"
#include "platform/linux/xdg_autostart.h"

namespace kelvo::platform {

// Opens the module file and looks up its entry symbol. If the symbol is missing, the opener's
// error is passed back and nothing is created. Otherwise the entry is called with this build's id,
// the params and `error` for the module to fill, and the caller takes the returned pointer.
DesktopFacilities* load_desktop_module(const DesktopModuleParams& params, std::string& error) {
    const ModuleEntry entry = open_module(desktop_module_file, desktop_module_entry);
    if (!entry.symbol) {
        error = entry.error;
        return nullptr;
    }
    auto* create = reinterpret_cast<DesktopCreate*>(entry.symbol);
    return create(module_build_id, &params, &error);
}

// Shared by shared_ptr between LazyDesktop, the Proxy and every when_loaded closure, so a copied
// Desktop record's closure keeps it alive.
struct LazyDesktop::State {
    Loader loader;
    Log log;
    std::once_flag once;
    std::unique_ptr<DesktopFacilities> facilities;  // written once, inside `once`
    Desktop desktop;                                // the facilities' record, likewise
    // Set last inside the once block, so a true reading in loaded() comes after facilities and
    // desktop were written; it can be read without touching `once`.
    std::atomic<bool> attempted{false};

    std::mutex waiting_mutex;
    bool done = false;  // the load was attempted and the waiting tasks were taken
    std::vector<std::function<void()>> waiting;

    // The loaded facilities, or null when they cannot be loaded.
    DesktopFacilities* get() {
        // Only the thread that ran the loader sees `first` true, so the waiting tasks are drained
        // once. They are drained outside call_once because a task that called get again inside it
        // would block on the same flag.
        bool first = false;
        std::call_once(once, [&] {
            first = true;
            std::string error;
            // A throwing loader counts as a failed attempt; without the catch, call_once would
            // pass the exception on and leave the flag unset, so a later call would retry the
            // load.
            try {
                facilities.reset(loader(error));
            } catch (const std::exception& e) {
                error = e.what();
            }
            // The record is copied once here, so Proxy::desktop can hand out a pointer to it
            // without calling into the module on every use.
            if (facilities) desktop = facilities->desktop();
            else if (log) log("[desktop] cannot load the desktop facilities (" + error + ")");
            // Also set on failure: later calls get null straight from call_once and never retry.
            attempted = true;
        });
        if (first) run_waiting();
        return facilities.get();
    }

    // done is set in the same locked step as the swap, so no task can be queued after the swap and
    // left unrun. The tasks run after the lock is released, so a task may call when_loaded itself.
    void run_waiting() {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(waiting_mutex);
            done = true;
            tasks.swap(waiting);
        }
        for (auto& task : tasks) task();
    }

    // Tasks run whether the load succeeded or failed. Before the attempt they are queued;
    // afterwards they run at once on the caller's thread.
    void when_loaded(std::function<void()> task) {
        {
            std::lock_guard lock(waiting_mutex);
            if (!done) {
                waiting.push_back(std::move(task));
                return;
            }
        }
        // Runs outside the lock for the same reason as in run_waiting.
        task();
    }
};

namespace {
constexpr const char* unavailable = "the desktop facilities are unavailable";
}

// Every X11 / AT-SPI / PulseAudio facility behind one object: each call loads the module once
// and forwards, or answers as a desktop without that facility.
class LazyDesktop::Proxy final : public FrontApps,
                                 public Accessibility,
                                 public Clipboard,
                                 public KeyPoster,
                                 public Permissions,
                                 public SharePicker,
                                 public SoundPlayer,
                                 public KeyWatch,
                                 public AudioInput {
public:
    // settings_ and login_ are built here from the runner and params rather than from the module,
    // so they work without loading anything.
    Proxy(std::shared_ptr<State> state, ProcessRunner& runner, const DesktopModuleParams& p)
        : state_(std::move(state)),
          settings_(runner),
          login_(p.executable, p.home, p.autostart_entry_path) {}

    // Apps, accessibility, clipboard, keys, permissions, share and sounds all point at this proxy;
    // settings and login point at its own members.
    Desktop record() {
        Desktop d{this, this, this, this, this, this, &settings_, this, &login_};
        d.key_watch = this;
        // Captures the State rather than the proxy, so the closure only needs the State to stay
        // alive.
        d.when_loaded = [state = state_](std::function<void()> task) { state->when_loaded(std::move(task)); };
        return d;
    }

    FrontAppQuery front_app() override {
        // Each method below first calls desktop(), which loads on first use; when that gives null,
        // the method returns its own fallback.
        if (auto* d = desktop()) return d->apps->front_app();
        return {std::nullopt, unavailable};
    }
    bool main_window_focused() override {
        auto* d = desktop();
        return d && d->apps->main_window_focused();
    }
    bool activate_by_bundle_id(const std::string& bundle_id, WindowId window) override {
        auto* d = desktop();
        return d && d->apps->activate_by_bundle_id(bundle_id, window);
    }
    bool activate_by_name(const std::string& name, WindowId window) override {
        auto* d = desktop();
        return d && d->apps->activate_by_name(name, window);
    }

    std::unique_ptr<AxApplication> application(int pid) override {
        auto* d = desktop();
        return d ? d->accessibility->application(pid) : nullptr;
    }

    CopyResult copy(std::string_view text) override {
        if (auto* d = desktop()) return d->clipboard->copy(text);
        return {unavailable, false};
    }
    bool post_paste_key(bool down, const std::optional<FrontApp>& front) override {
        auto* d = desktop();
        return d && d->keys->post_paste_key(down, front);
    }

    bool accessibility_trusted(bool prompt) override {
        auto* d = desktop();
        return d && d->permissions->accessibility_trusted(prompt);
    }
    bool post_event_allowed() override {
        auto* d = desktop();
        return d && d->permissions->post_event_allowed();
    }
    bool request_post_event() override {
        auto* d = desktop();
        return d && d->permissions->request_post_event();
    }
    bool listen_event_allowed() override {
        auto* d = desktop();
        return d && d->permissions->listen_event_allowed();
    }
    bool request_listen_event() override {
        auto* d = desktop();
        return d && d->permissions->request_listen_event();
    }
    std::optional<int> microphone_authorisation() override {
        auto* d = desktop();
        return d ? d->permissions->microphone_authorisation() : std::nullopt;
    }
    void start_microphone_probe() override {
        if (auto* d = desktop()) d->permissions->start_microphone_probe();
    }
    int speech_authorisation() override {
        auto* d = desktop();
        return d ? d->permissions->speech_authorisation() : authorisation::denied;
    }
    void request_speech_authorisation() override {
        if (auto* d = desktop()) d->permissions->request_speech_authorisation();
    }
    std::optional<std::string> secure_input_app() override {
        auto* d = desktop();
        return d ? d->permissions->secure_input_app() : std::nullopt;
    }

    std::optional<std::string> share(const std::string& window_label, const std::string& text,
                                     const ShareRect& page_rect) override {
        if (auto* d = desktop()) return d->share->share(window_label, text, page_rect);
        return std::string("share failed: ") + unavailable;
    }

    void play(DictationSound sound, double volume) override {
        if (auto* d = desktop()) d->sounds->play(sound, volume);
    }

    // The loaded record may carry no key watch; that case gets the same unavailable message as a
    // failed load.
    std::optional<std::string> start(const std::string& dictation_keysym, KeyChangeSink sink) override {
        auto* d = desktop();
        if (!d || !d->key_watch) return std::string(unavailable);
        return d->key_watch->start(dictation_keysym, std::move(sink));
    }
    std::optional<std::string> grab_escape(bool on, std::function<void()> on_escape) override {
        auto* d = desktop();
        if (!d || !d->key_watch) return std::string(unavailable);
        return d->key_watch->grab_escape(on, std::move(on_escape));
    }
    std::optional<std::string> grab_shortcut(int id, const Shortcut& shortcut, std::function<void()> on_press) override {
        auto* d = desktop();
        if (!d || !d->key_watch) return std::string(unavailable);
        return d->key_watch->grab_shortcut(id, shortcut, std::move(on_press));
    }
    std::optional<std::string> release_shortcut(int id) override {
        auto* d = desktop();
        if (!d || !d->key_watch) return std::string(unavailable);
        return d->key_watch->release_shortcut(id);
    }

    std::optional<AudioFormat> default_input_format(std::string& error) override {
        // Audio input is reached through the facilities object, not the Desktop record, which has
        // no audio field.
        if (auto* f = state_->get()) return f->audio_input().default_input_format(error);
        error = unavailable;
        return std::nullopt;
    }
    std::unique_ptr<AudioInputStream> build_stream(const AudioFormat& format, AudioDataCallback on_data,
                                                   AudioErrorCallback on_error, std::string& error) override {
        if (auto* f = state_->get())
            return f->audio_input().build_stream(format, std::move(on_data), std::move(on_error), error);
        error = unavailable;
        return nullptr;
    }

private:
    // One call both triggers the load and reports success. desktop is read only after get returns
    // non-null, and it was written inside call_once, which orders the write before this read.
    const Desktop* desktop() { return state_->get() ? &state_->desktop : nullptr; }

    std::shared_ptr<State> state_;
    LinuxSettings settings_;
    XdgAutostart login_;
};

// The default loader captures params by value, so the module receives a copy that lives as long as
// the loader.
LazyDesktop::LazyDesktop(DesktopModuleParams params, Log log, Loader loader) : state_(std::make_shared<State>()) {
    if (!loader) {
        loader = [params](std::string& error) { return load_desktop_module(params, error); };
    }
    state_->loader = std::move(loader);
    state_->log = std::move(log);
    // Dereferences params.runner, which must be non-null.
    proxy_ = std::make_unique<Proxy>(state_, *params.runner, params);
}

LazyDesktop::~LazyDesktop() = default;

Desktop LazyDesktop::desktop() { return proxy_->record(); }
AudioInput& LazyDesktop::audio_input() { return *proxy_; }
// Never triggers the load: it is false before first use and after a failed load.
bool LazyDesktop::loaded() const { return state_->attempted && state_->facilities; }

}  // namespace kelvo::platform
