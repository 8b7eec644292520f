#pragma once
// The outcome of every cloud and account exchange: a JSON value, or one error
// string "{code}: {detail}" that travels unchanged up to the page.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvo::cloud {

struct Result {
    nlohmann::ordered_json value;
    std::string error;  // empty on success; never empty on failure

    bool ok() const { return error.empty(); }

    static Result success(nlohmann::ordered_json value) { return {std::move(value), {}}; }
    static Result failure(std::string_view code, std::string_view detail) {
        return {nullptr, std::string(code) + ": " + std::string(detail)};
    }
    static Result failure(std::string error) { return {nullptr, std::move(error)}; }
};

// The error string up to its first ':' (the whole string when it has none), as log lines name it.
inline std::string_view error_code(std::string_view error) {
    return error.substr(0, error.find(':'));
}

}  // namespace kelvo::cloud
