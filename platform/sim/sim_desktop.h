#pragma once
// A scripted desktop: front application, focused elements, clipboard, keystrokes,
// permissions, settings, sounds, share picker and login item, all recorded and all
// answerable as a test says. Time-driven behaviour (an activation that takes a
// while, an element that hangs) follows the clock it is given.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/desktop.h"

namespace kelvo::platform {

struct SimElement {
    int error = 0;  // non-zero: reading the focused element fails with this code
    std::optional<std::string> role, subrole, placeholder, description, title;
    std::optional<TextRange> range;
    std::optional<std::u16string> value;
    bool counts_characters = false;  // offsets count characters (as AT-SPI does), not UTF-16 code units
    bool hangs = false;              // every request waits out the messaging limit, then fails
};

struct SimKeystroke {
    bool down = false;
    std::string front_bundle_id;  // of the front application when posted ("" when none)
    std::chrono::steady_clock::time_point at;
};

struct SimActivation {
    std::string by;  // "bundle_id" or "name"
    std::string target;
    WindowId window = 0;  // the window asked for (0: none)
};

struct SimPermissionState {
    bool accessibility = true;
    bool post_event = true;
    bool listen_event = true;
    std::optional<int> microphone = 3;
    int speech = 3;
    std::optional<std::string> secure_input_app;
    bool requests_grant = false;  // a request grants what it asks for
};

class SimDesktop final : public FrontApps,
                         public Accessibility,
                         public Clipboard,
                         public KeyPoster,
                         public Permissions,
                         public SharePicker,
                         public SystemSettings,
                         public SoundPlayer,
                         public LoginItem {
public:
    explicit SimDesktop(Clock& clock);

    Desktop desktop();

    // --- Scripting --------------------------------------------------------
    void set_front(std::optional<FrontApp> app, std::string error = "No frontmost application");
    void set_main_window_focused(bool focused);
    // Windows of applications that activation can bring to the front, after `delay`; one entry per
    // window, in stacking order (the last one is on top).
    void set_running(std::vector<FrontApp> apps, std::chrono::milliseconds activation_delay = {});
    void set_element(int pid, SimElement element);
    void set_copy_result(CopyResult result);  // the answer of every later copy
    void set_clipboard(std::string text);
    // Key events after the first `posted` ones cannot be made (empty: every one can).
    void fail_keys_after(std::optional<std::size_t> posted);
    void set_permissions(const SimPermissionState& state);
    void set_dictation_on_fn(bool on);
    void set_share_error(std::optional<std::string> error);
    void set_login_error(std::optional<std::string> error);

    // --- Records ----------------------------------------------------------
    std::string clipboard() const;
    std::vector<SimKeystroke> keystrokes() const;
    std::vector<SimActivation> activations() const;
    SimPermissionState permission_state() const;
    std::vector<std::string> prompts() const;     // every request that could show a system prompt
    std::vector<std::string> opened() const;      // settings pages, e.g. "privacy:Microphone", "keyboard"
    int fn_key_fixes() const;
    std::vector<std::pair<DictationSound, double>> sounds() const;
    std::vector<std::string> shared_texts() const;
    std::optional<bool> login_enabled() const;  // empty until set
    int value_reads() const;                    // how often an element's value (or its length) was read
    std::size_t value_units_read() const;       // how many code units of values were handed out
    std::chrono::milliseconds messaging_timeout() const;
    int manual_accessibility_calls() const;

    // --- The facilities ---------------------------------------------------
    FrontAppQuery front_app() override;
    bool main_window_focused() override;
    bool activate_by_bundle_id(const std::string& bundle_id, WindowId window) override;
    bool activate_by_name(const std::string& name, WindowId window) override;

    std::unique_ptr<AxApplication> application(int pid) override;

    CopyResult copy(std::string_view text) override;
    bool post_paste_key(bool down, const std::optional<FrontApp>& front) override;

    bool accessibility_trusted(bool prompt) override;
    bool post_event_allowed() override;
    bool request_post_event() override;
    bool listen_event_allowed() override;
    bool request_listen_event() override;
    std::optional<int> microphone_authorisation() override;
    void start_microphone_probe() override;
    int speech_authorisation() override;
    void request_speech_authorisation() override;
    std::optional<std::string> secure_input_app() override;

    std::optional<std::string> share(const std::string& window_label, const std::string& text,
                                     const ShareRect& page_rect) override;

    void open_privacy(std::string_view pane) override;
    void open_accessibility() override;
    void open_sound_input() override;
    void open_keyboard() override;
    void free_fn_key() override;
    bool dictation_on_fn() override;

    void play(DictationSound sound, double volume) override;

    std::optional<std::string> set_enabled(bool enabled) override;

private:
    class App;
    class Element;
    friend class App;
    friend class Element;

    void apply_due_activation();  // under the lock
    bool activate(const std::string& by, const std::string& target, WindowId window);
    // A request to an element: waits out the limit when it hangs. Returns the element, or null.
    // Shared, not copied, so a document of megabytes costs a test nothing per request.
    std::shared_ptr<const SimElement> element_request(int pid);

    Clock& clock_;
    mutable std::mutex mutex_;
    std::optional<FrontApp> front_;
    std::string front_error_ = "No frontmost application";
    bool main_window_focused_ = false;
    std::vector<FrontApp> running_;
    std::chrono::milliseconds activation_delay_{0};
    std::optional<std::pair<FrontApp, std::chrono::steady_clock::time_point>> pending_activation_;
    std::map<int, std::shared_ptr<const SimElement>> elements_;
    std::chrono::milliseconds messaging_timeout_{0};
    int manual_accessibility_calls_ = 0;
    int value_reads_ = 0;
    std::size_t value_units_read_ = 0;
    std::string clipboard_;
    std::optional<CopyResult> copy_result_;
    std::vector<SimKeystroke> keystrokes_;
    std::optional<std::size_t> keys_before_failure_;
    std::vector<SimActivation> activations_;
    SimPermissionState permissions_;
    std::vector<std::string> prompts_;
    std::vector<std::string> opened_;
    int fn_key_fixes_ = 0;
    bool dictation_on_fn_ = false;
    std::vector<std::pair<DictationSound, double>> sounds_;
    std::vector<std::string> shared_;
    std::optional<std::string> share_error_;
    std::optional<std::string> login_error_;
    std::optional<bool> login_enabled_;
};

}  // namespace kelvo::platform
