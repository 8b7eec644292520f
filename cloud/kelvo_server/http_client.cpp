/*
 * Sends HTTP requests through libcurl using one process-wide client. The client holds a pool of
 * easy handles that keep their connections, a share object for name look-ups and TLS sessions, and
 * a user agent fixed at first use. perform builds the headers, takes a pooled handle, sets its
 * options, runs the transfer and reads the status and content type. It then returns the handle to
 * the pool and maps the result to an Outcome. Reply bodies are capped by the request's limit, and
 * an over-limit reply comes back as a partial response rather than an error.
 */
#include "cloud/kelvo_server/http_client.h"

#include <array>
#include <mutex>

#include <curl/curl.h>

#include "cloud/kelvo_server/host_system.h"

namespace kelvo::http {
namespace {

struct IdleHandle {
    CURL* handle;
    // The time the handle went back to the pool; release uses it to drop handles that have aged
    // out.
    std::chrono::steady_clock::time_point since;
};

// Process-wide and never destroyed: detached workers may still use it at exit.
struct Client {
    std::mutex mutex;
    std::vector<IdleHandle> idle;  // most recently used last, so sequential calls reuse one connection
    CURLSH* share = nullptr;
    // One lock for each libcurl data kind, indexed by the curl_lock_data value that libcurl passes
    // in.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;
    std::string user_agent;
};

// libcurl calls these around each use of shared data, passing back the Client set as
// CURLSHOPT_USERDATA.
void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* client) {
    static_cast<Client*>(client)->share_locks[data].lock();
}
void unlock_share(CURL*, curl_lock_data data, void* client) {
    static_cast<Client*>(client)->share_locks[data].unlock();
}

Client& client() {
    // A function-local static, so the client is created once even under concurrent first calls,
    // and curl_global_init runs before any handle exists. If curl_share_init fails, requests run
    // without sharing.
    static Client* c = [] {
        auto* made = new Client();
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // Name look-ups and TLS sessions are shared; connections stay with their handle,
        // since libcurl does not support sharing its connection cache between threads.
        made->share = curl_share_init();
        if (made->share) {
            curl_share_setopt(made->share, CURLSHOPT_LOCKFUNC, lock_share);
            curl_share_setopt(made->share, CURLSHOPT_UNLOCKFUNC, unlock_share);
            curl_share_setopt(made->share, CURLSHOPT_USERDATA, made);
            curl_share_setopt(made->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            curl_share_setopt(made->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        }
        made->user_agent = cloud::host_user_agent();
        return made;
    }();
    return *c;
}

std::mutex tap_mutex;
std::function<void(const Request&)> tap;

CURL* acquire(Client& c) {
    {
        std::lock_guard lock(c.mutex);
        if (!c.idle.empty()) {
            // The most recently used handle is taken first, since it most likely still holds an
            // open connection.
            CURL* h = c.idle.back().handle;
            c.idle.pop_back();
            return h;
        }
    }
    // Called outside the lock; this may return null, which perform reports as an error.
    return curl_easy_init();
}

void release(Client& c, CURL* handle) {
    curl_easy_reset(handle);  // keeps the handle's open connections and caches
    const cloud::ServiceParams p = cloud::default_service_params();
    const auto now = std::chrono::steady_clock::now();
    std::vector<CURL*> drop;
    {
        std::lock_guard lock(c.mutex);
        c.idle.push_back({handle, now});
        // Handles idle for a minute take their connections with them.
        for (auto it = c.idle.begin(); it != c.idle.end();) {
            // Old handles are dropped by age, and the front of the list goes first when the pool
            // is too large. For example, with a maximum of 4 and five idle handles, the oldest one
            // is erased.
            if (now - it->since > std::chrono::seconds(p.idle_connection_s) || c.idle.size() > p.idle_handles_max) {
                drop.push_back(it->handle);
                it = c.idle.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Cleanup can close connections, so it runs after the lock is released.
    for (CURL* h : drop) curl_easy_cleanup(h);
}

struct BodySink {
    std::string* body;
    size_t limit;
    bool over = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t n = size * count;
    // Trace: with a limit of 10, 8 bytes held and a 5-byte chunk, 2 bytes are appended and the
    // sink is marked over. Returning 0 makes libcurl end with CURLE_WRITE_ERROR.
    if (sink->body->size() + n > sink->limit) {
        sink->body->append(data, sink->limit - sink->body->size());
        sink->over = true;
        return 0;  // stops the transfer
    }
    sink->body->append(data, n);
    return n;
}

bool has_line_break(const std::string& text) {
    // NUL is included because a header is passed on through c_str(), where it would silently cut
    // the line.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    // On failure the old list is kept, so the destructor still frees every line added so far.
    bool add(const std::string& line) {
        auto* grown = curl_slist_append(list, line.c_str());
        if (!grown) return false;
        list = grown;
        return true;
    }
};

}  // namespace

Outcome perform(const Request& request) {
    std::function<void(const Request&)> observer;
    {
        std::lock_guard lock(tap_mutex);
        // The observer is copied under the lock and called outside it, so a slow observer does not
        // hold the lock.
        observer = tap;
    }
    if (observer) observer(request);

    HeaderList headers;
    for (const auto& [name, value] : request.headers) {
        if (has_line_break(name) || has_line_break(value) || name.empty())
            return {std::nullopt, "a request header holds a line break"};
        // "Name:" with nothing after it would make libcurl drop the header; "Name;" sends it empty.
        if (!headers.add(value.empty() ? name + ";" : name + ": " + value)) return {std::nullopt, "out of memory"};
    }
    // A GET never carries a body, even when json_body is set.
    const bool sends_body = request.json_body && request.method != "GET";
    if (sends_body && !headers.add("Content-Type: application/json")) return {std::nullopt, "out of memory"};
    // An empty "Expect:" removes libcurl's own Expect header, so a POST body is sent without
    // waiting for a 100-continue reply.
    if (!headers.add("Expect:")) return {std::nullopt, "out of memory"};

    Client& c = client();
    CURL* h = acquire(c);
    if (!h) return {std::nullopt, "the HTTP client could not be created"};

    const cloud::ServiceParams p = cloud::default_service_params();
    Response response;
    BodySink sink{&response.body, request.reply_limit_bytes};
    char error_text[CURL_ERROR_SIZE] = {0};
    // A per-request time-out replaces the default request_timeout_ms; the connect time-out always
    // stays at its default.
    const long timeout_ms = request.timeout ? static_cast<long>(request.timeout->count()) : p.request_timeout_ms;
    // A failed option keeps libcurl's default for it: the request still goes out.
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, p.connect_timeout_ms);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
    // A pooled connection that has been idle longer than idle_connection_s is not reused, which
    // matches the age at which release drops handles.
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, p.idle_connection_s);
    curl_easy_setopt(h, CURLOPT_USERAGENT, c.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    if (c.share) curl_easy_setopt(h, CURLOPT_SHARE, c.share);
    if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        // For PUT, only the method word changes; the body is still supplied through POSTFIELDS.
        if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        // Static, so its pointer stays valid during the transfer; a POST with no JSON body sends
        // an explicit zero-length body.
        static const std::string no_body;
        const std::string& body = sends_body ? *request.json_body : no_body;
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    }

    CURLcode code = curl_easy_perform(h);
    long status = 0;
    // status stays 0 when no reply headers arrived.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    char* content_type = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type)
        response.content_type = content_type;
    // The error buffer lives on this stack frame, so it is detached before the handle goes back to
    // the pool.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    release(c, h);

    // A transfer that was cut at the limit after the headers arrived counts as a reply, flagged
    // over_limit and holding the start of the body.
    if (code == CURLE_WRITE_ERROR && sink.over && status > 0) {
        response.status = static_cast<int>(status);
        response.over_limit = true;
        return {std::move(response), {}};
    }
    // libcurl's detailed error text is preferred over the generic text for the code.
    if (code != CURLE_OK) return {std::nullopt, error_text[0] ? std::string(error_text) : curl_easy_strerror(code)};
    response.status = static_cast<int>(status);
    return {std::move(response), {}};
}

void close_idle_connections() {
    Client& c = client();
    std::vector<IdleHandle> idle;
    {
        std::lock_guard lock(c.mutex);
        // Swapped out under the lock so cleanup happens outside it; handles in use at that moment
        // are not touched and return to the emptied pool later.
        idle.swap(c.idle);
    }
    for (auto& h : idle) curl_easy_cleanup(h.handle);
}

std::string user_agent() { return client().user_agent; }

void set_request_tap(std::function<void(const Request&)> observer) {
    std::lock_guard lock(tap_mutex);
    tap = std::move(observer);
}

}  // namespace kelvo::http
