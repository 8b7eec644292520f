#pragma once
// The numbers that tune the cloud client: how long it waits, how much it reads
// and sends, and how much of a reply reaches a log line.
#include <cstddef>

namespace kelvo::cloud {

struct ServiceParams {
    // The one HTTP client.
    long connect_timeout_ms = 8'000;
    long request_timeout_ms = 40'000;      // a whole request, unless it sets its own
    long idle_connection_s = 60;           // pooled connections unused this long are closed
    size_t idle_handles_max = 16;          // pooled handles, each with its connections
    size_t reply_limit_bytes = 32u << 20;  // a longer reply fails the request
    int reply_depth_max = 256;             // JSON nesting read from a reply

    // Requests that replace the whole-request time-out with their own.
    long health_timeout_ms = 8'000;
    long organise_timeout_ms = 90'000;  // organise and the folder tasks
    long sync_timeout_ms = 60'000;      // push and download
    long legal_page_timeout_ms = 20'000;

    // What is read.
    size_t health_reply_limit_bytes = 1u << 20;
    size_t legal_page_limit_bytes = 2'000'000;   // text after decoding
    size_t system_file_limit_bytes = 64 * 1024;  // os-release, machine id, model name
    size_t machine_key_limit_bytes = 256;        // a longer machine key counts as none
    size_t system_name_chars = 80;               // system and model in the details line
    size_t auth_key_limit_chars = 512;           // a longer key from the environment is ignored

    // What is sent.
    size_t polish_now_chars = 80;
    size_t feedback_attachment_chars = 8'000;

    // Log lines: texts from the service are cut to these lengths.
    size_t log_name_bytes = 80;   // error codes and engine names
    size_t log_value_bytes = 40;  // a reply member written as JSON
};

// The values the application runs with.
inline ServiceParams default_service_params() { return {}; }

}  // namespace kelvo::cloud
