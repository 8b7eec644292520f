#pragma once
// An update feed on 127.0.0.1 for the tests: serves the manifest and the archive files set
// by the test, with a Content-Length or chunked (no size announced).
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>

namespace kelvo::test {

class LoopbackFeed {
public:
    LoopbackFeed() {
        // The ".*" pattern routes every GET path to this one handler, so paths never served still
        // get a 404 answer.
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::string body;
            bool chunked = false;
            {
                std::lock_guard lock(mutex_);
                auto it = files_.find(req.path);
                if (it == files_.end()) {
                    res.status = 404;
                    return;
                }
                // The body is copied while the lock is held, so a later serve() call can replace
                // the stored one while this response is still being sent.
                body = it->second;
                chunked = chunked_.count(req.path) > 0;
            }
            if (!chunked) {
                res.set_content(body, "application/octet-stream");
                return;
            }
            res.set_chunked_content_provider("application/octet-stream",
                                             [body, at = size_t{0}](size_t, httplib::DataSink& sink) mutable {
                                                 if (at < body.size()) {
                                                     const size_t n = std::min<size_t>(4096, body.size() - at);
                                                     sink.write(body.data() + at, n);
                                                     at += n;
                                                 } else {
                                                     sink.done();
                                                 }
                                                 return true;
                                             });
        });
        // The system picks a free port. The constructor then waits until the listener is running,
        // so a request sent right after construction finds the server up.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~LoopbackFeed() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    void serve(const std::string& path, std::string body, bool chunked = false) {
        std::lock_guard lock(mutex_);
        files_[path] = std::move(body);
        // Serving a path again without chunked removes any earlier chunked mark for it.
        if (chunked) chunked_[path] = true;
        else chunked_.erase(path);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::map<std::string, bool> chunked_;
};

}  // namespace kelvo::test
