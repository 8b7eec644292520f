/*
 * Runs the start-up steps in a fixed order inside the event loop, and keeps the main window's
 * background in line with its theme. Each step is a named function pointer. run_steps catches
 * whatever a step throws, logs it and goes on, so one failing step does not stop the ones after
 * it. windowed_start is set through set_windowed before run, and it decides whether the key
 * watchers start at once or wait for the desktop facilities to load.
 */
#include "app/setup.h"

#include "app/config.h"
#include "app/handle.h"
#include "app/log.h"
#include "dictation/session.h"
#include "dictation/whisper_engine.h"
#include "notes/reminders.h"
#include "gestures/gestures.h"
#include "platform/text/log_text.h"
#include "rescue/handoff.h"
#include "rescue/menu_bar.h"
#include "rescue/rescue.h"
#include "system/commands.h"
#include "updater/commands.h"
#include "voice_bar/bar.h"
#include "voice_bar/bar_tracker.h"

namespace kelvo::setup {
namespace {

// Stays false unless set_windowed(true) is called before run.
bool windowed_start = false;

void apply_main_window_colour() {
    auto* shell = app::handle().shell;
    // Returns quietly when there is no shell yet or no window labelled main.
    if (!shell || !shell->window("main")) return;
    shell->set_background("main", background_for(shell->window_theme("main")));
}

// Steps whose modules are not in this build yet: each keeps its place in the order.
void start_speech_model_prewarm() { dictation::start_prewarm(); }
void start_english_recogniser_lookup() { dictation::start_english_locale_lookup(); }
void install_notification_bridge() { notes::install_notification_bridge(); }
void read_saved_bar_position() { voice_bar::load_saved_position(); }
void make_voice_bar_panel() { voice_bar::make_panel(); }
void free_fn_key_for_dictation() { system::free_fn_key_for_dictation(); }
void start_updater_task() { updater::start(); }
void write_permission_report() { system::write_permission_report(); }
void start_system_watch_and_watchdog() { rescue::start_watchdogs(); }
void create_menu_bar_item() { rescue::create_menu_bar_item(); }
void add_dock_menu() { rescue::start_handoff_listener(rescue::handoff_socket_path()); }
// A serving process reads the keys once the desktop facilities are loaded (their first use);
// a windowed one at once.
void start_bar_tracker_and_fn_poller() {
    const auto desktop = app::handle().desktop;
    const auto start = [] {
        voice_bar::start_bar_tracker();
        gestures::start_key_gestures();
    };
    // With no when_loaded hook there is nothing to wait for, so the watchers start at once, as
    // they do in a windowed start.
    if (windowed_start || !desktop.when_loaded) start();
    else desktop.when_loaded(start);
}

}  // namespace

std::string background_for(platform::Theme theme) {
    return std::string(theme == platform::Theme::dark ? config::dark_background : config::light_background);
}

void on_theme_changed(const std::string& label, platform::Theme theme) {
    // Theme changes of other windows are ignored; only main has a background that follows the
    // theme.
    if (label != "main") return;
    if (auto* shell = app::handle().shell) shell->set_background("main", background_for(theme));
}

void set_windowed(bool windowed) { windowed_start = windowed; }

void run() {
    // In this order; a step that fails is logged and the next one still runs.
    static constexpr Step steps[] = {
        {"main window colour", apply_main_window_colour},
        {"speech model pre-warm", start_speech_model_prewarm},
        {"English recogniser look-up", start_english_recogniser_lookup},
        {"notification bridge", install_notification_bridge},
        {"saved bar position", read_saved_bar_position},
        {"Voice Bar panel", make_voice_bar_panel},
        {"fn key for dictation", free_fn_key_for_dictation},
        {"updater task", start_updater_task},
        {"permission report", write_permission_report},
        {"system watch and watchdog", start_system_watch_and_watchdog},
        {"menu-bar item", create_menu_bar_item},
        {"dock menu", add_dock_menu},
        {"bar tracker and fn poller", start_bar_tracker_and_fn_poller},
    };
    run_steps(steps);
}

void run_steps(std::span<const Step> steps) {
    for (const Step& step : steps) {
        std::string failure;
        try {
            // continue skips the log line when the step returns normally; only a caught exception
            // reaches it.
            step.run();
            continue;
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            // Exceptions not derived from std::exception are caught too and logged under a fixed
            // text.
            failure = "unknown exception";
        }
        // The failure text goes through text::for_log with the 200-byte name limit from
        // log::limits.
        log::line("[core] setup: " + std::string(step.name) +
                  " failed: " + text::for_log(failure, log::limits().name_bytes));
    }
}

}  // namespace kelvo::setup
