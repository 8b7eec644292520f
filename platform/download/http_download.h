#pragma once
// One streaming HTTP download over libcurl: the body goes piece by piece to a sink, with a cap
// on its size, a stall time-out, progress, and a resume from an offset (HTTP Range). The
// updater's feed and archive and the speech models use it; what the bytes mean is theirs.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kelvo::platform {

struct HttpDownloadRequest {
    std::string url;
    uint64_t limit_bytes = 0;     // the whole body's cap, counted from byte 0 even when resuming
    uint64_t resume_from = 0;     // > 0: ask for the bytes from here on (Range)
    long connect_timeout_ms = 10'000;
    long redirects_max = 5;       // every redirect must lead to https
    std::chrono::milliseconds whole_timeout{0};   // the whole exchange; 0: none
    std::chrono::milliseconds stall_timeout{0};   // no byte for this long ends it; 0: none
    std::string user_agent = "KelvoFlow";
};

// Where the body starts in the whole file: `resume_from` when the server sent the rest, 0
// when it sent everything (a server that ignores Range); the whole size when announced.
struct HttpBodyStart {
    uint64_t offset = 0;
    std::optional<uint64_t> total;
};

struct HttpDownloadSink {
    // Once, before the first byte of a successful reply (also for an empty body). False ends the download.
    std::function<bool(const HttpBodyStart&)> begin;
    // Each piece in order. False ends the download (the sink could not keep it).
    std::function<bool(const char* data, std::size_t size)> write;
};

// After each piece: the bytes of the whole file held so far (offset included) and its size, if announced.
using HttpDownloadProgress = std::function<void(uint64_t held_bytes, std::optional<uint64_t> total_bytes)>;

enum class HttpDownloadEnd {
    done,                   // a 2xx reply, read to its end
    network,                // never reached the server, the connection broke, or it stalled
    http_status,            // a reply that is not 2xx
    range_not_satisfiable,  // 416: the resume offset is at or past the end of the file
    bad_range,              // a partial reply that does not start where it was asked to
    over_limit,             // larger than the cap (announced, or as it arrived)
    sink_failed,            // the sink refused a piece
};

struct HttpDownloadResult {
    HttpDownloadEnd end = HttpDownloadEnd::done;
    long status = 0;        // the last reply's HTTP status, 0 when none came
    std::string error;      // the HTTP client's text, for `network`
    uint64_t held_bytes = 0;
    bool ok() const { return end == HttpDownloadEnd::done; }
};

HttpDownloadResult http_download(const HttpDownloadRequest& request, const HttpDownloadSink& sink,
                                 const HttpDownloadProgress& progress = {});

// The start of the body a "Content-Range: bytes FIRST-LAST/TOTAL" header names, and its total
// when it is a number; nothing when the header is not of that form.
struct ContentRange {
    uint64_t first = 0;
    std::optional<uint64_t> total;
};
std::optional<ContentRange> parse_content_range(std::string_view header_value);

}  // namespace kelvo::platform
