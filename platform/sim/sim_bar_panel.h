#pragma once
// A scripted bar window with scripted monitors and pointer: it records what was asked of it
// (shown, top-left, the rectangles that take clicks, whether it ever took the focus) and
// reports moves as a window manager would.
#include <mutex>
#include <optional>
#include <vector>

#include "platform/bar_panel.h"

namespace kelvo::platform {

class SimBarPanel final : public BarPanel {
public:
    struct Record {
        bool made = false;
        bool shown = false;
        std::optional<std::pair<double, double>> origin;  // last top-left asked for
        std::vector<PanelRect> click_rects;
        int click_rect_changes = 0;
        int moves = 0;
        bool focus_taken = false;  // never, unless a fault makes it so
    };

    SimBarPanel();

    // --- Scripting --------------------------------------------------------
    void set_window(bool exists);  // before make_panel: false means there is no bar window
    void set_monitors(std::vector<Monitor> monitors);
    void set_pointer(std::optional<PointerReading> pointer);
    void set_main_window_focused(bool focused);
    // The window manager moved the window (a drag): reported like a real move.
    void move_by_user(double x, double y, double scale);

    Record record() const;

    // --- BarPanel ---------------------------------------------------------
    bool make_panel(PanelMoved on_moved) override;
    void show() override;
    void hide() override;
    bool shown() override;
    void move_to(double x, double y) override;
    void set_click_rects(std::vector<PanelRect> rects) override;
    bool main_window_focused() override;
    std::vector<Monitor> monitors() override;
    std::optional<PointerReading> pointer() override;

private:
    mutable std::mutex mutex_;
    bool window_ = true;
    Record record_;
    std::vector<Monitor> monitors_;
    std::optional<PointerReading> pointer_;
    bool main_focused_ = false;
    PanelMoved on_moved_;
};

}  // namespace kelvo::platform
