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

#include <curl/curl.h>

#include "platform/update/manifest.h"
#include "platform/update/minisign.h"
#include "platform/update/semver.h"
#include "platform/update/tar_gz_unpack.h"

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* update_archive_name = "kelvo-flow-update.tar.gz";
constexpr const char* update_staging_name = ".kelvo-flow.new";
constexpr const char* update_previous_name = ".kelvo-flow.old";
constexpr long http_ok_first = 200;
constexpr long http_ok_last = 299;

struct UpdateSink {
    CURL* handle = nullptr;
    uint64_t limit = 0;
    uint64_t received = 0;
    bool over = false;
    std::string* text = nullptr;  // the manifest
    int fd = -1;                  // or the archive
    bool write_failed = false;
    const DownloadProgress* progress = nullptr;
};

size_t update_write(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<UpdateSink*>(user);
    const size_t n = size * count;
    curl_off_t announced = -1;
    if (sink->handle) curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (sink->received + n > sink->limit || (announced > 0 && static_cast<uint64_t>(announced) > sink->limit)) {
        sink->over = true;
        return 0;
    }
    if (sink->text) {
        sink->text->append(data, n);
    } else {
        for (size_t done = 0; done < n;) {
            const ssize_t w = ::write(sink->fd, data + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                sink->write_failed = true;
                return 0;
            }
            done += static_cast<size_t>(w);
        }
    }
    sink->received += n;
    if (sink->progress && *sink->progress)
        (*sink->progress)(n, announced >= 0 ? std::optional<uint64_t>(static_cast<uint64_t>(announced)) : std::nullopt);
    return n;
}

struct UpdateFetch {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string error;
};

UpdateFetch update_fetch(const LinuxUpdaterParams& p, const std::string& url, UpdateSink& sink,
                         std::chrono::milliseconds timeout, bool whole_request_timeout) {
    static const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    UpdateFetch f;
    CURL* h = curl_ready ? curl_easy_init() : nullptr;
    if (!h) {
        f.code = CURLE_FAILED_INIT;
        f.error = "the HTTP client could not be created";
        return f;
    }
    sink.handle = h;
    char error_text[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect may only lead to https.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, p.redirects_max);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, p.connect_timeout_ms);
    if (whole_request_timeout) {
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    } else {
        // A download may take long; one that stalls for the time-out is given up.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<int64_t>(1, timeout.count() / 1000)));
    }
    curl_easy_setopt(h, CURLOPT_USERAGENT, "KelvoFlow-Linux-Updater");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, update_write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    f.code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &f.status);
    if (f.code != CURLE_OK) f.error = error_text[0] ? std::string(error_text) : curl_easy_strerror(f.code);
    curl_easy_cleanup(h);
    sink.handle = nullptr;
    return f;
}

// A failure of the fetch itself (network), or of what came back.
std::optional<UpdateFailure> update_fetch_failure(const UpdateFetch& f, const UpdateSink& sink, const char* what) {
    if (sink.over) return UpdateFailure{false, std::string(what) + " is larger than " + std::to_string(sink.limit) + " bytes"};
    if (sink.write_failed) return UpdateFailure{false, std::string("cannot write ") + what + ": " + std::strerror(errno)};
    if (f.code != CURLE_OK) return UpdateFailure{true, f.error};
    if (f.status < http_ok_first || f.status > http_ok_last)
        return UpdateFailure{false, std::string(what) + " answered HTTP " + std::to_string(f.status)};
    return std::nullopt;
}

std::vector<std::string> update_own_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    return args;
}

}  // namespace

std::string linux_update_cache_dir(const char* xdg_cache_home, const std::string& home) {
    if (xdg_cache_home && xdg_cache_home[0] == '/') return std::string(xdg_cache_home) + "/kelvo-flow";
    if (home.empty()) return {};
    return home + "/.cache/kelvo-flow";
}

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

UpdateCheck LinuxUpdater::check(const UpdaterSettings& settings) {
    if (auto problem = update::address_problem(settings.feed_url); !problem.empty())
        return UpdateFailure{false, "the feed is refused: " + problem};
    auto current = update::parse_semver(settings.current_version);
    if (!current) return UpdateFailure{false, "the running version is not a version: " + settings.current_version};
    std::string body;
    UpdateSink sink;
    sink.limit = params_.manifest_limit_bytes;
    sink.text = &body;
    const UpdateFetch f = update_fetch(params_, settings.feed_url, sink, settings.request_timeout, true);
    if (auto failure = update_fetch_failure(f, sink, "the feed")) return *failure;
    auto parsed = update::parse_manifest(body, settings.target);
    if (auto* problem = std::get_if<std::string>(&parsed)) return UpdateFailure{false, *problem};
    const auto& entry = std::get<update::ReleaseEntry>(parsed);
    auto offered = update::parse_semver(entry.version);
    if (!offered) return UpdateFailure{false, "the feed's version is not a version"};
    if (update::compare_semver(*offered, *current) <= 0) return std::monostate{};
    return UpdateOffer{entry.version, entry.notes, entry.pub_date, entry.url, entry.signature};
}

