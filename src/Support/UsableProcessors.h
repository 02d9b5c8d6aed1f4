#pragma once

#include <filesystem>
#include <optional>

// How many processors this program may keep busy: those its affinity lets it run on, fewer
// where its control group's CPU quota allows less (a quota of 2.5 processors counts as 3).
// Pools and per-core fan-outs are sized by it, not by the machine's core count: pinned to 4
// of 8 cores, or given 4 cores' quota, eight workers only share four cores' time and each
// holds its own memory. Asked once for the whole program; at least 1.
int usableProcessors();

namespace UsableProcessors {

// Where the control group's files are: the process's own list of groups and the mount
// of the group file system. Tests point them at a folder of their own.
struct Sources {
    std::filesystem::path ownGroups = "/proc/self/cgroup";
    std::filesystem::path groupRoot = "/sys/fs/cgroup";
};

// The CPU quota in processors (quota over period) of the process's group and its parents,
// the smallest one; none where no group limits it or the files cannot be read. Version 2
// groups (cpu.max) and version 1 ones (cpu.cfs_quota_us over cpu.cfs_period_us).
std::optional<double> groupQuota(const Sources& sources = {});

// The count asked now, not the program's remembered one: the processors of the calling
// thread's affinity, capped by the quota of the given sources.
int countNow(const Sources& sources = {});

} // namespace UsableProcessors
