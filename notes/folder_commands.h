#pragma once
// The smart-folder commands: save, rename, trash and show a folder's Markdown document.
#include <optional>
#include <string>

#include "platform/process_runner.h"

namespace kelvo::notes {

void install_folder_commands();

// Where the file work happens; by default the user's documents folder and Trash, read
// again at every call (a changed account or setting takes effect at once).
struct FolderRoots {
    std::string documents;
    std::string trash;
};
FolderRoots current_folder_roots();
// Tests only: fixed roots (nothing: the user's own again).
void set_folder_roots_for_tests(std::optional<FolderRoots> roots);

// The file manager showing `directory`, started and not waited for.
platform::ProcessRequest show_folder_request(const std::string& directory);

}  // namespace kelvo::notes
