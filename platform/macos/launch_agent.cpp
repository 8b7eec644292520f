/*
 * Writes or removes a per-user launch agent that opens the application bundle at login through
 * /usr/bin/open -a. set_launch_agent finds the bundle around the running executable with
 * enclosing_app_bundle. It renders the property list with launch_agent_plist, whose only variable
 * part is the XML-escaped bundle path, and writes it under HOME/Library/LaunchAgents.
 */
#include "platform/macos/launch_agent.h"

#include <filesystem>
#include <fstream>

#include "platform/login_item.h"

namespace kelvo::macos {

namespace fs = std::filesystem;

std::string launch_agent_path(std::string_view home) {
    return (fs::path(home) / "Library/LaunchAgents" / "com.tessaro.kelvoflow.launch.plist").string();
}

std::string xml_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        // The path only appears as element text, so quotes need no entities.
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

std::string launch_agent_plist(std::string_view app_path) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           "<dict>\n"
           "    <key>Label</key>\n"
           "    <string>com.tessaro.kelvoflow.launch</string>\n"
           "    <key>ProgramArguments</key>\n"
           "    <array>\n"
           "        <string>/usr/bin/open</string>\n"
           "        <string>-a</string>\n"
           "        <string>" +
           xml_escape(app_path) +
           "</string>\n"
           "    </array>\n"
           "    <key>RunAtLoad</key>\n"
           "    <true/>\n"
           "</dict>\n"
           "</plist>\n";
}

std::optional<std::string> enclosing_app_bundle(std::string_view executable) {
    // The walk starts at the executable's directory. For /Applications/X.app/Contents/MacOS/X it
    // checks MacOS, then Contents, then returns /Applications/X.app.
    for (fs::path p = fs::path(executable).parent_path(); !p.empty(); p = p.parent_path()) {
        if (p.extension() == ".app") return p.string();
        // At the root, parent_path returns the same path, so the loop stops here. A relative path
        // ends the loop instead when it becomes empty.
        if (p == p.parent_path()) break;
    }
    return std::nullopt;
}

std::optional<std::string> set_launch_agent(bool enabled, std::string_view home, std::string_view executable) {
    // HOME is checked before either branch, so removing the agent also needs it.
    if (home.empty()) return std::string("HOME is not set");
    const fs::path path = launch_agent_path(home);
    if (!enabled) {
        std::error_code ignored;
        // Removal errors, including a missing file, are ignored.
        fs::remove(path, ignored);
        return std::nullopt;
    }
    const auto bundle = enclosing_app_bundle(executable);
    if (!bundle) return std::string(platform::not_installed_error);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return ec.message();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << launch_agent_plist(*bundle);
    // Closing before the check makes a failed flush show up as the write error.
    file.close();
    if (!file) return "cannot write " + path.string();
    return std::nullopt;
}

}  // namespace kelvo::macos
