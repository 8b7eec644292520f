#pragma once
// The Linux shell: GTK 3 windows, each holding one WebKitGTK view of the page.
// GTK types stay in the .cpp so the core can include this without GTK flags.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/shell.h"

namespace kelvo::platform {

// The text handling between the shell and the page: pure, so tests can reach it.
namespace gtk_page_text {

// One call posted by the page: {"id": N, "cmd": NAME, "args": {...}}.
struct PageCall {
    std::optional<nlohmann::json> id;  // set whenever the message had a numeric id
    std::string cmd;
    nlohmann::json args = nlohmann::json::object();
    std::string error;  // "bad_request: ..." when the message is unusable
};
PageCall parse_page_call(std::string_view text);

// Scripts evaluated in a view. event_script is null when the payload is not JSON,
// since it is pasted into the page as code.
std::string answer_script(const nlohmann::json& id, std::string_view reply_json);
std::optional<std::string> event_script(std::string_view name, std::string_view payload_json);

// "kelvo://app/assets/a.js?v=1" -> "assets/a.js"; null for other hosts or bad escapes.
std::optional<std::string> asset_path(std::string_view uri);

bool is_hex_colour(std::string_view text);             // "#RRGGBB"
bool theme_name_is_dark(std::string_view theme_name);  // "Adwaita-dark", "Foo:dark"

}  // namespace gtk_page_text

class GtkShell final : public Shell {
public:
    // Starts GTK on the calling thread, which becomes the main thread, and
    // creates both windows. Null with `error` set when there is no display.
    // `data_dir` holds the page's stored data (webkit/ beneath it).
    static std::unique_ptr<GtkShell> create(const std::string& data_dir, std::string& error);
    ~GtkShell() override;

    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    std::optional<WindowState> window(const std::string& label) override;
    void show_window(const std::string& label) override;
    void hide_window(const std::string& label) override;
    Theme window_theme(const std::string& label) override;
    void set_background(const std::string& label, const std::string& hex_colour) override;
    void set_theme_handler(std::function<void(const std::string& label, Theme theme)> handler) override;

    void deliver_event(const std::string& target, const std::string& name,
                       const std::string& payload_json) override;

    void run_on_main(std::function<void()> task) override;
    int run_event_loop(std::function<void()> setup) override;
    bool request_exit(int code) override;

    struct Impl;

private:
    explicit GtkShell(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kelvo::platform
