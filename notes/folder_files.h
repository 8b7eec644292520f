#pragma once
// The file work behind the smart-folder commands. Everything happens inside the folders
// base: each directory below the documents folder is opened without following a symbolic
// link, and every later step acts relative to the opened directory, so neither a name, a
// space nor a link placed in the base can reach anything outside it.
#include <chrono>
#include <optional>
#include <string>

namespace kelvo::notes {

// Where one call works: the documents folder and the page's space (the account).
struct FolderPlace {
    std::string documents;
    std::optional<std::string> space;
};

// The path written, or the error text.
struct SavedDocument {
    std::string path;
    std::string error;
};

// Creates base/name (name "General" when it sanitises to nothing) and replaces its document
// whole: a temporary file in the same directory, synced, renamed into place, so a reader
// sees the old text or the new one, never a mixture.
SavedDocument save_folder_document(const FolderPlace& place, const std::string& folder_name,
                                   const std::string& markdown);

// Renames base/old to base/new when old exists and new does not (otherwise nothing), then
// the document inside it. Empty on success, else "rename failed: …".
std::optional<std::string> rename_folder(const FolderPlace& place, const std::string& old_name,
                                         const std::string& new_name);

// The user's Trash (freedesktop.org): "{trash}/files" and "{trash}/info".
struct TrashPlace {
    std::string trash;                                // $XDG_DATA_HOME/Trash or ~/.local/share/Trash
    std::chrono::system_clock::time_point deleted_at;  // written as local time
};
std::string trash_folder_for(const char* xdg_data_home, const std::string& home);

// Moves base/name to the Trash with its info file; nothing when it was never saved.
// Empty on success, else "trash failed: …" (the folder stays where it was).
std::optional<std::string> trash_folder(const FolderPlace& place, const std::string& folder_name,
                                        const TrashPlace& trash);

// The directory to show: the base, or base/name when the name sanitises to something.
// Created when missing; a failure to create it is not an error (the base can always be shown).
std::string prepare_folder_to_show(const FolderPlace& place, const std::optional<std::string>& folder_name);

// The "Path=" value of a Trash info file: the absolute path, its bytes outside
// A-Z a-z 0-9 "-._~/" written as "%XX".
std::string trash_info_path(std::string_view absolute_path);
// "[Trash Info]\nPath=…\nDeletionDate=YYYY-MM-DDThh:mm:ss\n"
std::string trash_info_text(std::string_view absolute_path, std::chrono::system_clock::time_point deleted_at);

}  // namespace kelvo::notes
