/*
 * Describes the machine for the cloud client. On macOS it runs system programs through the app's
 * process runner; on Linux it reads small system files, which tests may place below a root folder.
 * The user agent, details line and machine key are built from these reads, and file contents are
 * cut and cleaned before use.
 */
#include "cloud/kelvo_server/host_system.h"

#include <fstream>
#include <mutex>

#include "app/config.h"
#include "app/handle.h"
#include "cloud/kelvo_server/service_params.h"
#include "cloud/kelvo_server/text.h"
#include "platform/macos/system_info.h"

namespace kelvo::cloud {
namespace {

std::mutex root_mutex;
std::string system_root;

// The root is copied under the lock and the file is read outside it. A missing file gives "", and
// a longer file is cut at system_file_limit_bytes.
std::string read_small_file(const std::string& path) {
    std::string root;
    {
        std::lock_guard lock(root_mutex);
        root = system_root;
    }
    std::ifstream in(root + path, std::ios::binary);
    if (!in) return {};
    std::string text(default_service_params().system_file_limit_bytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // read stops at end of file, so the buffer is shrunk to the bytes actually read.
    text.resize(static_cast<size_t>(in.gcount()));
    return valid_utf8(text);
}

// One os-release value: quotes removed and backslash escapes resolved.
std::string os_release_value(std::string_view raw) {
    // A quote opens only while nothing has been collected, and text after the closing quote is
    // dropped: "12" gives 12, and 'a\b' keeps its backslash because single quotes turn escapes
    // off.
    std::string out;
    char quote = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (!quote && (c == '"' || c == '\'') && out.empty()) quote = c;
        else if (quote && c == quote) break;
        else if (c == '\\' && quote != '\'' && i + 1 < raw.size()) out.push_back(raw[++i]);
        else out.push_back(c);
    }
    return trim(out);
}

std::string printable(std::string text) {
    // Control characters and DEL become spaces before trimming, so the value is safe to place in a
    // single line.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return trim(text);
}

#ifdef __APPLE__
platform::ProcessResult run(const platform::ProcessRequest& request) {
    auto* processes = app::handle().processes;
    // With no process runner the default result is returned, so the callers get empty output.
    if (!processes) return {};
    return processes->run(request);
}

std::string system_version() { return macos::trimmed_output(run(macos::system_version_request())); }
#else
std::string linux_system() {
    std::string text = read_small_file("/etc/os-release");
    // Used only when the first file is missing or empty.
    if (text.empty()) text = read_small_file("/usr/lib/os-release");
    return linux_system_name(text);
}
#endif

}  // namespace

// Trace: NAME="Debian GNU/Linux" and VERSION_ID="12" give "Debian 12". A later line for the same
// key overrides an earlier one, and with only VERSION_ID the result is "12".
std::string linux_system_name(std::string_view os_release) {
    std::string name, version;
    while (!os_release.empty()) {
        auto end = os_release.find('\n');
        // The last line has no '\n', so substr(0, npos) takes the rest, and the loop ends with an
        // empty view.
        std::string_view line = os_release.substr(0, end);
        os_release = end == std::string_view::npos ? std::string_view() : os_release.substr(end + 1);
        if (line.rfind("NAME=", 0) == 0) name = os_release_value(line.substr(5));
        else if (line.rfind("VERSION_ID=", 0) == 0) version = os_release_value(line.substr(11));
    }
    // Only the first word of NAME is kept; find returns npos when there is no space, and then the
    // whole name is kept.
    name = printable(name.substr(0, name.find(' ')));
    version = printable(version);
    std::string out = trim(name + " " + version);
    return out.empty() ? "Linux" : first_chars(out, default_service_params().system_name_chars);
}

std::string host_user_agent() {
#ifdef __APPLE__
    return macos::user_agent(config::version, system_version());
#else
    return "KelvoFlow-Linux/" + std::string(config::version) + " (" + linux_system() + ")";
#endif
}

std::string host_app_label() {
#ifdef __APPLE__
    return "Mac " + std::string(config::version);
#else
    return "Linux " + std::string(config::version);
#endif
}

std::string host_details_line() {
#ifdef __APPLE__
    return macos::details_line(system_version(), macos::trimmed_output(run(macos::model_request())));
#else
    std::string model = first_chars(printable(read_small_file("/sys/class/dmi/id/product_name")),
                                    default_service_params().system_name_chars);
    // A virtual machine often has no product name: no separator left hanging then.
    return model.empty() ? linux_system() : linux_system() + " \u00B7 " + model;
#endif
}

std::string host_machine_key() {
#ifdef __APPLE__
    auto result = run(macos::platform_uuid_request());
    // When the program did not start, the key is "", and so is the device identifier derived from
    // it.
    return result.started ? macos::platform_uuid_from_ioreg(valid_utf8(result.out)) : std::string();
#else
    std::string id = trim(read_small_file("/etc/machine-id"));
    // An identifier longer than machine_key_limit_bytes is dropped entirely rather than cut, so no
    // partial key is hashed.
    return id.size() > default_service_params().machine_key_limit_bytes ? std::string() : printable(id);
#endif
}

platform::ProcessRequest browser_open_request(const std::string& url) {
#ifdef __APPLE__
    return {"open", {url}, std::nullopt, true};
#else
    // xdg-open may stay until the browser ends: start it and go on.
    return {"xdg-open", {url}, std::nullopt, false};
#endif
}

void set_system_root_for_tests(std::string root) {
    std::lock_guard lock(root_mutex);
    system_root = std::move(root);
}

}  // namespace kelvo::cloud
