#pragma once
// Event streams of the browser transport: one queue per connected tab, keyed by window label.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::bridge {

class EventHub {
public:
    struct Stream {
        std::string label;
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::string> frames;  // ready-to-send SSE frames
        bool closed = false;
    };

    std::shared_ptr<Stream> subscribe(const std::string& label);
    void unsubscribe(const std::shared_ptr<Stream>& stream);

    // Queues the event for every stream of `target` ("" = all). Keeps each publisher's order.
    void publish(const std::string& target, const std::string& name, const std::string& payload_json);

    // Waits up to `wait` for frames; empty on time-out. Nothing when the stream is closed.
    static std::optional<std::string> next_frames(Stream& stream, std::chrono::milliseconds wait);

    std::map<std::string, int> counts();
    void close_all();

    static std::string frame(const std::string& name, const std::string& payload_json);

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<Stream>> streams_;
    bool closed_ = false;
};

}  // namespace kelvo::bridge
