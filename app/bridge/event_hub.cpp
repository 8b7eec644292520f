/*
 * Fans out server-sent-event frames to per-tab queues. subscribe registers a stream under the hub
 * lock, and publish formats one frame and appends it to every matching stream. A reader blocks in
 * next_frames until frames arrive, its stream closes or the wait runs out. Locks are taken hub
 * first, then stream, never the other way. Once close_all has run, new subscribers get a stream
 * that is already closed.
 */
#include "app/bridge/event_hub.h"

#include <algorithm>

namespace kelvo::bridge {
namespace {
// A tab that stops reading must not make the core hold events without limit.
constexpr size_t max_queued_frames = 10000;
}

std::shared_ptr<EventHub::Stream> EventHub::subscribe(const std::string& label) {
    auto stream = std::make_shared<Stream>();
    stream->label = label;
    std::lock_guard lock(mutex_);
    // After close_all the stream is returned already closed, so the reader's first next_frames
    // returns nothing at once.
    if (closed_) stream->closed = true;
    else streams_.push_back(stream);
    return stream;
}

void EventHub::unsubscribe(const std::shared_ptr<Stream>& stream) {
    {
        std::lock_guard lock(mutex_);
        streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
    }
    std::lock_guard lock(stream->mutex);
    stream->closed = true;
    stream->cv.notify_all();
}

std::string EventHub::frame(const std::string& name, const std::string& payload_json) {
    // Payloads are compact JSON, which has no raw line breaks, so one data line carries it.
    return "event: " + name + "\ndata: " + payload_json + "\n\n";
}

void EventHub::publish(const std::string& target, const std::string& name, const std::string& payload_json) {
    const std::string text = frame(name, payload_json);
    std::lock_guard lock(mutex_);  // held across the fan-out so two publishers never interleave per stream
    for (const auto& s : streams_) {
        if (!target.empty() && s->label != target) continue;
        std::lock_guard slock(s->mutex);
        s->frames.push_back(text);
        // Past 10000 queued frames the oldest is dropped, so a stalled reader loses old events
        // rather than growing memory.
        if (s->frames.size() > max_queued_frames) s->frames.pop_front();
        s->cv.notify_all();
    }
}

std::optional<std::string> EventHub::next_frames(Stream& stream, std::chrono::milliseconds wait) {
    std::unique_lock lock(stream.mutex);
    // The predicate guards against spurious wakeups; on a time-out with nothing queued the result
    // is an empty string, not nothing.
    stream.cv.wait_for(lock, wait, [&] { return stream.closed || !stream.frames.empty(); });
    if (stream.closed) return std::nullopt;
    std::string out;
    // All queued frames are joined into one string, so the reader sends them in a single write.
    while (!stream.frames.empty()) {
        out += stream.frames.front();
        stream.frames.pop_front();
    }
    return out;
}

std::map<std::string, int> EventHub::counts() {
    std::lock_guard lock(mutex_);
    std::map<std::string, int> out;
    for (const auto& s : streams_) ++out[s->label];
    return out;
}

void EventHub::close_all() {
    std::vector<std::shared_ptr<Stream>> streams;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // The swap empties the hub's list under its lock; each stream is then closed under its own
        // lock only.
        streams.swap(streams_);
    }
    for (auto& s : streams) {
        std::lock_guard lock(s->mutex);
        s->closed = true;
        s->cv.notify_all();
    }
}

}  // namespace kelvo::bridge
