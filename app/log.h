#pragma once
// The process log: standard output and standard error both become one file.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

namespace kelvo::log {

// Opens `path` for appending (emptying it first when larger than `size_limit`
// bytes) and makes descriptors 1 and 2 copies of it. A symbolic link, or anything
// but a regular file with one name that belongs to `owner`, is left alone. On failure
// nothing changes and nothing is reported; returns whether the streams now go there.
bool open_process_log(const std::string& path, long long size_limit, uid_t owner = ::geteuid());

// How much text from outside one log line keeps (see text::for_log).
struct Limits {
    std::size_t page_message_bytes;  // a message the page logs through debug_log
    std::size_t name_bytes;          // a name, label or address quoted in a line
};
Limits limits();

// Writes one whole line (a '\n' is added when missing) to standard output
// in a single write, so lines from several threads never interleave.
void line(std::string_view text);

// "\n=== Kelvo Flow started (pid {pid}) ===\n"
std::string banner(long pid);

// Local "HH:MM:SS", or "--:--:--" when the local time cannot be computed.
std::string time_of_day(std::chrono::system_clock::time_point when);

}  // namespace kelvo::log
