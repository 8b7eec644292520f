/*
 * Fetches the speech model and the voice-activity model into a folder and checks them before they
 * are used. download_model writes into a locked NAME.part file and resumes from what it already
 * holds. It starts over from zero once if the server rejects the range or the resumed file fails
 * its check. The .part is renamed into place only after it has been synced and checked.
 * model_file_problem checks the size, then either a published digest or the detector's header;
 * models_address checks an override base, which published_models uses to build both sources.
 */
#include "dictation/model_download.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dictation/model_files.h"
#include "platform/download/http_download.h"
#include "platform/update/manifest.h"

namespace kelvo::dictation {
namespace {

namespace fs = std::filesystem;

// The addresses whisper.cpp's own scripts download from (models/download-ggml-model.sh and
// models/download-vad-model.sh), and the SHA-1 its models README publishes for ggml-base.bin.
constexpr const char* speech_model_url = "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-base.bin";
constexpr const char* speech_model_sha1 = "465707469ff3a37a2b9b8d8f89f2f99de7299dac";
constexpr const char* voice_detector_url = "https://huggingface.co/ggml-org/whisper-vad/resolve/main/ggml-silero-v5.1.2.bin";
constexpr uint64_t model_mib = 1024 * 1024;
// No checksum is published for the detector: its size must be plausible (the file is about
// 0.9 MiB) and its header must be the one whisper.cpp reads.
constexpr uint64_t voice_detector_min_bytes = 256 * 1024;
constexpr uint64_t voice_detector_max_bytes = 4 * model_mib;
constexpr uint64_t speech_model_max_bytes = 256 * model_mib;
constexpr uint32_t ggml_magic = 0x67676d6c;
constexpr std::size_t voice_detector_head_bytes = 64;

// Owns a descriptor and closes it on every return path, which also releases the flock taken on the
// .part.
struct ModelFd {
    int fd = -1;
    ~ModelFd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string model_errno_text() { return std::strerror(errno); }

// Loops because write may take fewer bytes than asked. EINTR retries; any other error or a
// zero-byte write returns false and leaves errno for the caller.
bool model_write_all(int fd, const char* data, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
        const ssize_t w = ::write(fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

std::string model_host_of(const std::string& url) {
    const auto scheme = url.find("://");
    const std::string rest = scheme == std::string::npos ? url : url.substr(scheme + 3);
    return rest.substr(0, rest.find_first_of("/:?#"));
}

// Little-endian 32-bit integers, as whisper.cpp writes its headers.
std::optional<int32_t> model_i32_at(std::string_view bytes, std::size_t at) {
    if (at + 4 > bytes.size()) return std::nullopt;
    uint32_t v = 0;
    // Bytes are combined from the highest address down, so the first byte ends up lowest: bytes 01
    // 00 00 00 read as 1.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return static_cast<int32_t>(v);
}

bool model_truncate(int fd, uint64_t size) {
    // The seek follows the truncate, so the next write lands at the new end rather than at an old
    // offset.
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::lseek(fd, static_cast<off_t>(size), SEEK_SET) >= 0;
}

// Makes the rename itself durable.
void model_sync_folder(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

ModelsAddress models_address(const char* value) {
    ModelsAddress a;
    // An unset or empty variable leaves both base and error empty, which published_models reads as
    // "use the published addresses".
    if (!value || !*value) return a;
    std::string base(value);
    if (auto problem = update::address_problem(base); !problem.empty()) {
        a.error = std::string(models_url_variable) + " is refused: " + problem;
        return a;
    }
    // This check is needed because published_models appends "/name" to the base, and a query or
    // fragment would swallow that suffix.
    if (base.find_first_of("?#") != std::string::npos) {
        a.error = std::string(models_url_variable) + " is refused: it must not carry a query or a fragment";
        return a;
    }
    while (base.ends_with('/')) base.pop_back();
    a.base = std::move(base);
    return a;
}

std::vector<ModelSource> published_models(const std::string& base) {
    // Without a base, each model keeps its full published address. With a base, both come from
    // that folder under their file names.
    auto at = [&](const char* published, const char* name) { return base.empty() ? std::string(published) : base + "/" + name; };
    ModelSource speech{speech_model_name, "speech model", at(speech_model_url, speech_model_name), speech_model_sha1,
                       platform::DigestKind::sha1, 1, speech_model_max_bytes};
    ModelSource detector{voice_detector_name, "voice-activity model", at(voice_detector_url, voice_detector_name), "",
                         platform::DigestKind::sha256, voice_detector_min_bytes, voice_detector_max_bytes};
    return {speech, detector};
}

std::string voice_detector_header_problem(std::string_view head) {
    auto magic = model_i32_at(head, 0);
    if (!magic || static_cast<uint32_t>(*magic) != ggml_magic) return "it does not start as a ggml file";
    auto type_size = model_i32_at(head, 4);
    // The length is capped at 32, so the type and the three version numbers after it fit in the 64
    // bytes read.
    if (!type_size || *type_size <= 0 || *type_size > 32 || head.size() < 8 + static_cast<std::size_t>(*type_size))
        return "its model type is unreadable";
    const std::string_view type = head.substr(8, static_cast<std::size_t>(*type_size));
    if (type != "silero-16k") return "its model type is not silero-16k";
    const std::size_t at = 8 + type.size();
    auto major = model_i32_at(head, at), minor = model_i32_at(head, at + 4), patch = model_i32_at(head, at + 8);
    if (!major || !minor || !patch || *major != 5 || *minor != 1 || *patch != 2) return "its version is not 5.1.2";
    return {};
}

std::string model_file_problem(const ModelSource& source, const std::string& path) {
    struct stat st {};
    // lstat reports a symbolic link as not a regular file instead of following it.
    if (::lstat(path.c_str(), &st) != 0) return "cannot read " + path + ": " + model_errno_text();
    if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
    const auto size = static_cast<uint64_t>(st.st_size);
    // A max_bytes of 0 sets no upper limit. For example, a 100 KiB detector fails the 256 KiB
    // minimum.
    if (size < source.min_bytes || (source.max_bytes && size > source.max_bytes))
        return source.name + " is " + std::to_string(size) + " bytes, not the size of a " + source.description;
    if (!source.digest.empty()) {
        const auto digest = platform::file_digest(path, source.digest_kind);
        if (!digest.error.empty()) return digest.error;
        if (digest.hex != source.digest)
            return source.name + " failed its checksum: expected " + platform::digest_name(source.digest_kind) + " " +
                   source.digest + ", got " + digest.hex;
        return {};
    }
    // O_NOFOLLOW refuses a symbolic link here as well.
    ModelFd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (in.fd < 0) return "cannot read " + path + ": " + model_errno_text();
    std::string head(voice_detector_head_bytes, '\0');
    const ssize_t n = ::read(in.fd, head.data(), head.size());
    // A failed read leaves an empty head, which then fails the magic check.
    head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (auto problem = voice_detector_header_problem(head); !problem.empty())
        return source.name + " is not a " + source.description + ": " + problem;
    return {};
}

ModelDownloadResult download_model(const ModelSource& source, const std::string& dir, const ModelProgress& progress,
                                   const ModelDownloadParams& params) {
    ModelDownloadResult result;
    auto fail = [&](std::string error) {
        result.error = std::move(error);
        return result;
    };
    if (auto problem = update::address_problem(source.url); !problem.empty())
        return fail("the address of " + source.name + " is refused: " + problem);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail("cannot make the models folder " + dir + ": " + ec.message());
    const std::string part = (fs::path(dir) / (source.name + ".part")).string();
    const std::string target = (fs::path(dir) / source.name).string();

    // The .part is opened without truncating, so bytes from an earlier interrupted run are kept to
    // resume from.
    ModelFd out{::open(part.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644)};
    if (out.fd < 0) return fail("cannot write " + part + ": " + model_errno_text());
    // The exclusive lock does not block: a second download of the same model into the same folder
    // fails at once rather than writing into the same .part.
    if (::flock(out.fd, LOCK_EX | LOCK_NB) != 0) return fail("another download of " + source.name + " is running");
    struct stat st {};
    if (::fstat(out.fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail(part + " is not a regular file");
    uint64_t held = static_cast<uint64_t>(st.st_size);
    // A .part longer than the model can be is no start to build on.
    if (held > source.max_bytes) held = 0;
    // Truncating to held both drops a .part that is too large and puts the write position at its
    // end.
    if (!model_truncate(out.fd, held)) return fail("cannot write " + part + ": " + model_errno_text());

    int write_errno = 0;
    platform::HttpDownloadSink sink;
    // The server may send the rest (from `held`) or, ignoring the Range, everything again.
    sink.begin = [&](const platform::HttpBodyStart& start) {
        // start.offset is where the server's bytes begin: held when the Range was honoured, 0 when
        // it sends everything again. Truncating there makes the next write land in the right
        // place.
        if (model_truncate(out.fd, start.offset)) return true;
        write_errno = errno;
        return false;
    };
    sink.write = [&](const char* data, std::size_t n) {
        if (model_write_all(out.fd, data, n)) return true;
        write_errno = errno;
        return false;
    };
    bool restarted = false;
    for (;;) {
        platform::HttpDownloadRequest request;
        request.url = source.url;
        request.limit_bytes = source.max_bytes;
        request.resume_from = held;
        request.connect_timeout_ms = params.connect_timeout_ms;
        request.stall_timeout = params.stall_timeout;
        const auto r = platform::http_download(request, sink, progress);
        // Only one restart is allowed, and only when a resume was tried; a fresh download has
        // nothing old to drop.
        const bool may_restart = !restarted && held > 0;
        auto start_over = [&] {
            restarted = true;
            held = 0;
            return model_truncate(out.fd, 0);
        };
        using End = platform::HttpDownloadEnd;
        if (r.end == End::bad_range && may_restart) {
            if (!start_over()) return fail("cannot write " + part + ": " + model_errno_text());
            continue;
        }
        if (r.end == End::network) {
            // No HTTP status and no bytes beyond those already held mean the server was never
            // reached, which is reported as offline. In the other case the .part is kept for a
            // later resume.
            if (r.status == 0 && r.held_bytes <= held) {
                result.offline = true;
                return fail("no internet connection: cannot reach " + model_host_of(source.url) + " (" + r.error + ")");
            }
            return fail("the download of " + source.name + " stopped after " + std::to_string(r.held_bytes) +
                        " bytes (" + r.error + "); run the download again to resume it");
        }
        if (r.end == End::over_limit) {
            ::unlink(part.c_str());
            return fail(source.name + " is larger than " + std::to_string(source.max_bytes) + " bytes: refused");
        }
        if (r.end == End::sink_failed)
            return fail("cannot write " + part + ": " + std::strerror(write_errno ? write_errno : EIO));
        if (r.end == End::bad_range) return fail("the server sent the wrong part of " + source.name);
        if (r.end == End::http_status)
            return fail("the server answered HTTP " + std::to_string(r.status) + " for " + source.name);
        // Done, or 416: the .part already holds the whole file (a run that ended before the rename).
        if (::fsync(out.fd) != 0) return fail("cannot write " + part + ": " + model_errno_text());
        if (auto problem = model_file_problem(source, part); !problem.empty()) {
            // A 416 followed by a failed check means the leftover .part was wrong, not complete,
            // so it gets the one restart from zero. Any other failure deletes the file.
            if (r.end == End::range_not_satisfiable && may_restart) {
                if (!start_over()) return fail("cannot write " + part + ": " + model_errno_text());
                continue;
            }
            ::unlink(part.c_str());
            return fail(problem + "; the download was removed");
        }
        break;
    }
    // rename replaces any existing file of that name in one step, so readers see either the old
    // model or the checked new one.
    if (::rename(part.c_str(), target.c_str()) != 0) return fail("cannot move " + part + " into place: " + model_errno_text());
    model_sync_folder(dir);
    result.installed = target;
    // The SHA-256 of the installed file is reported for both models, whichever check passed it.
    result.sha256 = platform::file_digest(target, platform::DigestKind::sha256).hex;
    return result;
}

}  // namespace kelvo::dictation
