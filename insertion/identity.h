#pragma once
// Who is who: this application, and target names that stand for no target at all.
#include <string>
#include <string_view>

namespace kelvo::insertion {

// By bundle identifier "com.tessaro.kelvoflow", or display name "kelvo flow" / "kelvo-flow" in any case.
bool is_this_application(std::string_view name, std::string_view bundle_id);

// A paste target as the page sent it, trimmed, without double quotes or backslashes,
// and empty when what is left names nothing ("unknown", "desktop", this application...).
std::string clean_target(std::string_view target);

// File managers, whose desktop is in front when no text box is: a paste there has nowhere to go.
bool is_file_manager(std::string_view bundle_id);

}  // namespace kelvo::insertion
