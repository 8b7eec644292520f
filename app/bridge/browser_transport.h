#pragma once
// The bridge for a page shown in a browser: an HTTP server on 127.0.0.1 that
// serves the embedded page, answers calls on POST /invoke and streams events
// per window label as Server-Sent Events on GET /events?label=LABEL.
// Calls and streams need the start-up token; Host and Origin must be our own.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/bridge/dispatcher.h"
#include "app/bridge/event_hub.h"

namespace httplib {
class Server;
}

namespace kelvo::bridge {

class BrowserTransport {
public:
    using SimControl = std::function<Answer(const nlohmann::ordered_json& request)>;

    BrowserTransport();
    ~BrowserTransport();

    // Binds 127.0.0.1:port (0 picks a free port) and starts serving on its own thread.
    // `sim_control`, when given, answers POST /sim. Returns an error text on failure.
    std::optional<std::string> start(int port, SimControl sim_control = {});
    void stop();

    int port() const { return port_; }
    const std::string& token() const { return token_; }
    // "http://127.0.0.1:PORT/#token=TOKEN"
    std::string page_address() const;
    EventHub& hub() { return hub_; }

private:
    void install_routes();

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    EventHub hub_;
    SimControl sim_control_;
    std::string token_;
    int port_ = 0;
};

// 32 random bytes as unpadded base64url: 256 bits, safe in a URL fragment.
std::string make_token();

}  // namespace kelvo::bridge
