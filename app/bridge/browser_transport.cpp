/*
 * Runs a loopback HTTP server that serves the embedded page assets, answers bridge calls, streams
 * events per window and, optionally, a sim control endpoint. start makes a random token,
 * configures and binds the server, and installs the routes. It then runs the listening loop on its
 * own thread and returns only once that loop is running or has ended. A pre-routing check on every
 * request enforces Host and Origin, and the token on the protected paths, before any route runs.
 * stop closes the event hub, stops the server and joins the thread.
 */
#include "app/bridge/browser_transport.h"

#include <atomic>
#include <future>

#include <httplib.h>
#include <sodium.h>

#include "app/bridge/call_message.h"
#include "app/config.h"
#include "app/page_assets.h"

namespace kelvo::bridge {
namespace {

// Request bodies above 64 MiB are refused by the HTTP library before any route sees them.
constexpr size_t max_body_bytes = 64u << 20;
// An open event stream occupies a pool thread while its provider waits for frames, so streams and
// calls share these 32 threads.
constexpr int server_threads = 32;
// A stream with no events for this long receives a comment line instead, keeping the connection
// active.
constexpr auto stream_ping = std::chrono::seconds(15);
// An idle kept-alive connection costs CPU: the HTTP library looks at it every 10 ms until this
// many quiet seconds have passed. Long enough for the page's calls during a dictation (a live
// partial every 1.2 s) to share one connection.
constexpr time_t keep_alive_seconds = 2;

void send_json(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "application/json; charset=utf-8");
}

void refuse(httplib::Response& res, int status, const std::string& why) {
    send_json(res, status, answer_json(fail(why)));
}

// Any value other than "pill", including a missing parameter, maps to "main", so a call can only
// name one of these two windows.
std::string label_from(const httplib::Request& req, const char* param) {
    auto value = req.get_param_value(param);
    return value == "pill" ? "pill" : "main";
}

// Only these paths need the token; the catch-all asset route does not.
bool is_protected(const std::string& path) { return path == "/invoke" || path == "/events" || path == "/sim"; }

}  // namespace

std::string make_token() {
    // An empty token makes start fail rather than serve without one.
    if (sodium_init() < 0) return {};
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    // Sized by libsodium's macro, which counts the terminating NUL that sodium_bin2base64 writes;
    // 32 bytes give 43 characters.
    char text[sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return text;
}

BrowserTransport::BrowserTransport() = default;

BrowserTransport::~BrowserTransport() { stop(); }

std::string BrowserTransport::page_address() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/#token=" + token_;
}

