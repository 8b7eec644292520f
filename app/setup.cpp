#include "app/setup.h"

#include "app/config.h"
#include "app/handle.h"
#include "dictation/session.h"
#include "dictation/whisper_engine.h"
#include "system/commands.h"

namespace kelvo::setup {
namespace {

void apply_main_window_colour() {
    auto* shell = app::handle().shell;
    if (!shell || !shell->window("main")) return;
    shell->set_background("main", background_for(shell->window_theme("main")));
}

// Steps whose modules are not in this build yet: each keeps its place in the order.
void start_speech_model_prewarm() { dictation::start_prewarm(); }
void start_english_recogniser_lookup() { dictation::start_english_locale_lookup(); }
void install_notification_bridge() {}
void read_saved_bar_position() {}
void make_voice_bar_panel() {}
void free_fn_key_for_dictation() { system::free_fn_key_for_dictation(); }
void start_updater_task() {}
void write_permission_report() { system::write_permission_report(); }
void start_system_watch_and_watchdog() {}
void create_menu_bar_item() {}
void add_dock_menu() {}
void start_bar_tracker_and_fn_poller() {}

}  // namespace

std::string background_for(platform::Theme theme) {
    return std::string(theme == platform::Theme::dark ? config::dark_background : config::light_background);
}

void on_theme_changed(const std::string& label, platform::Theme theme) {
    if (label != "main") return;
    if (auto* shell = app::handle().shell) shell->set_background("main", background_for(theme));
}

void run() {
    apply_main_window_colour();
    start_speech_model_prewarm();
    start_english_recogniser_lookup();
    install_notification_bridge();
    read_saved_bar_position();
    make_voice_bar_panel();
    free_fn_key_for_dictation();
    start_updater_task();
    write_permission_report();
    start_system_watch_and_watchdog();
    create_menu_bar_item();
    add_dock_menu();
    start_bar_tracker_and_fn_poller();
}

}  // namespace kelvo::setup
