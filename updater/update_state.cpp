/*
 * Holds the process's single update state behind a mutex. Readers get copies; a change is made on
 * a copy and stored only when the change function returns true. emit_state sends the JSON form as
 * "update-state", with each empty optional written as null, so all five keys are always present.
 */
#include "updater/update_state.h"

#include <mutex>

#include "app/events.h"

namespace kelvo::updater {
namespace {

std::mutex update_state_mutex;
UpdateState update_state_value;

template <class T>
nlohmann::ordered_json update_json_or_null(const std::optional<T>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json to_json(const UpdateState& s) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["phase"] = s.phase;
    j["version"] = update_json_or_null(s.version);
    j["progress"] = update_json_or_null(s.progress);
    j["error"] = update_json_or_null(s.error);
    j["checked_at"] = update_json_or_null(s.checked_at);
    return j;
}

UpdateState current_state() {
    std::lock_guard lock(update_state_mutex);
    return update_state_value;
}

std::pair<UpdateState, bool> change_state(const std::function<bool(UpdateState&)>& change) {
    std::lock_guard lock(update_state_mutex);
    UpdateState next = update_state_value;
    // On refusal the stored state stays as it was, even if change altered the copy.
    if (!change(next)) return {update_state_value, false};
    update_state_value = next;
    return {update_state_value, true};
}

void emit_state(const UpdateState& s) { events::emit("update-state", to_json(s)); }

void reset_state_for_tests() {
    std::lock_guard lock(update_state_mutex);
    update_state_value = UpdateState{};
}

}  // namespace kelvo::updater
