#include "stand_in.h"

#include <httplib.h>

#include "cloud/kelvo_server/http_client.h"

namespace kelvo::test {
namespace {

// Lowercases ASCII A to Z only and passes every other byte through, so header names compare
// without regard to case.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Key for both reply tables, e.g. "POST /sync/push"; it holds the path without the query, so a
// reply matches whatever query string was sent.
std::string key(const std::string& method, const std::string& path) { return method + " " + path; }

}  // namespace

// Linear scan in stored order: with duplicate names the first match wins, and an absent header
// gives nothing.
std::optional<std::string> Recorded::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (lower(k) == lower(name)) return v;
    return std::nullopt;
}

StandIn::StandIn() : server_(std::make_unique<httplib::Server>()) {
    // Raises the per-connection request cap so a client can reuse one keep-alive connection for
    // many requests.
    server_->set_keep_alive_max_count(100000);
    server_->set_tcp_nodelay(true);  // otherwise each answer waits on a delayed acknowledgement
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        // AddTime's destructor adds the elapsed steady-clock ticks to handler_ns_ on every exit
        // path, including the early return for drop and the time spent waiting on the gate.
        const auto entered = std::chrono::steady_clock::now();
        struct AddTime {
            std::atomic<long long>& total;
            std::chrono::steady_clock::time_point since;
            ~AddTime() { total += (std::chrono::steady_clock::now() - since).count(); }
        } add_time{handler_ns_, entered};
        Recorded r;
        r.method = req.method;
        r.target = req.target;
        r.path = req.path;
        for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
        r.body = req.body;
        r.remote_port = req.remote_port;
        // The request is logged before any gate wait, so a test can see it while the answer is
        // still held.
        Reply reply = answer_for(r);
        if (reply.gate.valid()) reply.gate.wait();
        if (reply.on_answer) reply.on_answer();
        res.status = reply.status;
        if (reply.drop) {
            // Promises 1000 bytes more than are written: a 20-byte body announces 1020, so the
            // client receives a truncated body.
            const size_t promised = reply.body.size() + 1000;
            res.set_content_provider(promised, reply.content_type,
                                     [body = reply.body](size_t, size_t, httplib::DataSink& sink) {
                                         sink.write(body.data(), body.size());
                                         return false;  // ends the connection before the promised length
                                     });
            return;
        }
        res.set_content(reply.body, reply.content_type.c_str());
    };
    server_->Get(".*", handle);
    server_->Post(".*", handle);
    server_->Put(".*", handle);
    // Binding before listening sets port_ before the constructor returns, so origin() works at
    // once.
    port_ = server_->bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks in this thread; the constructor then yields until is_running, so no
    // test connects before the server accepts.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
}

StandIn::~StandIn() { stop(); }

void StandIn::stop() {
    // The client's pooled connections would hold the server's keep-alive threads for seconds.
    http::close_idle_connections();
    server_->stop();
    // Joining only a joinable thread lets stop run again from the destructor.
    if (thread_.joinable()) thread_.join();
}

void StandIn::on(const std::string& method, const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    // Replaces any earlier standing reply for the same key.
    standing_[key(method, path)] = std::move(reply);
}

void StandIn::once(const std::string& method, const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    // Appended at the back and taken from the front, so queued replies come out in the order
    // queued.
    queued_[key(method, path)].push_back(std::move(reply));
}

Reply StandIn::answer_for(const Recorded& request) {
    std::lock_guard lock(mutex_);
    seen_.push_back(request);
    const std::string k = key(request.method, request.path);
    // A drained queue stays in the map as an empty vector and falls through to the standing reply.
    if (auto q = queued_.find(k); q != queued_.end() && !q->second.empty()) {
        Reply r = q->second.front();
        q->second.erase(q->second.begin());
        return r;
    }
    if (auto s = standing_.find(k); s != standing_.end()) return s->second;
    return {404, "<html><body>no such page</body></html>", "text/html"};
}

std::vector<Recorded> StandIn::requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers can read while handlers keep appending.
    return seen_;
}

// Exact method and path match (query ignored), in arrival order.
std::vector<Recorded> StandIn::requests(const std::string& method, const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<Recorded> out;
    for (const auto& r : seen_)
        if (r.method == method && r.path == path) out.push_back(r);
    return out;
}

}  // namespace kelvo::test
