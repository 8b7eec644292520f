#include "app/log.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/config.h"

namespace kelvo::log {

bool open_process_log(const std::string& path, long long size_limit) {
    struct stat st {};
    const bool too_large = ::stat(path.c_str(), &st) == 0 && st.st_size > size_limit;
    // O_APPEND also when emptying, so a second process writing the same log never overwrites us.
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (too_large ? O_TRUNC : 0);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return false;
    bool ok = ::dup2(fd, STDOUT_FILENO) >= 0 && ::dup2(fd, STDERR_FILENO) >= 0;
    ::close(fd);
    return ok;
}

void line(std::string_view text) {
    std::string out(text);
    if (out.empty() || out.back() != '\n') out.push_back('\n');
    const char* p = out.data();
    size_t left = out.size();
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // nowhere to log to: nothing more we can do
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

std::string banner(long pid) {
    return "\n=== " + std::string(config::product_name) + " started (pid " + std::to_string(pid) + ") ===\n";
}

std::string time_of_day(std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local {};
    if (!::localtime_r(&t, &local)) return "--:--:--";
    char buf[16];
    if (std::strftime(buf, sizeof buf, "%H:%M:%S", &local) != 8) return "--:--:--";
    return buf;
}

}  // namespace kelvo::log
