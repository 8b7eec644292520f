/*
 * Runs the Linux update cycle: check fetches the feed into memory and compares its version with
 * the running one, download streams the offered archive into a fixed file in the cache folder,
 * install verifies its minisign signature, unpacks it beside the installed folder and swaps the
 * two in one rename, and relaunch replaces this process with the installed program. tidy_previous
 * clears what install leaves behind, at the next start. Every network fetch goes through
 * update_fetch, which turns the shared download's outcome into an UpdateFailure; only a network
 * failure sets its first field to true.
 */
#include "platform/linux/linux_updater.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <linux/close_range.h>

#include "platform/download/http_download.h"
#include "platform/update/manifest.h"
#include "platform/update/minisign.h"
#include "platform/update/semver.h"
#include "platform/update/tar_gz_unpack.h"

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;

// Fixed names: the archive sits in the cache folder, while the staging and previous folders sit in
// the parent of the installed folder (<prefix>/lib), so the exchange in install stays within one
// directory.
constexpr const char* update_archive_name = "kelvo-flow-update.tar.gz";
constexpr const char* update_staging_name = ".kelvo-flow.new";
constexpr const char* update_previous_name = ".kelvo-flow.old";

// The feed or the archive, fetched with the shared download; a failure of the fetch itself
// (network), or of what came back.
std::optional<UpdateFailure> update_fetch(const LinuxUpdaterParams& p, const std::string& url, uint64_t limit,
                                          std::chrono::milliseconds timeout, bool whole_request_timeout,
                                          const HttpDownloadSink& sink, const HttpDownloadProgress& progress,
                                          const char* what, const int* sink_errno = nullptr) {
    // One request shape serves both the feed and the archive; only the address, the size limit,
    // the time-out and its kind differ between callers.
    HttpDownloadRequest request;
    request.url = url;
    request.limit_bytes = limit;
    request.connect_timeout_ms = p.connect_timeout_ms;
    request.redirects_max = p.redirects_max;
    request.user_agent = "KelvoFlow-Linux-Updater";
    // A download may take long; one that stalls for the time-out is given up.
    (whole_request_timeout ? request.whole_timeout : request.stall_timeout) = timeout;
    // The download feeds each received chunk to `sink` and reports progress; a sink returning
    // false ends it with sink_failed.
    const HttpDownloadResult r = http_download(request, sink, progress);
    // Maps the outcome to a failure, or to none on done; any end not listed reports the status, so
    // a missing feed gives "the feed answered HTTP 404".
    switch (r.end) {
    case HttpDownloadEnd::done: return std::nullopt;
    case HttpDownloadEnd::over_limit:
        return UpdateFailure{false, std::string(what) + " is larger than " + std::to_string(limit) + " bytes"};
    case HttpDownloadEnd::sink_failed:
        // check's sink cannot fail and passes no errno pointer; download passes the errno its sink
        // recorded, and EIO stands in when none was given.
        return UpdateFailure{false, std::string("cannot write ") + what + ": " + std::strerror(sink_errno ? *sink_errno : EIO)};
    case HttpDownloadEnd::network: return UpdateFailure{true, r.error};
    default: return UpdateFailure{false, std::string(what) + " answered HTTP " + std::to_string(r.status)};
    }
}

