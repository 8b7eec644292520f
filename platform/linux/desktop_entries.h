#pragma once
// Application identities on a Linux desktop: a window's WM_CLASS (or its GTK
// application id) matched to the application's desktop entry, whose id stands
// for the bundle identifier and whose Name for the display name.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::platform {

struct DesktopEntry {
    std::string id;    // file name without ".desktop" (subfolders joined with '-')
    std::string name;  // the unlocalised Name of [Desktop Entry]
    std::string startup_wm_class;
};

// The [Desktop Entry] group of a desktop file; empty when it has no Name.
std::optional<DesktopEntry> parse_desktop_entry(std::string id, std::string_view text);

// The "applications" folders, most important first: $XDG_DATA_HOME (or HOME/.local/share),
// then $XDG_DATA_DIRS (or /usr/local/share:/usr/share). Relative entries are skipped.
std::vector<std::string> application_dirs(const char* xdg_data_home, const char* xdg_data_dirs,
                                          const std::string& home);

struct AppIdentity {
    std::string name;
    std::string bundle_id;
};

class DesktopEntryIndex {
public:
    DesktopEntryIndex() = default;
    explicit DesktopEntryIndex(std::vector<DesktopEntry> entries);
    // Reads every desktop file of the folders (the first folder wins for one id).
    static DesktopEntryIndex load(const std::vector<std::string>& dirs);

    // A window's identity: its GTK application id or WM_CLASS matched to an entry;
    // without one, the WM_CLASS class (else instance) for both name and id.
    AppIdentity identify(std::string_view gtk_app_id, std::string_view wm_instance, std::string_view wm_class) const;

private:
    std::map<std::string, DesktopEntry> by_id_;
};

}  // namespace kelvo::platform
