#pragma once
// What one op of the `--sim` control endpoint answers: a value, or an error text.
#include <chrono>
#include <cmath>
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

// A request member that must be a whole number from 0 to `max`.
inline bool sim_whole_number(const nlohmann::json& v, double max) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    return d >= 0 && d <= max && std::floor(d) == d;
}

// A time of the monotonic clock in milliseconds, as ops report it: only differences mean anything.
inline double sim_clock_ms(std::chrono::steady_clock::time_point at) {
    return std::chrono::duration<double, std::milli>(at.time_since_epoch()).count();
}

}  // namespace kelvo::platform
