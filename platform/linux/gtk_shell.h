#pragma once
// The Linux shell: GTK 3 windows, each holding one WebKitGTK view of the page.
// Like a web-view library it knows nothing of the application: the caller gives it
// the windows, the page's files and the handler of the page's messages.
// GTK types stay out of this header so the core can include it without GTK flags.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bar_panel.h"
#include "platform/shell.h"

namespace kelvo::platform {

struct GtkShellOptions {
    std::vector<WindowConfig> windows;
    std::string data_dir;          // the page's stored data (webkit/ beneath it)
    std::string application_name;  // as the desktop shows it
    PageFiles page_files;          // answers kelvo://app/PATH
    std::string page_entry = "index.html";
    std::string dev_server;        // "http://localhost:1420": load the page from there instead
    PageMessages on_message;
    std::string bar_window;    // the window made a panel by `bar_panel()` ("" for none)
    std::string focus_window;  // the window whose focus the panel reports
    std::function<void(const std::string& line)> log;  // the shell's diagnostics, one line each
};

class GtkShell final : public Shell {
public:
    // Starts GTK on the calling thread, which becomes the main thread, and
    // creates the windows. Null with `error` set when there is no display.
    static std::unique_ptr<GtkShell> create(GtkShellOptions options, std::string& error);
    ~GtkShell() override;

    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    std::optional<WindowState> window(const std::string& label) override;
    void show_window(const std::string& label) override;
    void hide_window(const std::string& label) override;
    Theme window_theme(const std::string& label) override;
    void set_background(const std::string& label, const std::string& hex_colour) override;
    std::optional<std::string> begin_window_drag(const std::string& label) override;
    void set_theme_handler(std::function<void(const std::string& label, Theme theme)> handler) override;

    void deliver_event(const std::string& target, const std::string& name,
                       const std::string& payload_json) override;

    void run_on_main(std::function<void()> task) override;
    int run_event_loop(std::function<void()> setup) override;
    bool request_exit(int code) override;

    // The bar window's panel facility; lives as long as the shell.
    BarPanel* bar_panel();

    struct Impl;

private:
    explicit GtkShell(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kelvo::platform