DownloadResult LinuxUpdater::download(const UpdaterSettings& settings, const UpdateOffer& offer,
                                      const DownloadProgress& progress) {
    if (auto problem = update::address_problem(offer.url); !problem.empty())
        return UpdateFailure{false, "the archive's address is refused: " + problem};
    if (params_.cache_dir.empty()) return UpdateFailure{false, "there is no cache folder"};
    std::error_code ec;
    fs::create_directories(params_.cache_dir, ec);
    if (ec) return UpdateFailure{false, "cannot make the cache folder: " + ec.message()};
    const std::string path = params_.cache_dir + "/" + update_archive_name;
    ::unlink(path.c_str());
    UpdateSink sink;
    sink.limit = params_.archive_limit_bytes;
    sink.progress = &progress;
    sink.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (sink.fd < 0) return UpdateFailure{false, "cannot write the archive: " + std::string(std::strerror(errno))};
    const UpdateFetch f = update_fetch(params_, offer.url, sink, settings.request_timeout, false);
    const bool closed = ::close(sink.fd) == 0;
    auto failure = update_fetch_failure(f, sink, "the archive");
    if (!failure && !closed) failure = UpdateFailure{false, "cannot write the archive"};
    if (failure) {
        ::unlink(path.c_str());
        return *failure;
    }
    return path;
}

std::optional<UpdateFailure> LinuxUpdater::install(const UpdaterSettings& settings, const UpdateOffer& offer,
                                                   const std::string& archive) {
    struct RemoveArchive {
        const std::string& path;
        ~RemoveArchive() { ::unlink(path.c_str()); }
    } remove_archive{archive};
    auto key = update::parse_minisign_key(settings.public_key);
    if (auto* problem = std::get_if<std::string>(&key)) return UpdateFailure{false, "the update key: " + *problem};
    auto sig = update::parse_minisign_signature(offer.signature);
    if (auto* problem = std::get_if<std::string>(&sig)) return UpdateFailure{false, *problem};
    if (auto problem = update::verify_minisign_file(std::get<update::MinisignKey>(key),
                                                    std::get<update::MinisignSignature>(sig), archive);
        !problem.empty())
        return UpdateFailure{false, problem};

    const InstalledFolder installed = installed_folder_of(params_.executable);
    if (!installed.problem.empty()) return UpdateFailure{false, installed.problem};
    const fs::path folder(installed.folder);
    const fs::path parent = folder.parent_path();
    if (::access(parent.c_str(), W_OK) != 0 || ::access(folder.c_str(), W_OK) != 0)
        return UpdateFailure{false, "this user cannot write to " + parent.string()};

    const fs::path staging = parent / update_staging_name;
    std::error_code ec;
    fs::remove_all(staging, ec);
    if (::mkdir(staging.c_str(), 0700) != 0)
        return UpdateFailure{false, "cannot make " + staging.string() + ": " + std::strerror(errno)};
    auto discard = [&](std::string why) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return UpdateFailure{false, std::move(why)};
    };
    update::UnpackLimits limits;
    limits.unpacked_bytes_max = params_.unpacked_limit_bytes;
    if (auto problem = update::unpack_tar_gz(archive, staging.string(), limits); !problem.empty()) return discard(problem);
    struct stat st {};
    const fs::path program = staging / "bin" / "kelvo-flow";
    if (::lstat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
        return discard("the archive has no program at bin/kelvo-flow");
    if (::chmod(staging.c_str(), 0755) != 0) return discard("cannot open up " + staging.string());
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0)
        return discard("cannot exchange the program's folder: " + std::string(std::strerror(errno)));
    // The old folder now has the staging name; it goes at the next start (this process runs from it).
    const fs::path previous = parent / update_previous_name;
    fs::remove_all(previous, ec);
    if (::rename(staging.c_str(), previous.c_str()) != 0) fs::remove_all(staging, ec);
    return std::nullopt;
}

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
    if (!params_.cache_dir.empty()) ::unlink((params_.cache_dir + "/" + update_archive_name).c_str());
    return done.empty() ? std::string() : "removed the previous program (" + done + ")";
}

std::string LinuxUpdater::relaunch() {
    const InstalledFolder installed = installed_folder_of(params_.executable);
    const std::string program = installed.problem.empty() ? installed.folder + "/bin/kelvo-flow" : params_.executable;
    std::vector<std::string> args = update_own_arguments();
    if (args.empty()) args.push_back(program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The new program gets standard input, output and error (the log) and nothing else of ours.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execv(program.c_str(), argv.data());
    return "cannot start " + program + ": " + std::strerror(errno);
}

}  // namespace kelvo::platform
