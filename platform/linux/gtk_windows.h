#pragma once
// The page's windows: one GTK window holding one WebKitGTK view each, the page's
// files served to the views, the page's messages handed to the caller, and
// answers and events evaluated back in the page. Main thread only, except where said.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/gtk_main_queue.h"
#include "platform/shell.h"

namespace kelvo::platform {

struct PageSettings {
    std::string data_dir;           // the page's stored data goes under webkit/ here
    PageFiles files;                // serves kelvo://app/PATH
    std::string entry = "index.html";
    std::string dev_server;         // "http://localhost:1420": load the page from there instead
    PageMessages on_message;
    ShellReport report;
    std::shared_ptr<MainQueue> queue;
};

class PageWindows;

struct PageWindow {
    PageWindows* owner = nullptr;
    WindowConfig config{};
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    GtkCssProvider* css = nullptr;
    std::string background;
    bool loaded = false;
    int crash_reloads = 0;
    std::deque<std::string> backlog;  // event scripts held until the page has loaded

    void evaluate(const std::string& script);
    void deliver(const std::string& script);
};

class PageWindows {
public:
    explicit PageWindows(PageSettings settings) : settings_(std::move(settings)) {}
    ~PageWindows();
    PageWindows(const PageWindows&) = delete;
    PageWindows& operator=(const PageWindows&) = delete;

    // Creates every window of `configs` and starts loading the page in each.
    bool create(std::span<const WindowConfig> configs, std::string& error);

    PageWindow* find(const std::string& label);
    std::vector<PageWindow*> all();
    std::optional<WindowState> state(const std::string& label);
    void set_background(PageWindow& window, const std::string& hex_colour);
    // Evaluates an event script in window `target` ("" = every window).
    void deliver(const std::string& target, const std::string& script);

    // For the GTK callbacks.
    const PageSettings& settings() const { return settings_; }
    void report(const std::string& line) const;
    void on_message(PageWindow& window, std::string_view message);

private:
    PageSettings settings_;
    WebKitWebContext* context_ = nullptr;
    std::vector<std::unique_ptr<PageWindow>> windows_;
};

}  // namespace kelvo::platform
