// Process entry: log, banner, platform, shell, event loop.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/bridge/browser_transport.h"
#include "app/bridge/window_transport.h"
#include "app/command_modules.h"
#include "app/config.h"
#include "app/data_dir.h"
#include "app/exit_guard.h"
#include "app/handle.h"
#include "app/log.h"
#include "app/options.h"
#include "app/page_assets.h"
#include "app/setup.h"
#include "app/sim_control.h"
#include "dictation/capture.h"
#include "dictation/models_command.h"
#include "app/transcribe_command.h"
#include "platform/backend.h"
#include "platform/headless_shell.h"
#ifdef KELVO_WITH_GTK
#include "platform/linux/tray_icon_file.h"
#include "platform/linux/windows_module.h"
#endif
#include "platform/text/log_text.h"
#include "rescue/handoff.h"

namespace {

using namespace kelvo;

void write_fd(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// What the process runs on besides the backend; kept alive until the process ends.
struct Page {
    std::unique_ptr<bridge::BrowserTransport> browser;
    sim_control::Facilities sim;
};

// The page in a browser: windows are records, events stream to the tabs.
std::string serve_page(platform::Backend& b, Page& page, const Options& o) {
    auto shell = std::make_unique<platform::HeadlessShell>(config::window_states());
    page.browser = std::make_unique<bridge::BrowserTransport>();
    auto* hub = &page.browser->hub();
    shell->set_sink([hub](const platform::DeliveredEvent& e) { hub->publish(e.target, e.name, e.payload_json); });
    bridge::BrowserTransport::SimControl control;
    if (o.sim) {
        page.sim = {shell.get(), hub, b.sim};
        control = [sim = &page.sim](const nlohmann::ordered_json& request) { return sim_control::handle(*sim, request); };
    }
    b.shell = std::move(shell);
    const int port = o.port >= 0 ? o.port : config::default_serve_port;
    if (auto error = page.browser->start(port, control)) return *error;
    return {};
}

#ifdef KELVO_WITH_GTK
// The desktop windows: the shell gets the page's files and its messages' handler from us.
platform::GtkShellOptions desktop_shell_options() {
    platform::GtkShellOptions options;
    options.windows.assign(config::windows.begin(), config::windows.end());
    options.data_dir = data_dir::ensure();
    options.application_name = std::string(config::product_name);
    options.page_files = [](std::string_view path) -> std::optional<platform::PageFile> {
        const page::Asset* asset = page::find_asset(path);
        if (!asset) return std::nullopt;
        return platform::PageFile{asset->mime, asset->bytes};
    };
    options.page_entry = std::string(config::page_entry);
    if (config::page_from_dev_server) options.dev_server = "http://localhost:" + std::to_string(config::dev_server_port);
    options.on_message = bridge::on_window_message;
    options.bar_window = "pill";
    options.focus_window = "main";
    options.log = [](const std::string& line) { log::line(line); };
    return options;
}
#endif

// The pending reminders outlast the process, in the application data directory.
std::string reminders_file() {
    const std::string dir = data_dir::ensure();
    return dir.empty() ? std::string() : dir + "/reminders.json";
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);  // a closed socket or pipe is an error value, not a reason to die
    auto parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "kelvo-flow: %s\n%s", parsed.error.c_str(), usage().c_str());
        return 2;
    }
    const Options& o = parsed.options;
    if (o.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (o.transcribe_file) return app::run_transcribe_command(*o.transcribe_file, o.transcribe_prompt);
    if (o.models) return *o.models == "download" ? dictation::run_models_download(o.models_force) : dictation::run_models_list();
    if (o.handoff) {
        if (auto handoff_error = rescue::hand_over(rescue::handoff_socket_path(), *o.handoff)) {
            std::fprintf(stderr, "kelvo-flow: %s\n", handoff_error->c_str());
            return 1;
        }
        return 0;
    }
    if (o.version) {
        std::printf("%s %s\n", std::string(config::product_name).c_str(), std::string(config::version).c_str());
        return 0;
    }

    // The page address goes to the terminal that started us, never into the log.
    const int console_fd = ::dup(STDOUT_FILENO);
    log::open_process_log(o.log_path, config::log_size_limit);
    log::line(log::banner(static_cast<long>(::getpid())));

    // --sim keeps the session in memory and scripts every facility.
    platform::Backend b = o.sim ? platform::sim_backend(sim_control::backend_params())
                                : platform::linux_backend({std::string(config::windows[0].title), data_dir::home(),
                                                           dictation::probe_microphone,
                                                           [](const std::string& line) { log::line(line); },
                                                           reminders_file()});
    Page page;

    std::string error;
#ifdef KELVO_WITH_GTK
    const char* display = std::getenv("DISPLAY");
    if (!o.sim && !o.serve && display && *display) {
        std::string gtk_error;
        // The windows' module (GTK, WebKitGTK) is loaded only here: serving the page never maps it.
        if (auto gtk = platform::load_windows(desktop_shell_options(), gtk_error)) {
            b.bar_panel = platform::windows_bar_panel(*gtk);
            b.shell = std::move(gtk);
            // The tray item needs GTK too, so it comes with the windows.
            b.tray = platform::load_tray(*b.shell, {platform::tray_icon_folder(std::getenv("XDG_RUNTIME_DIR"), ::geteuid()),
                                                    [](const std::string& line) { log::line(line); }});
            setup::set_windowed(true);
        } else log::line("[ui] cannot open windows (" + text::for_log(gtk_error, log::limits().name_bytes) + "): showing the page in a browser instead");
    }
#endif
    if (!b.shell) error = serve_page(b, page, o);
    if (!error.empty()) {
        log::line("[ui] cannot start: " + error);
        write_fd(console_fd, "kelvo-flow: " + error + "\n");
        ::_exit(1);
    }
    app::set_handle(app::handle_for(b));
    app::install_all_commands();
    // The address is told only once every command answers: a caller that starts on it never
    // meets a command that is not there yet.
    if (page.browser)
        write_fd(console_fd, std::string(config::product_name) + " page: " + page.browser->page_address() + "\n");
    if (console_fd >= 0) ::close(console_fd);
    b.shell->set_theme_handler(setup::on_theme_changed);
    const int code = b.shell->run_event_loop(setup::run);
    std::fflush(nullptr);
    exit_guard::run_after_exit();  // a restart replaces the process here
    // Detached workers may still be running: end without static destruction under their feet.
    ::_exit(code);
}
