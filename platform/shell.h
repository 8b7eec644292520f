#pragma once
// The application shell: the two windows, delivery of events into the page,
// the main-thread hand-off and the event loop.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kelvo::platform {

enum class Theme { light, dark };

// How a window is created (sizes in logical points).
struct WindowConfig {
    std::string_view label;
    std::string_view title;
    int width, height;
    int min_width, min_height;
    bool centred;
    bool resizable;
    bool visible_at_launch;
    bool focus_at_creation;
    bool decorations;
    bool transparent;
    bool shadow;
    bool always_on_top;
    bool all_workspaces;
    bool skip_taskbar;
    bool first_click_reaches_page;
    std::string_view background;  // "#RRGGBB", or "" for none
};

// What a shell that shows the page in web views needs from its caller, as a web-view
// library would: the page's files, and someone to answer the messages the page posts.

// One file of the page; its bytes stay valid for the life of the process.
struct PageFile {
    std::string_view mime;
    std::string_view bytes;
};
// The file at `path` ("index.html", "assets/a.js"), or nothing.
using PageFiles = std::function<std::optional<PageFile>(std::string_view path)>;

// Sends the answer to one call back into the page that posted it: `call_id` is the
// number the page gave the call, `reply_json` the answer ({"ok": ...} or {"err": ...}).
// Callable from any thread; only the first answer to a message is delivered.
using PageReply = std::function<void(const nlohmann::json& call_id, const std::string& reply_json)>;
// A message the page in window `label` posted; called on the main thread.
using PageMessages = std::function<void(const std::string& label, std::string_view message, PageReply reply)>;

struct WindowState {
    std::string label;
    std::string title;
    bool visible = false;
    int width = 0;
    int height = 0;
    std::string background;  // "#RRGGBB", or "" for transparent
};

struct Shell {
    virtual ~Shell() = default;

    virtual std::optional<WindowState> window(const std::string& label) = 0;
    virtual void show_window(const std::string& label) = 0;
    virtual void hide_window(const std::string& label) = 0;
    virtual Theme window_theme(const std::string& label) = 0;
    virtual void set_background(const std::string& label, const std::string& hex_colour) = 0;
    // Starts moving the window with the pointer (primary button held), as a title-bar drag
    // would. Any thread; returns once the move is handed over, or the reason it cannot be.
    virtual std::optional<std::string> begin_window_drag(const std::string& label) = 0;
    // Called on the main thread when a window's theme changes.
    virtual void set_theme_handler(std::function<void(const std::string& label, Theme theme)> handler) = 0;

    // Delivers one already-validated event; target "" means every window.
    // Must be callable from any thread and keep one thread's order.
    virtual void deliver_event(const std::string& target, const std::string& name,
                               const std::string& payload_json) = 0;

    virtual void run_on_main(std::function<void()> task) = 0;

    // Runs `setup` once inside the loop, before any window event, then loops
    // until request_exit. Returns the exit code.
    virtual int run_event_loop(std::function<void()> setup) = 0;
    // False when the shell refuses to exit.
    virtual bool request_exit(int code) = 0;
};

}  // namespace kelvo::platform
