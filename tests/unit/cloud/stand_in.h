#pragma once
// A local stand-in for the cloud service, the auth service and the web site:
// cpp-httplib on 127.0.0.1, scripted per test. It records every request (method,
// target, headers, body) and answers what the test asks for, including slow
// answers, dropped connections, HTML error pages and huge bodies.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace kelvo::test {

struct Recorded {
    std::string method;
    std::string target;  // path and query, as sent
    std::string path;    // without the query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int remote_port = 0;  // tells connections apart

    // The value of a header (any case), or nothing.
    std::optional<std::string> header(const std::string& name) const;
};

struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    bool drop = false;                // close the connection half-way through the body
    std::shared_future<void> gate{};  // when valid, the answer waits for it (a slow service)
    std::function<void()> on_answer{};  // runs in the handler before answering
};

class StandIn {
public:
    StandIn();
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The standing answer for METHOD and path (query ignored).
    void on(const std::string& method, const std::string& path, Reply reply);
    // Answered once, before the standing answer; several queue up in order.
    void once(const std::string& method, const std::string& path, Reply reply);

    std::vector<Recorded> requests() const;
    std::vector<Recorded> requests(const std::string& method, const std::string& path) const;

    void stop();

    // Time spent inside the request handlers so far (benchmarks subtract it from round trips).
    std::chrono::nanoseconds handler_time() const { return std::chrono::nanoseconds(handler_ns_.load()); }

private:
    Reply answer_for(const Recorded& request);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Reply> standing_;
    std::map<std::string, std::vector<Reply>> queued_;
    std::vector<Recorded> seen_;
    std::atomic<long long> handler_ns_{0};
};


}  // namespace kelvo::test
