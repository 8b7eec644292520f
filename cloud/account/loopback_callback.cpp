/*
 * Decides how the loopback server answers one request line from the browser, and builds the HTTP
 * replies. callback_step splits the request target into path and query. Any path but
 * /auth/callback gets an empty 404, and the wait goes on. The callback path yields either the code
 * or an error, each with a small HTML page built by reply_page. request_line_too_long_reply is the
 * fixed answer for an overlong line.
 */
#include "cloud/account/loopback_callback.h"

#include "cloud/account/pkce.h"

namespace kelvo::account {
namespace {

constexpr std::string_view callback_path = "/auth/callback";

std::string page_reply(std::string_view title, std::string_view message) {
    const std::string page = reply_page(title, message);
    // Content-Length is the page's byte count, so the browser knows where the answer ends even
    // though the server then closes.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(page.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + page;
}

}  // namespace

// Pairs are split on '&', and the first pair with a matching key wins. The key is compared as
// sent; only the value goes through percent_decode. "a=1&code=xyz" with name "code" decodes "xyz",
// and a bare "code" without '=' gives an empty value.
std::string query_parameter(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        auto eq = pair.find('=');
        std::string_view key = pair.substr(0, eq);
        if (key == name) return percent_decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    }
    return {};
}

std::string reply_page(std::string_view title, std::string_view message) {
    // title and message are placed as given inside the h1 and p elements.
    return "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Kelvo Flow</title>\n"
           "<style>\n"
           "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
           "background:#fdfbe9;color:#181816;font-family:-apple-system,BlinkMacSystemFont,sans-serif}\n"
           "main{text-align:center;padding:32px}\n"
           ".brand{font-weight:800;font-size:20px;letter-spacing:-0.02em;margin-bottom:28px}\n"
           "h1{font-family:'Instrument Serif',Georgia,serif;font-weight:400;font-size:44px;margin:0}\n"
           "p{color:#524f48;font-size:17px;margin-top:14px}\n"
           "</style>\n</head>\n<body>\n<main>\n<div class=\"brand\">Kelvo Flow</div>\n<h1>" +
           std::string(title) + "</h1>\n<p>" + std::string(message) + "</p>\n</main>\n</body>\n</html>\n";
}

CallbackStep callback_step(std::string_view request_line) {
    // The target is the text between the first and second spaces: "GET /auth/callback?code=abc
    // HTTP/1.1" gives path "/auth/callback" and query "code=abc". A line with no space has an
    // empty target and gets a 404.
    std::string_view line = request_line.substr(0, request_line.find("\r\n"));
    auto first_space = line.find(' ');
    std::string_view target;
    if (first_space != std::string_view::npos) {
        target = line.substr(first_space + 1);
        target = target.substr(0, target.find(' '));
    }
    auto question = target.find('?');
    std::string_view path = target.substr(0, question);
    std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    // Other paths, such as a favicon request, get an empty 404 and do not end the wait.
    if (path != callback_path)
        return {CallbackStep::keep_waiting, {}, {}, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
    std::string code = query_parameter(query, "code");
    // A non-empty code wins, even when an error is also present.
    if (!code.empty())
        return {CallbackStep::got_code, code, {},
                page_reply("You're signed in", "Go back to Kelvo Flow. You can close this tab.")};
    const std::string error = query_parameter(query, "error");
    const std::string description = query_parameter(query, "error_description");
    // Only access_denied, the user's refusal, counts as cancelled:
    // "error=access_denied&error_description=x" gives "google_cancelled: access_denied x".
    const std::string kind = error == "access_denied" ? "google_cancelled" : "google_failed";
    return {CallbackStep::failed, {}, kind + ": " + error + " " + description,
            page_reply("Sign-in didn't finish", "Go back to Kelvo Flow and try again, or sign in with an email code.")};
}

std::string request_line_too_long_reply() {
    // The reply has an empty body and Connection: close; it is sent when no line end arrives
    // within the allowed length.
    return "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

}  // namespace kelvo::account
