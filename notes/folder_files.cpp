/*
 * Carries out the smart-folder save, rename, trash and show steps on disk. open_base opens the
 * documents folder, then each directory below it with open_child_dir, which never follows a link;
 * it returns a DirFd that owns the descriptor. Each later step then works relative to that
 * descriptor through the *at calls. Saving writes a temporary file and renames it into place.
 * Renaming and trashing use renameat2 with RENAME_NOREPLACE, so an existing entry is never
 * replaced. Trashing first claims a name by creating its .trashinfo file exclusively. Failures
 * come back as text that starts with the path involved.
 */
#include "notes/folder_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "notes/folder_paths.h"

namespace kelvo::notes {
namespace {

// One open directory, closed when it goes.
class DirFd {
public:
    DirFd() = default;
    explicit DirFd(int fd) : fd_(fd) {}
    // The source is left at -1 so that only one DirFd ever closes a given descriptor.
    DirFd(DirFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    DirFd& operator=(DirFd&& o) noexcept {
        // Without the self check, a self-move would close the very descriptor it then keeps.
        if (this != &o) {
            reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    ~DirFd() { reset(); }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

// Turns an errno value into its standard message text, the same text strerror gives.
std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// A directory opened below `parent`, never through a symbolic link; made first when asked.
struct OpenedDir {
    DirFd fd;
    int error = 0;  // errno when `fd` did not open
};
// On EEXIST, mkdirat leaves the existing directory to be reused. openat with O_NOFOLLOW and
// O_DIRECTORY then refuses a symbolic link or a non-directory at `name`. `error` holds the errno
// of whichever step failed.
OpenedDir open_child_dir(int parent, const std::string& name, bool create) {
    if (create && ::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return {DirFd(), errno};
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {DirFd(), errno};
    return {DirFd(fd), 0};
}

// The folders base, opened; `path` is its name for answers and the Trash.
struct OpenedBase {
    DirFd fd;
    std::string path;
    std::string error;  // "{path}: {reason}" when it did not open
    bool missing = false;
};
// `path` is filled in before any check, so a failed open still has a path for messages. A
// documents folder that is not absolute is refused before any file work, with `missing` left
// false.
OpenedBase open_base(const FolderPlace& place, bool create) {
    OpenedBase base;
    base.path = folders_base(place.documents, place.space);
    if (place.documents.empty() || place.documents.front() != '/') {
        base.error = "the documents folder is not an absolute path";
        return base;
    }
    if (create) {
        std::error_code ignored;
        // Errors here are dropped on purpose: the open below reports any failure with its own
        // errno.
        std::filesystem::create_directories(place.documents, ignored);
    }
    // The documents folder itself may be a link the user made; only what is ours below it is checked.
    const int docs = ::open(place.documents.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (docs < 0) {
        base.missing = errno == ENOENT;
        base.error = place.documents + ": " + errno_text(errno);
        return base;
    }
    base.fd = DirFd(docs);
    // These are the same parts, in the same order, that folders_base joins into `path`, so the
    // text path and the opened descriptor name one directory. A space "a b" gives
    // {"Kelvo-Flow-Folders", "ab"}.
    std::vector<std::string> parts{std::string(folders_dir_name)};
    if (place.space)
        if (auto s = sanitise_space(*place.space)) parts.push_back(*s);
    std::string reached = place.documents;
    for (const auto& part : parts) {
        reached += "/" + part;
        auto child = open_child_dir(base.fd.get(), part, create);
        if (!child.fd.ok()) {
            // Only ENOENT counts as missing; callers that do not create treat that as nothing
            // saved yet.
            base.missing = child.error == ENOENT;
            base.error = reached + ": " + errno_text(child.error);
            // The descriptor is cleared so that callers need to test fd.ok() and nothing else.
            base.fd = DirFd();
            return base;
        }
        // The move assignment closes the parent as the walk goes down, so at most two descriptors
        // are open at once.
        base.fd = std::move(child.fd);
    }
    return base;
}

// The kind of `name` inside `dir` without following a link: 0 when it is not there.
mode_t entry_kind(int dir, const std::string& name) {
    // Gives the S_IFMT bits of the entry itself, so a link reports S_IFLNK and not the kind of its
    // target. Any failure of fstatat reads as absent.
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    return st.st_mode & S_IFMT;
}

// A short write carries on from `done`, and EINTR is retried. Any other failure returns false with
// errno left for the caller.
bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Replaces `name` in `dir` whole; empty on success, else the reason.
std::string replace_file_in(int dir, const std::string& name, const std::string& bytes) {
    // The pid tells processes apart, and this counter, shared by every thread in the process,
    // tells calls apart. A name looks like ".Work - AI Organized Notes.md.tmp-1234-0".
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    // Only EEXIST leads to another name, at most 100 times; any other error ends the call at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return errno_text(errno);
    }
    if (fd < 0) return "no free temporary name";
    int error = 0;
    // The sync comes before the rename, so the name never points at unwritten data. `error` keeps
    // the first failing errno, and a close failure counts only when nothing failed before it.
    if (!write_all(fd, bytes) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) error = errno;
    // The temporary file is removed and the existing document is left as it was.
    if (error) {
        ::unlinkat(dir, temp.c_str(), 0);
        return errno_text(error);
    }
    ::fsync(dir);  // the new name survives a crash
    return {};
}

// Pads to two characters: 7 gives "07", and 12 gives "12".
std::string two_digits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

// The returned path is built from base.path and the names as text. The writing itself goes through
// the opened descriptors.
SavedDocument save_folder_document(const FolderPlace& place, const std::string& folder_name,
                                   const std::string& markdown) {
    std::string name = sanitise_folder_name(folder_name);
    if (name.empty()) name = general_folder_name;
    auto base = open_base(place, true);
    if (!base.fd.ok()) return {{}, "Failed to create folder directory: " + base.error};
    auto folder = open_child_dir(base.fd.get(), name, true);
    if (!folder.fd.ok())
        return {{}, "Failed to create folder directory: " + base.path + "/" + name + ": " + errno_text(folder.error)};
    const std::string file = document_file_name(name);
    const std::string path = base.path + "/" + name + "/" + file;
    if (auto error = replace_file_in(folder.fd.get(), file, markdown); !error.empty())
        return {{}, "Failed to write markdown doc: " + path + ": " + error};
    return {path, {}};
}

// Nothing is done when either name sanitises to empty or both sanitise alike. For example, "a/b"
// and "a?b" both become "a-b". Nothing is done either when the base or `from` does not exist.
std::optional<std::string> rename_folder(const FolderPlace& place, const std::string& old_name,
                                         const std::string& new_name) {
    const std::string from = sanitise_folder_name(old_name);
    const std::string to = sanitise_folder_name(new_name);
    if (from.empty() || to.empty() || from == to) return std::nullopt;
    auto base = open_base(place, false);
    if (!base.fd.ok()) {
        if (base.missing) return std::nullopt;
        return "rename failed: " + base.error;
    }
    const mode_t kind = entry_kind(base.fd.get(), from);
    if (kind == 0) return std::nullopt;
    if (kind != S_IFDIR) return "rename failed: " + base.path + "/" + from + " is not a folder";
    // Never replaces: a target that appears meanwhile is left alone, as one found before.
    if (::renameat2(base.fd.get(), from.c_str(), base.fd.get(), to.c_str(), RENAME_NOREPLACE) != 0) {
        // A target that already exists is not an error; the call just does nothing.
        if (errno == EEXIST || errno == ENOTEMPTY) return std::nullopt;
        return "rename failed: " + errno_text(errno);
    }
    // Once the directory has moved, the document inside is renamed to match. A failure here is not
    // reported, and the call still succeeds.
    auto folder = open_child_dir(base.fd.get(), to, false);
    if (folder.fd.ok()) {
        const std::string old_doc = document_file_name(from);
        if (entry_kind(folder.fd.get(), old_doc) != 0)
            ::renameat(folder.fd.get(), old_doc.c_str(), folder.fd.get(), document_file_name(to).c_str());
    }
    return std::nullopt;
}

// XDG_DATA_HOME counts only when it is an absolute path; otherwise the home fallback applies.
std::string trash_folder_for(const char* xdg_data_home, const std::string& home) {
    if (xdg_data_home && xdg_data_home[0] == '/') return std::string(xdg_data_home) + "/Trash";
    return home + "/.local/share/Trash";
}

// Works byte by byte, so a multibyte UTF-8 character becomes several %XX groups. For example, "/a
// b" gives "/a%20b".
std::string trash_info_path(std::string_view absolute_path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : absolute_path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string trash_info_text(std::string_view absolute_path, std::chrono::system_clock::time_point deleted_at) {
    // localtime_r gives years since 1900 and months from 0. So 2 March 2024 at 09:05:07 local time
    // gives tm_year 124 and tm_mon 2, written as "2024-03-02T09:05:07".
    const std::time_t t = std::chrono::system_clock::to_time_t(deleted_at);
    std::tm local{};
    ::localtime_r(&t, &local);
    const std::string date = std::to_string(local.tm_year + 1900) + "-" + two_digits(local.tm_mon + 1) + "-" +
                             two_digits(local.tm_mday) + "T" + two_digits(local.tm_hour) + ":" +
                             two_digits(local.tm_min) + ":" + two_digits(local.tm_sec);
    return "[Trash Info]\nPath=" + trash_info_path(absolute_path) + "\nDeletionDate=" + date + "\n";
}

std::optional<std::string> trash_folder(const FolderPlace& place, const std::string& folder_name,
                                        const TrashPlace& trash) {
    const std::string name = sanitise_folder_name(folder_name);
    if (name.empty()) return std::nullopt;
    auto base = open_base(place, false);
    if (!base.fd.ok()) {
        if (base.missing) return std::nullopt;
        return "trash failed: " + base.error;
    }
    // Any kind of entry at this name is moved, not only a directory; an absent one means nothing
    // to do.
    if (entry_kind(base.fd.get(), name) == 0) return std::nullopt;

    std::error_code made;
    // Failures to create these directories are dropped; the two opens below decide whether the
    // Trash can be used.
    std::filesystem::create_directories(trash.trash, made);
    const std::string files_path = trash.trash + "/files";
    const std::string info_path = trash.trash + "/info";
    ::mkdir(files_path.c_str(), 0700);
    ::mkdir(info_path.c_str(), 0700);
    DirFd files(::open(files_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DirFd info(::open(info_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!files.ok() || !info.ok()) return "trash failed: " + trash.trash + ": " + errno_text(errno);

    const std::string original = base.path + "/" + name;
    constexpr int trash_name_attempts = 1000;
    // Candidates run "Work", "Work.2", "Work.3", and so on up to "Work.1000".
    for (int n = 1; n <= trash_name_attempts; ++n) {
        const std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
        const std::string info_name = candidate + ".trashinfo";
        // The info file claims the name; another program trashing at once takes the next one.
        const int fd = ::openat(info.get(), info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0600);
        // EEXIST means the name is already claimed by an info file, so the next number is tried.
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return "trash failed: " + errno_text(errno);
        }
        const bool written = write_all(fd, trash_info_text(original, trash.deleted_at)) && ::fsync(fd) == 0;
        const int write_error = errno;
        ::close(fd);
        // A half-written info file is removed, so no info file is left without an entry.
        if (!written) {
            ::unlinkat(info.get(), info_name.c_str(), 0);
            return "trash failed: " + errno_text(write_error);
        }
        // RENAME_NOREPLACE keeps an existing entry in files/ from being overwritten. On failure,
        // the info claim made above is taken back.
        if (::renameat2(base.fd.get(), name.c_str(), files.get(), candidate.c_str(), RENAME_NOREPLACE) == 0)
            return std::nullopt;
        const int error = errno;
        ::unlinkat(info.get(), info_name.c_str(), 0);
        if (error == EEXIST || error == ENOTEMPTY) continue;  // a leftover without its info file
        return "trash failed: " + errno_text(error);
    }
    // Every one of the 1000 names was taken; the folder stays where it was.
    return "trash failed: no free name in the Trash";
}

// The base is created even when no name is given. The path is returned even when the base failed
// to open, and the result of creating the child is not checked.
std::string prepare_folder_to_show(const FolderPlace& place, const std::optional<std::string>& folder_name) {
    auto base = open_base(place, true);
    std::string name = folder_name ? sanitise_folder_name(*folder_name) : std::string();
    if (name.empty()) return base.path;
    if (base.fd.ok()) open_child_dir(base.fd.get(), name, true);
    return base.path + "/" + name;
}

}  // namespace kelvo::notes
