/*
 * Checks how many processors the program may use, worked out from the CPU affinity and the control
 * group quota. Group files are written into a temporary tree and passed in as Sources, so the
 * quota cases do not depend on the machine. Affinity belongs to a real process, so those cases
 * fork a child, pin it and read its count from the exit status.
 */
#include "Support/UsableProcessors.h"

#include "TestSupport/Processors.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

using UsableProcessors::Sources;

namespace {

// A control group tree in a folder: the process's list of groups and the files under the mount.
struct GroupTree {
    // Declared before sources, whose initialisers use its path; members are initialised in this
    // order.
    TempDir folder;
    Sources sources{folder / "cgroup", folder / "fs"};

    void groups(const std::string& text) const { writeTextFile(sources.ownGroups, text); }
    void file(const std::string& path, const std::string& text) const { writeTextFile(sources.groupRoot / path, text); }
};

// countNow in a child whose affinity is the first `processors` of ours: the count it saw.
int countInChildPinnedTo(int processors, const Sources& sources)
{
    // Pinning happens in a child so that the test process keeps its own affinity for the cases
    // that follow.
    const pid_t child = fork();
    if (child == 0) {
        if (!pinToFirstProcessors(processors))
            _exit(255);
        // The exit status carries the count back, with 255 kept for a failed pinning. _exit leaves
        // without running the exit handlers inherited from the parent.
        _exit(UsableProcessors::countNow(sources));
    }
    int status = 0;
    // -1 equals no expected count, so a failed fork or a killed child fails the comparison.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST(UsableProcessors, TheQuotaIsTheSmallestOfTheGroupAndItsParents)
{
    struct Case {
        const char* name;
        std::string groups;
        std::vector<std::pair<std::string, std::string>> files;
        std::optional<double> expected;
    };
    // The quota is the allowed time divided by the period: 250000 / 100000 gives 2.5 processors.
    // With a/b at 4 and its parent a at 3, the answer is 3. In the v1 container case the listed
    // path /docker/abc does not exist under the mount, so the files at the controller's top count:
    // 50000 / 100000 gives 0.5.
    const Case cases[] = {
        {"v2 unlimited", "0::/app.slice/velnor\n", {{"app.slice/velnor/cpu.max", "max 100000\n"}}, std::nullopt},
        {"v2 own quota", "0::/app.slice/velnor\n", {{"app.slice/velnor/cpu.max", "250000 100000\n"}}, 2.5},
        {"v2 parent's quota", "0::/app.slice/velnor\n",
         {{"app.slice/velnor/cpu.max", "max 100000\n"}, {"app.slice/cpu.max", "150000 100000\n"}}, 1.5},
        {"v2 the smaller of both", "0::/a/b\n", {{"a/b/cpu.max", "400000 100000\n"}, {"a/cpu.max", "300000 100000\n"}}, 3.0},
        {"v2 at the root (a container)", "0::/\n", {{"cpu.max", "200000 100000\n"}}, 2.0},
        {"v2 unreadable", "0::/app\n", {{"app/cpu.max", "lots\n"}}, std::nullopt},
        {"v2 without files", "0::/app\n", {}, std::nullopt},
        {"v1 joined mount", "12:memory:/x\n4:cpu,cpuacct:/docker/abc\n",
         {{"cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "300000\n"}, {"cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}},
         3.0},
        {"v1 unlimited", "4:cpu,cpuacct:/user\n",
         {{"cpu,cpuacct/user/cpu.cfs_quota_us", "-1\n"}, {"cpu,cpuacct/user/cpu.cfs_period_us", "100000\n"}}, std::nullopt},
        {"v1 mounted at the group (a container)", "4:cpu:/docker/abc\n",
         {{"cpu/cpu.cfs_quota_us", "50000\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}}, 0.5},
        {"v1 without the cpu controller", "3:memory:/x\n", {{"memory/x/cpu.cfs_quota_us", "100000\n"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupTree tree;
        tree.groups(c.groups);
        for (const auto& [path, text] : c.files)
            tree.file(path, text);
        const std::optional<double> quota = UsableProcessors::groupQuota(tree.sources);
        // Stops the test on a mismatch, so the expected value can be dereferenced below.
        ASSERT_EQ(quota.has_value(), c.expected.has_value());
        if (quota) {
            EXPECT_DOUBLE_EQ(*quota, *c.expected);
        }
    }
    // No list of groups at all: no quota.
    EXPECT_FALSE(UsableProcessors::groupQuota(Sources{"/nonexistent/cgroup", "/nonexistent"}).has_value());
}

TEST(UsableProcessors, TheCountIsTheAffinityCappedByTheQuotaRoundedUp)
{
    const int machine = static_cast<int>(allowedProcessors().size());
    ASSERT_GE(machine, 1);
    GroupTree unlimited;
    unlimited.groups("0::/app\n");
    EXPECT_EQ(countInChildPinnedTo(1, unlimited.sources), 1);
    EXPECT_EQ(countInChildPinnedTo(machine, unlimited.sources), machine);
    if (machine >= 2) {
        EXPECT_EQ(countInChildPinnedTo(2, unlimited.sources), 2);
    }

    struct Case {
        const char* quota;
        int pinned;
        int expected;
    };
    // 1.5 rounds up to 2, but a single allowed processor caps it at 1, hence the minimum.
    const Case cases[] = {
        {"50000 100000", machine, 1},                    // half a processor still needs one
        {"150000 100000", machine, std::min(machine, 2)}, // 1.5 rounds up
        {"100000 100000", machine, 1},
        {"6400000 100000", machine, machine},           // 64 processors' quota: the affinity binds
        {"6400000 100000", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.quota) + " pinned to " + std::to_string(c.pinned));
        GroupTree tree;
        tree.groups("0::/app\n");
        tree.file("app/cpu.max", c.quota);
        EXPECT_EQ(countInChildPinnedTo(c.pinned, tree.sources), c.expected);
    }
}

TEST(UsableProcessors, TheProgramsCountIsTheOneAskedOfItsOwnGroups)
{
    EXPECT_EQ(usableProcessors(), UsableProcessors::countNow());
    EXPECT_GE(usableProcessors(), 1);
}
