#pragma once
// What one op of the `--sim` control endpoint answers: a value, or an error text.
#include <string>

#include <nlohmann/json.hpp>

namespace kelvo::platform {

struct SimReply {
    bool ok = true;
    nlohmann::json value;  // the answer when ok
    std::string error;     // the error text otherwise
};

inline SimReply sim_ok(nlohmann::json value = nullptr) { return {true, std::move(value), {}}; }
inline SimReply sim_fail(std::string error) { return {false, nullptr, std::move(error)}; }

}  // namespace kelvo::platform
