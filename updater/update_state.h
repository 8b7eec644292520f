#pragma once
// The update state: one per process, behind one mutex, sent to the page as
// {"phase", "version", "progress", "error", "checked_at"} in that order.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kelvo::updater {

namespace phase {
inline constexpr const char* idle = "idle";
inline constexpr const char* checking = "checking";
inline constexpr const char* up_to_date = "up_to_date";
inline constexpr const char* downloading = "downloading";
inline constexpr const char* ready = "ready";
inline constexpr const char* failed = "failed";
}  // namespace phase

namespace update_error {
inline constexpr const char* no_internet = "no_internet";
inline constexpr const char* failed = "failed";
}  // namespace update_error

struct UpdateState {
    std::string phase = phase::idle;
    std::optional<std::string> version;
    std::optional<double> progress;
    std::optional<std::string> error;
    std::optional<int64_t> checked_at;  // Unix seconds
};

nlohmann::ordered_json to_json(const UpdateState& state);

// The process's state.
UpdateState current_state();

// Changes the state under its mutex. `change` answers false to leave it as it was.
// Returns the state afterwards and whether it changed.
std::pair<UpdateState, bool> change_state(const std::function<bool(UpdateState&)>& change);

// Sends "update-state" with `state` to every window.
void emit_state(const UpdateState& state);

// Tests only: back to the initial state.
void reset_state_for_tests();

}  // namespace kelvo::updater
