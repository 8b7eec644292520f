#pragma once
// Where the smart-folder documents live, and the names they take on disk. Pure functions:
// the environment and files they depend on come in as arguments.
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::notes {

inline constexpr std::string_view folders_dir_name = "Kelvo-Flow-Folders";
inline constexpr std::string_view general_folder_name = "General";

// Letters and digits of any script, blanks, "-" and "_" stay; every other character (and
// every byte that is not valid UTF-8) becomes "-"; blanks are trimmed from both ends.
// The result never holds "/" and is never "." or "..".
std::string sanitise_folder_name(std::string_view name);

// Letters and digits of any script and "+", "-", ".", "@", "_" stay; everything else is
// dropped. Nothing when the result is empty or begins with "." (the base itself is used).
std::optional<std::string> sanitise_space(std::string_view space);

// "{name} - AI Organized Notes.md"
std::string document_file_name(const std::string& sanitised_name);

// The documents folder named by an xdg-user-dirs file (`XDG_DOCUMENTS_DIR="$HOME/…"` or an
// absolute path), read without a shell. Nothing when the file does not name one, or names
// the home folder itself (xdg-user-dirs' way of saying there is none).
std::optional<std::string> documents_from_user_dirs(std::string_view file_text, const std::string& home);

// The user's documents folder: the xdg-user-dirs choice when there is one, else
// "{home}/Documents". `home` is $HOME, or "/tmp" when it is not set.
struct DocumentsEnvironment {
    const char* home = nullptr;             // $HOME
    const char* xdg_config_home = nullptr;  // $XDG_CONFIG_HOME
};
std::string documents_folder(const DocumentsEnvironment& env);
// The same from this process's environment.
std::string documents_folder();

// "{documents}/Kelvo-Flow-Folders", then "/{space}" when the space survives sanitising.
std::string folders_base(const std::string& documents, const std::optional<std::string>& space);

}  // namespace kelvo::notes
