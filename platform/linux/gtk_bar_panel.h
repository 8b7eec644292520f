#pragma once
// The Voice Bar's GTK window as a panel: no focus ever (input hint off, never presented),
// above other windows on every workspace, out of the taskbar, transparent, taking clicks only
// through an X input shape. Window work runs on the GTK main thread through the main queue;
// what other threads ask (shown, focus of the main window, monitors) is kept in fields the
// main thread updates, and the pointer is read on an X connection of the panel's own, so no
// caller ever waits for the main thread.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/bar_panel.h"
#include "platform/linux/gtk_main_queue.h"
#include "platform/linux/gtk_windows.h"

namespace kelvo::platform {

class GtkBarPanel final : public BarPanel {
public:
    // `bar` (may be null: no bar window) and `main` outlive the panel; made on the main thread.
    GtkBarPanel(PageWindow* bar, PageWindow* main, std::shared_ptr<MainQueue> queue, ShellReport report);
    ~GtkBarPanel() override;
    GtkBarPanel(const GtkBarPanel&) = delete;
    GtkBarPanel& operator=(const GtkBarPanel&) = delete;

    bool make_panel(PanelMoved on_moved) override;
    void show() override;
    void hide() override;
    bool shown() override;
    void move_to(double x, double y) override;
    void set_click_rects(std::vector<PanelRect> rects) override;
    bool main_window_focused() override;
    std::vector<Monitor> monitors() override;
    std::optional<PointerReading> pointer() override;

    // Main thread, for the GTK callbacks.
    void refresh_monitors();
    void on_configure(int x, int y);
    void on_main_focus();

    struct PointerConnection;

private:
    void on_main(std::function<void(GtkWindow* bar)> work);

    PageWindow* bar_;
    PageWindow* main_;
    std::shared_ptr<MainQueue> queue_;
    ShellReport report_;
    std::thread::id main_thread_ = std::this_thread::get_id();
    PanelMoved on_moved_;  // set once before the signals are connected; read on the main thread
    std::atomic<bool> made_{false};
    std::atomic<bool> shown_{false};
    std::atomic<bool> main_focused_{false};
    std::mutex monitors_mutex_;
    std::vector<Monitor> monitors_;
    std::unique_ptr<PointerConnection> pointer_;
};

}  // namespace kelvo::platform