// Writes every byte to `fd`; false on a write failure (errno says why).
bool update_write_all(int fd, const char* data, size_t n) {
    // Loops over short writes: 100 bytes written as 60 and then 40 takes two passes. An
    // interrupted write is retried; a zero-byte write counts as a failure so the loop cannot spin.
    for (size_t done = 0; done < n;) {
        const ssize_t w = ::write(fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

// /proc/self/cmdline ends every argument with a NUL, so splitting on '\0' gives the arguments in
// order, argv[0] included; an unreadable file gives an empty list, which relaunch replaces.
std::vector<std::string> update_own_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    return args;
}

}  // namespace

// A relative XDG_CACHE_HOME such as "cache" is ignored, so "/h" as home gives
// "/h/.cache/kelvo-flow"; an empty result makes download refuse.
std::string linux_update_cache_dir(const char* xdg_cache_home, const std::string& home) {
    if (xdg_cache_home && xdg_cache_home[0] == '/') return std::string(xdg_cache_home) + "/kelvo-flow";
    if (home.empty()) return {};
    return home + "/.cache/kelvo-flow";
}

// Walks up from the executable and checks each name: "/usr/lib/kelvo-flow/bin/kelvo-flow" gives
// the folder "/usr/lib/kelvo-flow", while a relative path or any other layout gives only a
// problem.
InstalledFolder installed_folder_of(const std::string& executable) {
    const fs::path exe(executable);
    if (!exe.is_absolute()) return {{}, "the program's own path is unknown"};
    const fs::path bin = exe.parent_path();
    const fs::path folder = bin.parent_path();
    if (exe.filename() != "kelvo-flow" || bin.filename() != "bin" || folder.filename() != "kelvo-flow" ||
        folder.parent_path().filename() != "lib")
        return {{}, "the program at " + executable + " is not an installed copy (<prefix>/lib/kelvo-flow/bin/kelvo-flow)"};
    return {folder.string(), {}};
}

LinuxUpdater::LinuxUpdater(LinuxUpdaterParams params) : params_(std::move(params)) {}

// Gives std::monostate when nothing newer is offered, an UpdateOffer when the feed is newer, or a
// failure.
UpdateCheck LinuxUpdater::check(const UpdaterSettings& settings) {
    // An empty problem means the address is accepted; the running version is also parsed before
    // the network is touched.
    if (auto problem = update::address_problem(settings.feed_url); !problem.empty())
        return UpdateFailure{false, "the feed is refused: " + problem};
    auto current = update::parse_semver(settings.current_version);
    if (!current) return UpdateFailure{false, "the running version is not a version: " + settings.current_version};
    std::string body;
    HttpDownloadSink sink;
    sink.write = [&body](const char* data, size_t n) {
        body.append(data, n);
        return true;
    };
    // The feed is held in memory, capped at manifest_limit_bytes, and the whole request shares one
    // time-out.
    if (auto failure = update_fetch(params_, settings.feed_url, params_.manifest_limit_bytes, settings.request_timeout,
                                    true, sink, {}, "the feed"))
        return *failure;
    // The manifest parse gives either a text problem or the release entry for settings.target.
    auto parsed = update::parse_manifest(body, settings.target);
    if (auto* problem = std::get_if<std::string>(&parsed)) return UpdateFailure{false, *problem};
    const auto& entry = std::get<update::ReleaseEntry>(parsed);
    auto offered = update::parse_semver(entry.version);
    if (!offered) return UpdateFailure{false, "the feed's version is not a version"};
    // Equal or older is not an update: offered 1.2.0 against running 1.2.0 compares to 0 and gives
    // monostate.
    if (update::compare_semver(*offered, *current) <= 0) return std::monostate{};
    return UpdateOffer{entry.version, entry.notes, entry.pub_date, entry.url, entry.signature};
}

// Returns the archive's path on success; on failure no partial file is left in the cache folder.
DownloadResult LinuxUpdater::download(const UpdaterSettings& settings, const UpdateOffer& offer,
                                      const DownloadProgress& progress) {
    if (auto problem = update::address_problem(offer.url); !problem.empty())
        return UpdateFailure{false, "the archive's address is refused: " + problem};
    // linux_update_cache_dir gives an empty folder when neither XDG_CACHE_HOME nor a home is
    // known.
    if (params_.cache_dir.empty()) return UpdateFailure{false, "there is no cache folder"};
    std::error_code ec;
    fs::create_directories(params_.cache_dir, ec);
    if (ec) return UpdateFailure{false, "cannot make the cache folder: " + ec.message()};
    // The archive from an earlier attempt is unlinked first so that O_EXCL can succeed; O_EXCL
    // with O_NOFOLLOW makes the open fail, rather than write through it, if anything, a link
    // included, is at the path by then. Mode 0600 leaves the file to this user alone.
    const std::string path = params_.cache_dir + "/" + update_archive_name;
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return UpdateFailure{false, "cannot write the archive: " + std::string(std::strerror(errno))};
    HttpDownloadSink sink;
    int write_errno = 0;
    // The sink keeps errno from the failed write, because later calls may change errno before
    // update_fetch formats the message.
    sink.write = [fd, &write_errno](const char* data, size_t n) {
        if (update_write_all(fd, data, n)) return true;
        write_errno = errno;
        return false;
    };
    // The shared download reports cumulative bytes, while the caller's progress wants deltas:
    // calls with 1000 and then 3000 bytes held give progress(1000) and then progress(2000).
    uint64_t held = 0;
    const HttpDownloadProgress chunks = [&](uint64_t now_held, std::optional<uint64_t> total) {
        if (progress) progress(now_held - held, total);
        held = now_held;
    };
    // Passing false applies the time-out as a stall limit, so a large archive may take as long as
    // it keeps moving.
    auto failure = update_fetch(params_, offer.url, params_.archive_limit_bytes, settings.request_timeout, false, sink,
                                chunks, "the archive", &write_errno);
    // close runs on every path; its failure counts only when the fetch itself succeeded, and any
    // failure unlinks the partial file.
    const bool closed = ::close(fd) == 0;
    if (!failure && !closed) failure = UpdateFailure{false, "cannot write the archive"};
    if (failure) {
        ::unlink(path.c_str());
        return *failure;
    }
    return path;
}

// Install runs in a fixed order: verify the signature, check the installed layout and write
// access, unpack into staging, check the program, then exchange the folders. Every failure before
// the exchange leaves the installed folder untouched.
std::optional<UpdateFailure> LinuxUpdater::install(const UpdaterSettings& settings, const UpdateOffer& offer,
                                                   const std::string& archive) {
    // The destructor unlinks the archive on every return, success included, so a downloaded
    // archive is used by one install only.
    struct RemoveArchive {
        const std::string& path;
        ~RemoveArchive() { ::unlink(path.c_str()); }
    } remove_archive{archive};
    // The key and the signature are parsed and the file is verified before anything is unpacked
    // from it.
    auto key = update::parse_minisign_key(settings.public_key);
    if (auto* problem = std::get_if<std::string>(&key)) return UpdateFailure{false, "the update key: " + *problem};
    auto sig = update::parse_minisign_signature(offer.signature);
    if (auto* problem = std::get_if<std::string>(&sig)) return UpdateFailure{false, *problem};
    if (auto problem = update::verify_minisign_file(std::get<update::MinisignKey>(key),
                                                    std::get<update::MinisignSignature>(sig), archive);
        !problem.empty())
        return UpdateFailure{false, problem};

    // Only a copy in the <prefix>/lib/kelvo-flow layout can be replaced.
    const InstalledFolder installed = installed_folder_of(params_.executable);
    if (!installed.problem.empty()) return UpdateFailure{false, installed.problem};
    const fs::path folder(installed.folder);
    const fs::path parent = folder.parent_path();
    // Write access to both the parent and the folder is checked before staging is made.
    if (::access(parent.c_str(), W_OK) != 0 || ::access(folder.c_str(), W_OK) != 0)
        return UpdateFailure{false, "this user cannot write to " + parent.string()};

    // A leftover staging folder is cleared first; mkdir 0700 fails if something reappears at the
    // name, and keeps the unpacked tree private until it has been checked.
    const fs::path staging = parent / update_staging_name;
    std::error_code ec;
    fs::remove_all(staging, ec);
    if (::mkdir(staging.c_str(), 0700) != 0)
        return UpdateFailure{false, "cannot make " + staging.string() + ": " + std::strerror(errno)};
    // Every later failure goes through discard, which removes the staging tree before reporting.
    auto discard = [&](std::string why) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return UpdateFailure{false, std::move(why)};
    };
    update::UnpackLimits limits;
    limits.unpacked_bytes_max = params_.unpacked_limit_bytes;
    // The unpack is capped at unpacked_limit_bytes, so an archive that expands too far is refused.
    if (auto problem = update::unpack_tar_gz(archive, staging.string(), limits); !problem.empty()) return discard(problem);
    struct stat st {};
    const fs::path program = staging / "bin" / "kelvo-flow";
    // lstat rather than stat, so a link at bin/kelvo-flow is refused; the entry must be a regular
    // file that its owner can execute.
    if (::lstat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
        return discard("the archive has no program at bin/kelvo-flow");
    // Opened to 0755 only now that the tree has passed the checks.
    if (::chmod(staging.c_str(), 0755) != 0) return discard("cannot open up " + staging.string());
    // RENAME_EXCHANGE swaps both names in one step and needs both to exist: afterwards the
    // folder's name holds the new tree and the staging name holds the old one.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0)
        return discard("cannot exchange the program's folder: " + std::string(std::strerror(errno)));
    // The old folder now has the staging name; it goes at the next start (this process runs from it).
    const fs::path previous = parent / update_previous_name;
    // An older previous folder is cleared, then the old tree is renamed to the previous name; if
    // that rename fails it is removed under the staging name. These errors are ignored because the
    // new tree is already in place.
    fs::remove_all(previous, ec);
    if (::rename(staging.c_str(), previous.c_str()) != 0) fs::remove_all(staging, ec);
    return std::nullopt;
}

// Removes both leftover names beside the installed folder and the cached archive; the text names
// only the folders that existed and were removed, for example "removed the previous program
// (.kelvo-flow.old)", and is empty otherwise.
std::string LinuxUpdater::tidy_previous() {
    const InstalledFolder installed = installed_folder_of(params_.executable);
    std::string done;
    if (installed.problem.empty()) {
        const fs::path parent = fs::path(installed.folder).parent_path();
        for (const char* name : {update_previous_name, update_staging_name}) {
            std::error_code ec;
            if (fs::remove_all(parent / name, ec) > 0 && !ec) done += std::string(done.empty() ? "" : ", ") + name;
        }
    }
    // The archive is unlinked whether or not this copy is installed, and its removal is not
    // reported.
    if (!params_.cache_dir.empty()) ::unlink((params_.cache_dir + "/" + update_archive_name).c_str());
    return done.empty() ? std::string() : "removed the previous program (" + done + ")";
}

// After an install the installed path names the new tree's program, so exec starts the new
// version; a copy that is not installed restarts its own executable.
std::string LinuxUpdater::relaunch() {
    const InstalledFolder installed = installed_folder_of(params_.executable);
    const std::string program = installed.problem.empty() ? installed.folder + "/bin/kelvo-flow" : params_.executable;
    std::vector<std::string> args = update_own_arguments();
    // With no readable command line, argv is just the program's path.
    if (args.empty()) args.push_back(program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The new program gets standard input, output and error (the log) and nothing else of ours.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execv(program.c_str(), argv.data());
    // execv returns only when it fails, so reaching this line means the start failed and errno
    // says why.
    return "cannot start " + program + ": " + std::strerror(errno);
}

}  // namespace kelvo::platform
