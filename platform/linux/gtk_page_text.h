#pragma once
// The text the desktop shell exchanges with the page in its web views: pure, so
// tests can reach it without a display.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvo::platform::gtk_page_text {

// Scripts evaluated in a view. Both are null when the JSON they carry is not JSON,
// since it is pasted into the page as code.
std::optional<std::string> answer_script(const nlohmann::json& call_id, std::string_view reply_json);
std::optional<std::string> event_script(std::string_view name, std::string_view payload_json);

// The page's own origin: "kelvo://app", or the development server when one is given.
std::string page_origin(std::string_view dev_server);
// "kelvo://app/index.html?window=main", or "{dev_server}/?window=main".
std::string page_uri(std::string_view dev_server, std::string_view entry, std::string_view label);
// A view holding the page shows only the page's own origin (and blank frames).
bool page_may_show(std::string_view dev_server, std::string_view uri);

// "kelvo://app/assets/a.js?v=1" -> "assets/a.js"; null for other hosts or bad escapes.
std::optional<std::string> asset_path(std::string_view uri);

bool is_hex_colour(std::string_view text);             // "#RRGGBB"
bool theme_name_is_dark(std::string_view theme_name);  // "Adwaita-dark", "Foo:dark"

}  // namespace kelvo::platform::gtk_page_text
