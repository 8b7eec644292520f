#pragma once
// The window the user was last in, for each application recently in front, so that bringing
// a paste target back shows that window rather than whichever of its windows is oldest.
#include <string_view>

#include "platform/front_apps.h"

namespace kelvo::insertion {

// Remembers the application's window in front (nothing when it is unknown).
void remember_window(const platform::FrontApp& app);

// The window remembered for the application, found by bundle identifier when one is given, else
// by name; 0 when none is.
platform::WindowId remembered_window(std::string_view name, std::string_view bundle_id);

// Forgets every remembered window.
void forget_windows();

}  // namespace kelvo::insertion
