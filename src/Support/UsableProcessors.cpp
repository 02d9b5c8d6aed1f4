/*
 * Combines two limits on parallel work: the calling thread's affinity mask and the CPU quota in
 * the control group files. countNow takes the mask's count as a ceiling and lowers it to the quota
 * rounded up. For that quota, groupQuota goes through the process's group list, picks the version
 * 2 or version 1 reader by the form of the line, and keeps the smallest result. A file that is
 * missing or does not parse counts as no quota rather than an error, so affinity alone can decide.
 */
#include "Support/UsableProcessors.h"

#include <sched.h>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace UsableProcessors {
namespace {

// The processors of the affinity mask, in a set large enough for any machine.
int affinityCount()
{
    // The kernel answers EINVAL when the set is smaller than its own mask, so the size doubles and
    // the call is repeated; any other failure settles for one processor.
    for (int processors = CPU_SETSIZE; processors <= 1 << 16; processors *= 2) {
        const std::size_t size = CPU_ALLOC_SIZE(processors);
        cpu_set_t* set = CPU_ALLOC(processors);
        if (!set)
            return 1;
        CPU_ZERO_S(size, set);
        const int read = sched_getaffinity(0, size, set);
        const int count = read == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (read == 0)
            return std::max(1, count);
        if (errno != EINVAL)
            return 1;
    }
    return 1;
}

std::optional<std::string> firstLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    return line;
}

// Reads a leading number and ignores what follows it; stod throws when there is none or it is out
// of range, which becomes no value here.
std::optional<double> number(const std::string& text)
{
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        return used > 0 ? std::optional<double>(value) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// "max 100000" is no limit; "250000 100000" is 2.5 processors.
std::optional<double> quotaOfVersion2(const std::filesystem::path& folder)
{
    const auto line = firstLine(folder / "cpu.max");
    if (!line)
        return std::nullopt;
    std::istringstream fields(*line);
    std::string quota, period;
    fields >> quota >> period;
    if (quota == "max")
        return std::nullopt;
    // A line without a period gets 100000, so "50000" alone gives 0.5.
    const auto q = number(quota), p = number(period.empty() ? "100000" : period);
    if (!q || !p || *q <= 0 || *p <= 0)
        return std::nullopt;
    return *q / *p;
}

// A quota of -1 is no limit.
std::optional<double> quotaOfVersion1(const std::filesystem::path& folder)
{
    const auto quota = firstLine(folder / "cpu.cfs_quota_us");
    const auto period = firstLine(folder / "cpu.cfs_period_us");
    if (!quota || !period)
        return std::nullopt;
    const auto q = number(*quota), p = number(*period);
    if (!q || !p || *q <= 0 || *p <= 0)
        return std::nullopt;
    return *q / *p;
}

// The smallest quota from the group's folder up to the root of the mount: a parent's
// quota limits every group below it.
template <class Read>
std::optional<double> smallestUpTo(const std::filesystem::path& root, const std::string& group, Read read)
{
    std::optional<double> smallest;
    // Without its leading slash the group appends to root; an absolute path would replace it.
    // "/a/b" reads root/a/b, root/a, then root itself, since the empty path is tested only after
    // the read.
    std::filesystem::path relative = std::filesystem::path(group).relative_path();
    while (true) {
        if (const auto quota = read(root / relative))
            smallest = smallest ? std::min(*smallest, *quota) : *quota;
        if (relative.empty())
            break;
        relative = relative.parent_path();
    }
    return smallest;
}

} // namespace

std::optional<double> groupQuota(const Sources& sources)
{
    std::ifstream groups(sources.ownGroups);
    if (!groups)
        return std::nullopt;
    std::optional<double> smallest;
    const auto keep = [&](std::optional<double> quota) {
        if (quota)
            smallest = smallest ? std::min(*smallest, *quota) : *quota;
    };
    std::string line;
    while (std::getline(groups, line)) {
        // hierarchy-ID:controllers:path
        const auto first = line.find(':');
        // Only the first two colons split the line, so a group path may contain colons itself.
        const auto second = first == std::string::npos ? std::string::npos : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        // The version 2 entry has the form "0::/path": ID zero and no controllers.
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            keep(smallestUpTo(sources.groupRoot, group, quotaOfVersion2));
            continue;
        }
        std::vector<std::string> names;
        std::istringstream list(controllers);
        for (std::string name; std::getline(list, name, ',');)
            names.push_back(name);
        // Whole names are compared, so "cpuset" or "cpuacct" alone does not pass for "cpu".
        if (std::find(names.begin(), names.end(), "cpu") == names.end())
            continue;
        // Mounted under the joined names ("cpu,cpuacct") or under "cpu"; inside a container
        // the mount shows the group's own folder at its root, not the path the host sees.
        for (const std::string& mount : {controllers, std::string("cpu")}) {
            const std::filesystem::path root = sources.groupRoot / mount;
            std::error_code error;
            if (!std::filesystem::is_directory(root, error))
                continue;
            keep(smallestUpTo(root, group, quotaOfVersion1));
            keep(quotaOfVersion1(root));
            break;
        }
    }
    return smallest;
}

int countNow(const Sources& sources)
{
    const int affinity = affinityCount();
    const auto quota = groupQuota(sources);
    if (!quota)
        return affinity;
    // The small subtraction keeps a quotient a hair above 4 from becoming 5. A quota of 0.2 gives
    // 1, and affinity is at least 1, so the clamp's bounds stay in order.
    return std::clamp(static_cast<int>(std::ceil(*quota - 1e-9)), 1, affinity);
}

} // namespace UsableProcessors

int usableProcessors()
{
    // Initialised once even when threads race here; the first caller's affinity counts, and later
    // changes to mask or quota go unnoticed.
    static const int count = UsableProcessors::countNow();
    return count;
}
