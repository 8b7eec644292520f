#pragma once
// How many CPUs this process may use: the CPUs its affinity mask allows, capped by the CPU quota
// of its control group (and of every group above it), as containers and systemd set them. The
// machine's total says nothing about either.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::dictation {

// At least 1.
int usable_cpus();

// The parts, for tests.
// A cgroup v2 "cpu.max" file ("max 100000" or "150000 100000"): the quota in CPUs, or nothing.
std::optional<double> cpu_max_quota(std::string_view cpu_max);
// cgroup v1's "cpu.cfs_quota_us" and "cpu.cfs_period_us" (-1: no quota).
std::optional<double> cfs_quota(std::string_view quota_us, std::string_view period_us);
// The group paths in /proc/self/cgroup: the v2 path ("0::/a/b") and the v1 path of the cpu
// controller, when there are any.
struct CgroupPaths {
    std::optional<std::string> unified;
    std::optional<std::string> cpu;
};
CgroupPaths cgroup_paths(std::string_view proc_self_cgroup);
// The group itself and every group above it: "/a/b" gives "/a/b", "/a", "/".
std::vector<std::string> cgroup_and_parents(const std::string& path);
// The affinity's CPU count capped by the smallest quota (rounded up), at least 1.
int cpus_within(int affinity_cpus, const std::vector<double>& quotas);

}  // namespace kelvo::dictation

// The same count for code that cannot include this header.
extern "C" int kelvo_usable_cpus(void);
