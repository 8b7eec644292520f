#pragma once
// The Voice Bar's window as a panel: never takes the keyboard focus, floats above every other
// window (full-screen ones too) on every workspace, takes clicks only inside the rectangles it
// is given; plus what placing it needs: the monitors, the pointer and its left button.
// Every call returns at once: window work is handed to the window thread, never waited for.
#include <functional>
#include <optional>
#include <vector>

namespace kelvo::platform {

struct PanelRect {
    double x = 0, y = 0, width = 0, height = 0;  // logical points, relative to the window's top-left
};

struct Monitor {
    double x = 0, y = 0, width = 0, height = 0;  // frame in physical pixels
    double scale = 0;                            // 0 when unknown
    bool primary = false;
};

struct PointerReading {
    double x = 0, y = 0;    // global, physical pixels, origin top-left
    bool left_down = false;  // the left button, whichever application it was pressed in
};

// The window's new top-left in physical pixels and its scale factor (0 when unknown).
using PanelMoved = std::function<void(double x, double y, double scale)>;

struct BarPanel {
    virtual ~BarPanel() = default;
    // Makes the bar window a panel (hidden, taking no clicks) and reports its moves to `on_moved`
    // (on the window thread). False when there is no bar window.
    virtual bool make_panel(PanelMoved on_moved) = 0;
    // Shows the panel without taking the focus from anyone; hides it.
    virtual void show() = 0;
    virtual void hide() = 0;
    // As last asked by show / hide.
    virtual bool shown() = 0;
    // Moves the window's top-left there (logical points).
    virtual void move_to(double x, double y) = 0;
    // Clicks inside these rectangles reach the page; everywhere else they go to the window
    // below. Empty: the panel takes no click at all.
    virtual void set_click_rects(std::vector<PanelRect> rects) = 0;
    // This application's main window has the keyboard focus.
    virtual bool main_window_focused() = 0;

    virtual std::vector<Monitor> monitors() = 0;
    // Nothing when the pointer cannot be read.
    virtual std::optional<PointerReading> pointer() = 0;
};

}  // namespace kelvo::platform
