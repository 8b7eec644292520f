/*
 * Registers four smart-folder commands that save, rename, trash or open a folder document. Each
 * reads its JSON arguments, resolves the folder roots and calls a folder helper. folder_task wraps
 * each body into a bridge handler that turns an exception into a failure prefixed with that
 * command's error text. current_folder_roots is called anew on each command. It returns the
 * override set under a mutex when there is one, else roots built from the documents folder and the
 * environment.
 */
#include "notes/folder_commands.h"

#include <cstdlib>
#include <exception>
#include <mutex>

#include "app/bridge/args.h"
#include "app/bridge/handlers.h"
#include "app/handle.h"
#include "app/log.h"
#include "notes/folder_files.h"
#include "notes/folder_paths.h"
#include "platform/macos/system_programs.h"

namespace kelvo::notes {
namespace {

using bridge::Answer;
using bridge::CallContext;
using bridge::fail;
using bridge::ok;
using nlohmann::ordered_json;

// This mutex guards folder_roots_override, which every command reads and
// set_folder_roots_for_tests writes.
std::mutex folder_roots_mutex;
std::optional<FolderRoots> folder_roots_override;

// The body's own failure (an exception) answered with the command's task error text.
template <class Body>
bridge::Handler folder_task(const char* task_error, Body body) {
    // The prefix pointer is captured by copy, so it must outlive the handler; the string literals
    // passed below do.
    return [task_error, body](const CallContext&, const ordered_json& args) -> Answer {
        try {
            return body(args);
        } catch (const std::exception& e) {
            // The prefix carries its own separator, so "trash task error: " and the message "x"
            // give "trash task error: x".
            return fail(std::string(task_error) + e.what());
        } catch (...) {
            return fail(std::string(task_error) + "unknown failure");
        }
    };
}

Answer save_doc(const ordered_json& args) {
    auto name = bridge::required_string(args, "folderName");
    auto content = bridge::required_string(args, "markdownContent");
    auto space = bridge::optional_string(args, "space");
    // Any argument error answers before anything is written.
    if (auto error = bridge::first_error(name, content, space)) return fail(*error);
    auto saved = save_folder_document({current_folder_roots().documents, space.value}, name.value, content.value);
    if (!saved.error.empty()) {
        // The log line names neither the folder nor its content; the detail goes only into the
        // answer.
        log::line("[note] folder document not written");
        return fail(saved.error);
    }
    // Success answers with the path save_folder_document reported.
    return ok(saved.path);
}

Answer rename_doc(const ordered_json& args) {
    auto from = bridge::required_string(args, "oldName");
    auto to = bridge::required_string(args, "newName");
    auto space = bridge::optional_string(args, "space");
    if (auto error = bridge::first_error(from, to, space)) return fail(*error);
    // rename_folder returns an error text on failure and nothing on success.
    if (auto error = rename_folder({current_folder_roots().documents, space.value}, from.value, to.value)) {
        log::line("[note] folder rename failed");
        return fail(*error);
    }
    return ok();
}

Answer trash_doc(const ordered_json& args) {
    auto name = bridge::required_string(args, "folderName");
    auto space = bridge::optional_string(args, "space");
    if (auto error = bridge::first_error(name, space)) return fail(*error);
    const auto roots = current_folder_roots();
    auto* clock = app::handle().clock;
    // The trash time comes from the injected clock when there is one, else from the system clock.
    // It travels with the trash root to trash_folder.
    const auto now = clock ? clock->wall_now() : std::chrono::system_clock::now();
    if (auto error = trash_folder({roots.documents, space.value}, name.value, {roots.trash, now})) {
        log::line("[note] folder not moved to the Trash");
        return fail(*error);
    }
    return ok();
}

Answer show_doc(const ordered_json& args) {
    auto name = bridge::optional_string(args, "folderName");
    auto space = bridge::optional_string(args, "space");
    if (auto error = bridge::first_error(name, space)) return fail(*error);
    // The directory is prepared before the runner is checked, so it is prepared even when opening
    // it then fails.
    const std::string directory = prepare_folder_to_show({current_folder_roots().documents, space.value}, name.value);
    auto* runner = app::handle().processes;
    if (!runner) return fail("Finder open error: no process runner");
    const auto result = runner->run(show_folder_request(directory));
    // A file manager that does not start is only logged; the answer is still ok with the
    // directory.
    if (!result.started) log::line("[note] the file manager did not start");
    return ok(directory);
}

}  // namespace

FolderRoots current_folder_roots() {
    {
        std::lock_guard lock(folder_roots_mutex);
        // The override is returned as a copy while the lock is held. Without one, the lock is
        // released before the environment is read.
        if (folder_roots_override) return *folder_roots_override;
    }
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to /tmp. XDG_DATA_HOME is passed on as given, null when
    // unset.
    return {documents_folder(), trash_folder_for(std::getenv("XDG_DATA_HOME"), home && *home ? home : "/tmp")};
}

void set_folder_roots_for_tests(std::optional<FolderRoots> roots) {
    std::lock_guard lock(folder_roots_mutex);
    // Passing nullopt clears the override, so later calls build the roots from the environment
    // again.
    folder_roots_override = std::move(roots);
}

platform::ProcessRequest show_folder_request(const std::string& directory) {
#ifdef __APPLE__
    return macos::open_address_request(directory);
#else
    // Outside Apple platforms, xdg-open is run with the directory as its only argument.
    return {"xdg-open", {directory}, std::nullopt, false};
#endif
}

void install_folder_commands() {
    using bridge::RunMode;
    bridge::register_handler("save_smart_folder_doc", RunMode::blocking,
                             folder_task("Save folder task error: ", save_doc));
    bridge::register_handler("rename_smart_folder_doc", RunMode::blocking,
                             folder_task("rename task error: ", rename_doc));
    bridge::register_handler("trash_smart_folder_doc", RunMode::blocking,
                             folder_task("trash task error: ", trash_doc));
    // The command keeps this name on every platform; show_folder_request chooses the program that
    // opens the folder.
    bridge::register_handler("open_smart_folder_in_finder", RunMode::blocking,
                             folder_task("Finder open error: ", show_doc));
}

}  // namespace kelvo::notes
