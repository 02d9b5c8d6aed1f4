#include "Support/TempFile.h"

#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesInKilledFolder(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Starts the helper and waits until it says `word`.
void startHelperUntil(QProcess& child, const QStringList& arguments, const QByteArray& word)
{
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(VELNOR_EXPORT_KILL_HELPER, arguments);
    ASSERT_TRUE(child.waitForStarted(60000));
    QByteArray said;
    while (!said.contains(word + "\n") && child.waitForReadyRead(120000))
        said += child.readAllStandardOutput();
    ASSERT_TRUE(said.contains(word + "\n")) << said.toStdString();
    ASSERT_EQ(child.state(), QProcess::Running) << "the helper ended on its own";
}

}   // namespace

// An export and a thumbnail write killed half-way leave their unfinished files in the
// user's folder and the bundle; the next start removes them, and only them: the files of
// a process still at work and the user's own files stay.
TEST(KilledExport, TheNextStartRemovesWhatAKilledExportAndThumbnailWriteLeft)
{
    TempDir folder;
    // Ten minutes of a still picture: quick to make, long to export.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=c=green:s=320x240:r=10:d=600", "-c:v", "libx264", "-preset",
                           "ultrafast", (folder / "rec.mov").string()}));
    std::ofstream(folder / "velnor-export-mine.mp4") << "the user's own";

    QProcess exporting;
    startHelperUntil(exporting, {QString::fromStdString(folder.path().string())}, "exporting");
    QProcess thumbnails;
    startHelperUntil(thumbnails, {QString::fromStdString(folder.path().string()), "--hold-thumbnail"}, "writing");
    // This process's own unfinished file: a running process's are never taken.
    auto ours = TempFile::inFolder(folder.path(), "velnor-export-", ".mov");
    ASSERT_TRUE(ours);

    const std::vector<std::string> before = namesInKilledFolder(folder.path());
    const auto left = [](const char* prefix, const fs::path& in) {
        const std::vector<std::string> names = namesInKilledFolder(in);
        return std::count_if(names.begin(), names.end(), [&](const std::string& name) { return name.starts_with(prefix); });
    };
    (void)TempFile::removeLeftovers();
    EXPECT_EQ(namesInKilledFolder(folder.path()), before) << "a helper still at work lost its file";
    EXPECT_EQ(left("clip-writing-", folder / "thumbnails"), 1);

    const std::string killed[] = {std::to_string(exporting.processId()) + "-", std::to_string(thumbnails.processId()) + "-"};
    for (QProcess* child : {&exporting, &thumbnails}) {
        child->kill();
        ASSERT_TRUE(child->waitForFinished(60000));
    }
    ASSERT_EQ(left("velnor-export-", folder.path()), 3) << "the export's, ours and the user's";
    ASSERT_EQ(left("clip-writing-", folder / "thumbnails"), 1);

    EXPECT_GE(TempFile::removeLeftovers(), 2);
    std::vector<std::string> kept = namesInKilledFolder(folder.path());
    EXPECT_TRUE(std::find(kept.begin(), kept.end(), "velnor-export-mine.mp4") != kept.end());
    EXPECT_TRUE(std::find(kept.begin(), kept.end(), ours->path().filename().string()) != kept.end());
    EXPECT_EQ(left("velnor-export-", folder.path()), 2);
    EXPECT_FALSE(fs::exists(folder / "out.mp4"));
    EXPECT_EQ(namesInKilledFolder(folder / "thumbnails"), std::vector<std::string>{});

    // A file whose step ended leaves no entry behind, nor do the removed ones.
    const std::string oursName = ours->path().filename().string();
    {
        const TempFile ended = std::move(*ours);
    }
    for (const std::string& entry : namesInKilledFolder(TempFile::recordFolder())) {
        EXPECT_FALSE(entry.ends_with(oursName)) << entry;
        for (const std::string& prefix : killed)
            EXPECT_FALSE(entry.starts_with(prefix)) << entry;
    }
}
