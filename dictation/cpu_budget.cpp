/*
 * Works out how many CPUs the process may use. It reads the process's control groups from
 * /proc/self/cgroup, then collects a CPU quota from the group and each group above it, from cgroup
 * v2's cpu.max and from both usual v1 mount points. It caps the affinity mask's count by the
 * smallest quota, rounded up. Files that cannot be read and groups without a quota are skipped, so
 * with no quota the affinity count stands. The parsing steps are pure functions over text, so they
 * can be run on sample input.
 */
#include "dictation/cpu_budget.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

namespace kelvo::dictation {
namespace {

// Trailing newlines and spaces are trimmed because kernel files end in a newline. Any other
// non-digit, such as "max" or a leading space, gives nothing, because from_chars must consume the
// whole text.
std::optional<long long> whole_number(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string> read_small_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    // Reads at most 4096 bytes, since these files hold a line or a few; a longer file is cut
    // short.
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

int affinity_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Uses the calling thread's mask (pid 0). If the mask cannot be read or is empty, the
    // library's hardware count is used, and 1 when even that is unknown.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace

std::optional<double> cpu_max_quota(std::string_view cpu_max) {
    const auto space = cpu_max.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto quota = whole_number(cpu_max.substr(0, space));  // "max" is no number: no quota
    const auto period = whole_number(cpu_max.substr(space + 1));
    // A zero or negative value gives no quota; for example, "150000 100000" yields 1.5 CPUs.
    if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
    return static_cast<double>(*quota) / static_cast<double>(*period);
}

std::optional<double> cfs_quota(std::string_view quota_us, std::string_view period_us) {
    const auto quota = whole_number(quota_us);
    const auto period = whole_number(period_us);
    // A cfs_quota_us of -1 means no limit; it fails the positive check, so it adds no quota.
    if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
    return static_cast<double>(*quota) / static_cast<double>(*period);
}

CgroupPaths cgroup_paths(std::string_view text) {
    CgroupPaths out;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        // hierarchy-id:controllers:path
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? std::string::npos : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (path.empty() || path.front() != '/') continue;
        // The v2 line is hierarchy 0 with an empty controller list ("0::/a/b"). A v1 line lists
        // its controllers, and only one naming cpu (as in "4:cpu,cpuacct:/a") sets out.cpu; lines
        // whose path lacks a leading slash were skipped above.
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            out.unified = path;
            continue;
        }
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');)
            if (name == "cpu") out.cpu = path;
    }
    return out;
}

std::vector<std::string> cgroup_and_parents(const std::string& path) {
    std::vector<std::string> out;
    std::string at = path;
    while (at.size() > 1 && at.back() == '/') at.pop_back();
    for (;;) {
        out.push_back(at.empty() ? "/" : at);
        if (at.empty() || at == "/") break;
        const auto slash = at.rfind('/');
        // A path with no slash, or only a leading one, steps to the root next: "/a" gives "/", and
        // the loop ends after pushing it.
        at = slash == 0 || slash == std::string::npos ? "/" : at.substr(0, slash);
    }
    return out;
}

int cpus_within(int affinity, const std::vector<double>& quotas) {
    int n = std::max(affinity, 1);
    for (double q : quotas)
        if (q > 0) n = std::min(n, std::max(1, static_cast<int>(std::ceil(q))));
    return n;
}

int usable_cpus() {
    std::vector<double> quotas;
    if (auto text = read_small_file("/proc/self/cgroup")) {
        const auto paths = cgroup_paths(*text);
        if (paths.unified)
            for (const auto& group : cgroup_and_parents(*paths.unified))
                if (auto max = read_small_file("/sys/fs/cgroup" + (group == "/" ? "" : group) + "/cpu.max"))
                    if (auto q = cpu_max_quota(*max)) quotas.push_back(*q);
        if (paths.cpu)
            for (const char* mount : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"})
                for (const auto& group : cgroup_and_parents(*paths.cpu)) {
                    const std::string dir = mount + (group == "/" ? "" : group);
                    auto quota = read_small_file(dir + "/cpu.cfs_quota_us");
                    auto period = read_small_file(dir + "/cpu.cfs_period_us");
                    if (quota && period)
                        if (auto q = cfs_quota(*quota, *period)) quotas.push_back(*q);
                }
    }
    return cpus_within(affinity_cpus(), quotas);
}

}  // namespace kelvo::dictation

// The same count for C code.
extern "C" int kelvo_usable_cpus(void) {
    try {
        return kelvo::dictation::usable_cpus();
    } catch (...) {
        // Any exception from reading or parsing gives the floor of 1 instead of crossing into C.
        return 1;
    }
}
