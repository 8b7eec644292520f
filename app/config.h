#pragma once
// Fixed build-time configuration: identity, the two windows, page source, icons, plugins.
#include <array>
#include <string_view>
#include <vector>

#include "platform/shell.h"

namespace kelvo::config {

inline constexpr std::string_view product_name = "Kelvo Flow";
inline constexpr std::string_view bundle_id = "com.tessaro.kelvoflow";
inline constexpr std::string_view version = "1.3.7";

inline constexpr std::string_view log_path = "/tmp/kelvo_flow.log";
inline constexpr long long log_size_limit = 5'000'000;

inline constexpr std::string_view dark_background = "#121211";
inline constexpr std::string_view light_background = "#FDFBE9";

using WindowConfig = platform::WindowConfig;

inline constexpr std::array<WindowConfig, 2> windows{{
    {"main", "Kelvo Flow", 1140, 800, 640, 500,
     /*centred*/ true, /*resizable*/ true, /*visible*/ true, /*focus*/ true,
     /*decorations*/ true, /*transparent*/ false, /*shadow*/ true, /*on top*/ false,
     /*all workspaces*/ false, /*skip taskbar*/ false, /*first click*/ false, light_background},
    {"pill", "Kelvo Flow Voice Bar", 308, 270, 308, 270,
     /*centred*/ false, /*resizable*/ false, /*visible*/ false, /*focus*/ false,
     /*decorations*/ false, /*transparent*/ true, /*shadow*/ false, /*on top*/ true,
     /*all workspaces*/ true, /*skip taskbar*/ true, /*first click*/ true, ""},
}};

const WindowConfig* find_window(std::string_view label);

// Release builds serve the embedded page; development builds load it from the Vite server.
#ifdef KELVO_DEV_SERVER
inline constexpr bool page_from_dev_server = true;
#else
inline constexpr bool page_from_dev_server = false;
#endif
inline constexpr int dev_server_port = 1420;
inline constexpr std::string_view page_entry = "index.html";

inline constexpr std::array<std::string_view, 5> icons{
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};

// Shell plugins, in the order they are registered.
inline constexpr std::array<std::string_view, 3> plugins{"global-shortcut", "opener", "updater"};

// The browser transport's fixed port, so the page's stored data (kept per origin) survives restarts.
inline constexpr int default_serve_port = 47390;

// Both windows as the shells create them.
std::vector<platform::WindowState> window_states();

}  // namespace kelvo::config
