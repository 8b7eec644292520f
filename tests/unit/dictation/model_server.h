#pragma once
// A models server on 127.0.0.1 for the download tests: serves the files set by the test, sees
// every Range header, and can cut a connection half way, ignore Range, or answer 416 past the end.
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace kelvo::test {

class ModelServer {
public:
    enum class Mode {
        honest,        // Range answered with 206 and the rest, 416 past the end
        cut_once,      // the next reply sends half the file, then the connection drops
        ignore_range,  // always 200 and the whole file
    };

    ModelServer() {
        server_.Get("/(.*)", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~ModelServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    void serve(const std::string& path, std::string body) {
        std::lock_guard lock(mutex_);
        files_[path] = std::move(body);
    }
    void set_mode(Mode mode) {
        std::lock_guard lock(mutex_);
        mode_ = mode;
    }
    // The Range header of every request so far ("" when it had none).
    std::vector<std::string> ranges() {
        std::lock_guard lock(mutex_);
        return ranges_;
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    void answer(const httplib::Request& req, httplib::Response& res) {
        std::string body;
        Mode mode;
        {
            std::lock_guard lock(mutex_);
            ranges_.push_back(req.get_header_value("Range"));
            auto it = files_.find(req.path);
            if (it == files_.end()) {
                res.status = 404;
                return;
            }
            body = it->second;
            mode = mode_;
            if (mode_ == Mode::cut_once) mode_ = Mode::honest;
        }
        if (mode == Mode::cut_once) {
            res.set_content_provider(body.size(), "application/octet-stream",
                                     [body](size_t, size_t, httplib::DataSink& sink) {
                                         sink.write(body.data(), body.size() / 2);
                                         return false;  // the connection drops
                                     });
            return;
        }
        if (mode == Mode::ignore_range) {
            // A chunked 200 is never cut to the Range by the server library.
            res.status = 200;
            res.set_chunked_content_provider("application/octet-stream", [body](size_t at, httplib::DataSink& sink) {
                if (at < body.size()) sink.write(body.data() + at, body.size() - at);
                else sink.done();
                return true;
            });
            return;
        }
        // The server library answers a Range itself: 206 with the rest, or 416 past the end.
        res.set_content(body, "application/octet-stream");
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    Mode mode_ = Mode::honest;
    std::map<std::string, std::string> files_;
    std::vector<std::string> ranges_;
};

}  // namespace kelvo::test
