#pragma once
// The sim's keys: a timeline of key changes played on the clock (tests and `/sim` script it),
// and Esc and the global shortcuts, which reach their handlers only while grabbed.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/key_watch.h"

namespace kelvo::platform {

class SimKeys final : public KeyWatch {
public:
    explicit SimKeys(Clock& clock);

    std::optional<std::string> start(const std::string& dictation_keysym, KeyChangeSink sink) override;
    std::optional<std::string> grab_escape(bool on, std::function<void()> on_escape) override;
    std::optional<std::string> grab_shortcut(int id, const Shortcut& shortcut, std::function<void()> on_press) override;
    std::optional<std::string> release_shortcut(int id) override;

    struct Step {
        KeyInput input = KeyInput::other_key;
        bool down = false;
        std::chrono::milliseconds after_ms{0};  // wait this long on the clock before the change
    };
    // Plays the steps in order on a thread of its own; each change carries the clock's time.
    // False when nobody has started listening yet.
    bool play(std::vector<Step> steps);
    // Delivers one change at once, on the calling thread, stamped with the clock's time.
    bool deliver(KeyInput input, bool down);
    // Presses Esc: true when it was grabbed (the handler ran).
    bool press_escape();
    // Presses a shortcut: true when it was grabbed (its handler ran).
    bool press_shortcut(const Shortcut& shortcut);
    // When a timeline is left to play, its thread's steps; zero once it has all been delivered.
    int pending_steps() const;

    struct Status {
        bool started = false;
        std::string dictation_keysym;
        bool escape_grabbed = false;
        int escape_grabs = 0;  // how many times it was taken
        std::optional<std::string> fail_escape;
        std::vector<Shortcut> shortcuts;  // grabbed now, by id
        int shortcut_grabs = 0;           // how many grabs were asked for and given
        std::optional<std::string> fail_shortcut;
        // The latest change handed to the listener, with the clock's time (a benchmark times
        // from a release).
        std::optional<KeyChange> last_change;
    };
    Status status() const;
    // The next grabs of Esc fail with this text (nothing: they succeed).
    void fail_escape_grab(std::optional<std::string> error);
    // The next grabs of shortcuts fail with this text, as when another application holds
    // them (nothing: they succeed).
    void fail_shortcut_grab(std::optional<std::string> error);

private:
    Clock& clock_;
    mutable std::mutex mutex_;
    KeyChangeSink sink_;
    std::mutex play_mutex_;  // one timeline at a time, in the order they were asked for
    std::function<void()> on_escape_;
    struct Grab {
        Shortcut shortcut;
        std::function<void()> on_press;
    };
    std::map<int, Grab> shortcuts_;
    Status status_;
    int pending_ = 0;
};

}  // namespace kelvo::platform
