#include "Document/Codec/JsonCodec.h"
#include "Document/ProjectBundle.h"

#include "TestSupport/BundleTestSupport.h"
#include "TestSupport/ProjectSamples.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <charconv>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::int64_t savesIn(const Project& project)
{
    std::int64_t saves = 0;
    std::from_chars(project.notes.data(), project.notes.data() + project.notes.size(), saves);
    return saves;
}

// A process saving in a loop is killed at random moments: whatever instant the kill
// lands on, "project.json" and every snapshot are whole and decode, and reopening leaves
// no half-written snapshot behind.
TEST(ProjectBundleKill, EverySurvivingFileDecodes)
{
    ensureBundleGuiApplication();
    TempDir dir;
    Project project = sampleProject("Killed");
    for (int i = 0; i < 40; ++i)
        project.timeline.add(sampleClip("clip " + std::to_string(i), i, 0, 1));
    ProjectBundle bundle(dir / "killed.velnorscreen", project);
    ASSERT_TRUE(bundle.ensureOnDisk());

    std::mt19937 random(20251214);
    std::uniform_int_distribution<int> delayMs(20, 200);
    std::int64_t lastSaves = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(VELNOR_SAVE_HELPER, {QString::fromStdString(bundle.folder().string())});
        ASSERT_TRUE(child.waitForStarted(60000));
        // The kill lands at a random moment after the first save of this round, however
        // slowly the machine runs.
        QByteArray said;
        while (!said.contains("saved\n") && child.waitForReadyRead(60000))
            said += child.readAllStandardOutput();
        ASSERT_TRUE(said.startsWith("saving\nsaved\n")) << said.toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ASSERT_EQ(child.state(), QProcess::Running) << "the helper ended on its own";
        child.kill();
        ASSERT_TRUE(child.waitForFinished(60000));

        const auto opened = ProjectBundle::load(bundle.folder());
        ASSERT_TRUE(opened) << opened.error().description();
        EXPECT_EQ((*opened)->project().timeline.clips.size(), 40u);
        const std::int64_t saves = savesIn((*opened)->project());
        EXPECT_GE(saves, lastSaves);
        lastSaves = saves;
        for (const VersionSnapshot& snapshot : (*opened)->listVersions()) {
            const auto version = (*opened)->loadVersion(snapshot);
            EXPECT_TRUE(version) << snapshot.file << ": " << version.error().description();
        }
        // A snapshot write cut short leaves its temporary file; opening removes it.
        for (const auto& entry : fs::directory_iterator((*opened)->versionsDirectory()))
            EXPECT_NE(entry.path().extension(), ".new") << entry.path();
    }
    // The helper really was saving when it was killed.
    EXPECT_GE(lastSaves, 3);
}

} // namespace
