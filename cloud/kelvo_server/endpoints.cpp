/*
 * Resolves the four cloud settings (service, auth, auth key, site), where an environment value
 * replaces a build value only if it passes validation. Origins must be a scheme and a host with an
 * optional port; keys must be short printable ASCII. endpoints() resolves all four on first use
 * and caches them under a mutex.
 */
#include "cloud/kelvo_server/endpoints.h"

#include <cstdlib>
#include <mutex>

#include "app/log.h"
#include "cloud/build_settings.h"
#include "cloud/kelvo_server/service_params.h"

namespace kelvo::cloud {
namespace {

std::mutex endpoints_mutex;
std::optional<Endpoints> current;

bool is_host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Removes only one '/', which matches the single trailing slash that origin_problem allows.
std::string without_trailing_slash(std::string_view url) {
    if (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return std::string(url);
}

Endpoints resolve_all() {
    return {
        resolve_setting("KELVO_SERVICE_URL", std::getenv("KELVO_SERVICE_URL"), KELVO_BUILD_SERVICE_URL),
        resolve_setting("KELVO_AUTH_URL", std::getenv("KELVO_AUTH_URL"), KELVO_BUILD_AUTH_URL),
        resolve_setting("KELVO_AUTH_KEY", std::getenv("KELVO_AUTH_KEY"), KELVO_BUILD_AUTH_KEY),
        resolve_setting("KELVO_SITE_URL", std::getenv("KELVO_SITE_URL"), KELVO_BUILD_SITE_URL),
    };
}

}  // namespace

std::optional<std::string> origin_problem(std::string_view url) {
    std::string_view rest;
    bool secure;
    if (url.rfind("https://", 0) == 0) rest = url.substr(8), secure = true;
    else if (url.rfind("http://", 0) == 0) rest = url.substr(7), secure = false;
    else return "only https addresses are accepted";
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    std::string_view host = rest, port;
    if (auto colon = rest.find(':'); colon != std::string_view::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        // The length check of at most five digits comes before std::stoi, so stoi never sees a
        // number large enough to overflow, and the range check then rejects values such as "0" or
        // "70000".
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos ||
            std::stoi(std::string(port)) < 1 || std::stoi(std::string(port)) > 65535)
            return "the port is not a number from 1 to 65535";
    }
    if (host.empty()) return "the address has no host";
    for (char c : host)
        if (!is_host_char(c)) return "the address must be a scheme and a host only, without a path";
    if (!secure && host != "127.0.0.1" && host != "localhost")
        return "http is accepted only for 127.0.0.1 and localhost";
    return std::nullopt;
}

std::optional<std::string> auth_key_problem(std::string_view key) {
    const size_t limit = default_service_params().auth_key_limit_chars;
    if (key.size() > limit) return "the key is longer than " + std::to_string(limit) + " characters";
    for (char c : key)
        if (c < 0x21 || c > 0x7E) return "the key must be printable ASCII without spaces";
    return std::nullopt;
}

std::string resolve_setting(const char* name, const char* env_value, std::string_view build_value) {
    // The setting is chosen by its name, and the key is never slash-trimmed, because a trailing
    // '/' could be part of it.
    const bool is_key = std::string_view(name) == "KELVO_AUTH_KEY";
    // An unset or empty variable falls back to the build value, which is not validated here.
    if (!env_value || !*env_value) return is_key ? std::string(build_value) : without_trailing_slash(build_value);
    std::string_view value(env_value);
    auto problem = is_key ? auth_key_problem(value) : origin_problem(value);
    if (problem) {
        // The value itself stays out of the log: it may be a key.
        log::line("[cloud] " + std::string(name) + " ignored: " + *problem);
        return is_key ? std::string(build_value) : without_trailing_slash(build_value);
    }
    return is_key ? std::string(value) : without_trailing_slash(value);
}

Endpoints endpoints() {
    std::lock_guard lock(endpoints_mutex);
    // The environment is read once, so later changes to it are not seen. Clearing through
    // set_endpoints_for_tests makes the next call resolve again.
    if (!current) current = resolve_all();
    return *current;
}

void set_endpoints_for_tests(std::optional<Endpoints> endpoints) {
    std::lock_guard lock(endpoints_mutex);
    current = std::move(endpoints);
}

}  // namespace kelvo::cloud
