#include "app/log.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/config.h"

namespace kelvo::log {

Limits limits() { return {.page_message_bytes = 4000, .name_bytes = 200}; }

bool open_process_log(const std::string& path, long long size_limit, uid_t owner) {
    // The log usually sits in a folder every user may write to, where its name may have been
    // laid by someone else: a link to one of our files, a second name for one, a file they
    // own and can read, or a pipe that would block the open. Such a file is left alone.
    // O_APPEND also when emptying, so a second process writing the same log never overwrites us.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) return false;
    struct stat st {};
    const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == owner && st.st_nlink == 1;
    const int flags = ours ? ::fcntl(fd, F_GETFL) : -1;
    bool ok = ours && flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    if (ok && st.st_size > size_limit) ok = ::ftruncate(fd, 0) == 0;
    ok = ok && ::dup2(fd, STDOUT_FILENO) >= 0 && ::dup2(fd, STDERR_FILENO) >= 0;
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