std::optional<std::string> BrowserTransport::start(int port, SimControl sim_control) {
    token_ = make_token();
    if (token_.empty()) return "cannot make a token: no random source";
    sim_control_ = std::move(sim_control);
    server_ = std::make_unique<httplib::Server>();
    // Replaces the library's default task queue with a pool of 32 threads.
    server_->new_task_queue = [] { return new httplib::ThreadPool(server_threads); };
    server_->set_payload_max_length(max_body_bytes);
    // Answers go out as two writes (head, body): without TCP_NODELAY the body waits ~40 ms
    // for the client's delayed acknowledgement.
    server_->set_tcp_nodelay(true);
    // One connection per tab for as long as it calls; an idle kept-alive connection
    // polls inside the HTTP library, so it is let go after a few quiet seconds.
    server_->set_keep_alive_max_count(1'000'000);
    server_->set_keep_alive_timeout(keep_alive_seconds);
    install_routes();
    // With port 0 the system picks the port; bind_to_any_port answers that port, or a non-positive
    // value on failure.
    if (port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) return "cannot listen on 127.0.0.1";
    } else {
        if (!server_->bind_to_port("127.0.0.1", port)) return "cannot listen on 127.0.0.1:" + std::to_string(port);
        port_ = port;
    }
    // Shared with the thread, so the wait below can tell a loop that has ended from one that has
    // not started yet.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    thread_ = std::thread([server = server_.get(), ended] {
        server->listen_after_bind();
        *ended = true;
    });
    // stop() before the listening loop has begun would be lost and leave the loop running forever.
    while (!server_->is_running()) {
        // listen_after_bind returned without the server ever running, so start reports failure;
        // the thread has finished, and the destructor's stop still joins it.
        if (*ended) return "cannot serve on 127.0.0.1:" + std::to_string(port_);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

void BrowserTransport::stop() {
    // stop may run twice, once directly and once from the destructor: the null and joinable checks
    // make the server steps do nothing the second time.
    hub_.close_all();
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

void BrowserTransport::install_routes() {
    auto& s = *server_;
    const std::string origin_ip = "http://127.0.0.1:";
    const std::string origin_name = "http://localhost:";

    s.set_pre_routing_handler([this, origin_ip, origin_name](const httplib::Request& req, httplib::Response& res) {
        // The port is read per request because, when port 0 is asked for, port_ is set only after
        // install_routes has run.
        const std::string port = std::to_string(port_);
        // A page on another site, or a rebound DNS name, must not reach us.
        const auto host = req.get_header_value("Host");
        if (host != "127.0.0.1:" + port && host != "localhost:" + port) {
            refuse(res, 403, "forbidden: unexpected Host");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Requests without an Origin header pass this check; only a present Origin that is not our
        // own is refused.
        if (req.has_header("Origin")) {
            const auto origin = req.get_header_value("Origin");
            if (origin != origin_ip + port && origin != origin_name + port) {
                refuse(res, 403, "forbidden: unexpected Origin");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        if (is_protected(req.path)) {
            const auto auth = req.get_header_value("Authorization");
            const std::string prefix = "Bearer ";
            // The length is compared first so that sodium_memcmp compares buffers of equal length;
            // its running time does not depend on where the bytes differ.
            const bool good = auth.size() == prefix.size() + token_.size() && auth.compare(0, prefix.size(), prefix) == 0 &&
                              sodium_memcmp(auth.data() + prefix.size(), token_.data(), token_.size()) == 0;
            if (!good) {
                res.set_header("WWW-Authenticate", "Bearer");
                refuse(res, 401, "unauthorised: a valid token is needed");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        // Unhandled hands the request on to the matching route.
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // An exception from any route becomes a JSON 500 answer in the same format as the calls.
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        refuse(res, 500, "internal: the request failed");
    });

    s.Post("/invoke", [](const httplib::Request& req, httplib::Response& res) {
        // The promise is held in a shared_ptr because the reply may run later on a worker thread;
        // the route blocks on future.get until then, so each HTTP request carries exactly one
        // answer.
        auto answer = std::make_shared<std::promise<Answer>>();
        auto future = answer->get_future();
        CallContext ctx{label_from(req, "window")};
        invoke_message(ctx, req.body, [answer](const Answer& a) { answer->set_value(a); });
        send_json(res, 200, answer_json(future.get()));
    });

    s.Get("/events", [this](const httplib::Request& req, httplib::Response& res) {
        auto label = req.get_param_value("label");
        // Only labels the config knows may subscribe.
        if (!config::find_window(label)) {
            refuse(res, 400, "bad_request: unknown window label");
            return;
        }
        auto stream = hub_.subscribe(label);
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Accel-Buffering", "no");
        // first is captured by value in a mutable lambda, so the ": connected" comment is sent
        // only on the first call for this stream.
        bool first = true;
        res.set_chunked_content_provider(
            "text/event-stream",
            [stream, first](size_t, httplib::DataSink& sink) mutable {
                if (first) {
                    first = false;
                    const std::string hello = ": connected\n\n";
                    return sink.write(hello.data(), hello.size());
                }
                // Waits up to stream_ping for frames: no value ends the response, and an empty
                // string is sent as a ping comment.
                auto frames = EventHub::next_frames(*stream, stream_ping);
                if (!frames) {
                    sink.done();
                    return false;
                }
                const std::string text = frames->empty() ? ": ping\n\n" : *frames;
                return sink.write(text.data(), text.size());
            },
            [this, stream](bool) { hub_.unsubscribe(stream); });
    });

    // The route exists only when start got a sim control; otherwise a request for /sim falls
    // through to the catch-all asset route.
    if (sim_control_) {
        s.Post("/sim", [this](const httplib::Request& req, httplib::Response& res) {
            // The same reader as the calls: size and nesting are checked before anything parses it.
            ParsedObject request = parse_object(req.body, "request");
            if (!request.error.empty()) {
                send_json(res, 200, answer_json(fail(request.error)));
                return;
            }
            send_json(res, 200, answer_json(sim_control_(request.value)));
        });
    }

    // The catch-all hands find_asset the path after the leading slash, and an unknown path answers
    // a plain-text 404.
    s.Get(R"(/(.*))", [](const httplib::Request& req, httplib::Response& res) {
        const auto* asset = page::find_asset(req.matches[1].str());
        if (!asset) {
            res.status = 404;
            res.set_content("not found", "text/plain; charset=utf-8");
            return;
        }
        res.set_header("Cache-Control", "no-cache");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        // The asset bytes are copied into each response.
        res.set_content(std::string(asset->bytes), std::string(asset->mime));
    });
}

}  // namespace kelvo::bridge
