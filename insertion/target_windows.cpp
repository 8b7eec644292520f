#include "insertion/target_windows.h"

#include <deque>
#include <string>

#include "app/guarded.h"

namespace kelvo::insertion {
namespace {

struct Seen {
    std::string name;
    std::string bundle_id;
    platform::WindowId window = 0;
};

// Enough for the applications a user switches between; the oldest is forgotten first.
constexpr std::size_t applications_kept = 32;

// Most recently seen first; one entry per application.
Guarded<std::deque<Seen>>& seen() {
    static auto* record = new Guarded<std::deque<Seen>>();  // outlives detached workers at exit
    return *record;
}

}  // namespace

void remember_window(const platform::FrontApp& app) {
    if (app.window == 0 || (app.bundle_id.empty() && app.name.empty())) return;
    seen().update([&](std::deque<Seen>& list) {
        std::erase_if(list, [&](const Seen& s) { return s.bundle_id == app.bundle_id && s.name == app.name; });
        list.push_front({app.name, app.bundle_id, app.window});
        if (list.size() > applications_kept) list.pop_back();
    });
}

platform::WindowId remembered_window(std::string_view name, std::string_view bundle_id) {
    return seen().inspect([&](const std::deque<Seen>& list) -> platform::WindowId {
        for (const auto& s : list)
            if (!bundle_id.empty() ? s.bundle_id == bundle_id : (!name.empty() && s.name == name)) return s.window;
        return 0;
    });
}

void forget_windows() {
    seen().update([](std::deque<Seen>& list) { list.clear(); });
}

}  // namespace kelvo::insertion
