/*
 * Runs one libcurl transfer whose header and write callbacks share a DownloadState. The header
 * callback keeps the current reply's Content-Range. The first body piece, or the call after the
 * transfer when the body is empty, decides where the body sits in the file, checks the cap and
 * opens the sink. Later pieces are capped, written and reported as progress. A callback that
 * returns a short count makes libcurl abort, and `stopped` records why, so http_download can map
 * the outcome to an HttpDownloadEnd.
 */
#include "platform/download/http_download.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include <curl/curl.h>

namespace kelvo::platform {
namespace {

// Any status from 200 to 299 counts as success; 206 is the partial reply a Range request expects.
constexpr long download_ok_first = 200;
constexpr long download_ok_last = 299;
constexpr long download_partial = 206;

// Shared by both callbacks of one transfer; the pointers refer to http_download's arguments, which
// outlive curl_easy_perform.
struct DownloadState {
    const HttpDownloadRequest* request = nullptr;
    const HttpDownloadSink* sink = nullptr;
    const HttpDownloadProgress* progress = nullptr;
    CURL* handle = nullptr;
    std::string content_range;  // of the reply being read (a redirect's is dropped at the next status line)
    bool started = false;
    bool skipping = false;      // a reply that is not 2xx: its body is not the file
    // offset is where the body starts in the whole file; received counts the body bytes handed to
    // the sink; their sum is the held size.
    uint64_t offset = 0;
    uint64_t received = 0;
    std::optional<HttpDownloadEnd> stopped;  // why this side ended the transfer
};

// Compares ASCII case-insensitively, as header names are matched: "Content-Range:" matches
// "content-range:".
bool download_ascii_prefix(std::string_view line, std::string_view prefix) {
    if (line.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Strips leading spaces and tabs, and trailing spaces, tabs and the CR LF that ends each header
// line.
std::string_view download_trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// libcurl calls this once per header line of every reply, redirects included; a status line
// starting "HTTP/" begins a new reply, so an earlier redirect's range never applies to the final
// reply. 14 is the length of "content-range:".
size_t download_header(char* data, size_t size, size_t count, void* user) {
    auto* st = static_cast<DownloadState*>(user);
    const std::string_view line(data, size * count);
    if (download_ascii_prefix(line, "HTTP/")) st->content_range.clear();
    else if (download_ascii_prefix(line, "content-range:"))
        st->content_range = std::string(download_trim(line.substr(14)));
    return size * count;
}

// Stays 0 when no reply has come.
long download_status(CURL* h) {
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// Decides where the body sits in the file and tells the sink; false when the transfer must end.
bool download_start_body(DownloadState& st) {
    // Set first, so the write callback and the call after the transfer never run this twice.
    st.started = true;
    const long status = download_status(st.handle);
    // A reply outside 2xx is not written to the sink: its pieces are swallowed one by one.
    if (status < download_ok_first || status > download_ok_last) {
        st.skipping = true;
        return true;
    }
    // Stays -1 when the server announced no length.
    curl_off_t announced = -1;
    curl_easy_getinfo(st.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    HttpBodyStart start;
    // A partial reply must start exactly at resume_from; a 200 leaves offset 0, the server having
    // sent the whole file.
    if (status == download_partial) {
        auto range = parse_content_range(st.content_range);
        if (!range || range->first != st.request->resume_from) {
            st.stopped = HttpDownloadEnd::bad_range;
            return false;
        }
        start.offset = range->first;
        start.total = range->total;
    }
    // Without a total from Content-Range, the announced length counts from the offset: resuming at
    // 1000 with 500 announced gives a total of 1500.
    if (!start.total && announced >= 0) start.total = start.offset + static_cast<uint64_t>(announced);
    // The cap covers the whole file, so an announced size above it is refused before the sink is
    // opened.
    if (start.total && *start.total > st.request->limit_bytes) {
        st.stopped = HttpDownloadEnd::over_limit;
        return false;
    }
    st.offset = start.offset;
    // A sink without a begin function counts as accepting.
    if (st.sink->begin && !st.sink->begin(start)) {
        st.stopped = HttpDownloadEnd::sink_failed;
        return false;
    }
    return true;
}

size_t download_write(char* data, size_t size, size_t count, void* user) {
    auto* st = static_cast<DownloadState*>(user);
    const size_t n = size * count;
    // Returning 0 instead of n makes libcurl abort with a write error; `stopped` holds the real
    // reason.
    if (!st->started && !download_start_body(*st)) return 0;
    if (st->skipping) return n;
    // Checked before writing, offset included: with a cap of 1000, offset 600 and 300 received, a
    // 200-byte piece makes 1100, and the transfer ends without writing any of it.
    if (st->offset + st->received + n > st->request->limit_bytes) {
        st->stopped = HttpDownloadEnd::over_limit;
        return 0;
    }
    if (st->sink->write && !st->sink->write(data, n)) {
        st->stopped = HttpDownloadEnd::sink_failed;
        return 0;
    }
    st->received += n;
    // The total reported is the offset plus the length libcurl announces, or nothing when no
    // length was announced.
    if (*st->progress) {
        curl_off_t announced = -1;
        curl_easy_getinfo(st->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        (*st->progress)(st->offset + st->received,
                        announced >= 0 ? std::optional<uint64_t>(st->offset + static_cast<uint64_t>(announced)) : std::nullopt);
    }
    return n;
}

}  // namespace

std::optional<ContentRange> parse_content_range(std::string_view value) {
    value = download_trim(value);
    if (!download_ascii_prefix(value, "bytes ")) return std::nullopt;
    value.remove_prefix(6);
    const auto dash = value.find('-');
    const auto slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
    auto number = [](std::string_view text) -> std::optional<uint64_t> {
        uint64_t v = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // from_chars stops at the first non-digit; requiring it to reach the end rejects "12a",
        // and the empty check rejects "".
        if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return v;
    };
    auto first = number(value.substr(0, dash));
    auto last = number(value.substr(dash + 1, slash - dash - 1));
    if (!first || !last || *last < *first) return std::nullopt;
    ContentRange r;
    r.first = *first;
    const auto total_text = value.substr(slash + 1);
    if (total_text != "*") {
        r.total = number(total_text);
        if (!r.total || *r.total <= *last) return std::nullopt;
    }
    return r;
}

HttpDownloadResult http_download(const HttpDownloadRequest& request, const HttpDownloadSink& sink,
                                 const HttpDownloadProgress& progress) {
    // Global initialisation runs once, on the first call, through a static; if it failed, every
    // call reports a network end.
    static const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    HttpDownloadResult result;
    CURL* h = curl_ready ? curl_easy_init() : nullptr;
    if (!h) {
        result.end = HttpDownloadEnd::network;
        result.error = "the HTTP client could not be created";
        return result;
    }
    DownloadState st;
    st.request = &request;
    st.sink = &sink;
    st.progress = &progress;
    st.handle = h;
    // libcurl writes its own detail text here on failure; it is preferred over the generic text
    // for the code.
    char error_text[CURL_ERROR_SIZE] = {0};
    // The open-ended range "N-" asks for every byte from N on; it is only set when resume_from is
    // above 0.
    const std::string range = std::to_string(request.resume_from) + "-";
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect may only lead to https.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, request.redirects_max);
    // Keeps libcurl from using signals for its timeouts, as transfers may run on any thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connect_timeout_ms);
    if (request.whole_timeout.count() > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.whole_timeout.count()));
    if (request.stall_timeout.count() > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // libcurl measures stalls in whole seconds: 2500 ms becomes 2 s, and anything under a
        // second becomes 1 s.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(std::max<int64_t>(1, request.stall_timeout.count() / 1000)));
    }
    if (request.resume_from > 0) curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
    // Error replies (416 among them) end the transfer without their body reaching the sink.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, download_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &st);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, download_write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &st);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    const CURLcode code = curl_easy_perform(h);
    result.status = download_status(h);
    // An empty body never reaches the write callback: the sink still learns where the file starts.
    if (code == CURLE_OK && !st.started && !download_start_body(st) && !st.stopped) st.stopped = HttpDownloadEnd::sink_failed;
    curl_easy_cleanup(h);
    // held_bytes includes the offset even when no new byte arrived.
    result.held_bytes = st.offset + st.received;
    // The order decides the end: a reason set by a callback wins over libcurl's code, since its
    // abort shows as a write error; then 416; then an error status or a non-2xx reply read
    // through; then any other libcurl failure.
    if (st.stopped) result.end = *st.stopped;
    else if (result.status == 416) result.end = HttpDownloadEnd::range_not_satisfiable;
    else if (code == CURLE_HTTP_RETURNED_ERROR || (code == CURLE_OK && st.skipping)) result.end = HttpDownloadEnd::http_status;
    else if (code != CURLE_OK) {
        result.end = HttpDownloadEnd::network;
        result.error = error_text[0] ? std::string(error_text) : curl_easy_strerror(code);
    }
    return result;
}

}  // namespace kelvo::platform
