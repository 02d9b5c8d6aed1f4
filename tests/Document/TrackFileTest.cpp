#include "Document/Recording/TrackFile.h"

#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace {

std::vector<std::string> entries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TrackFile, ReplacesAFileWholeAndLeavesNoTemporaryFile)
{
    TempDir dir;
    std::ofstream(dir / "track.json") << "old content that is longer than the new one";
    ASSERT_TRUE(TrackFile::writeAtomically(dir / "track.json", "new"));
    EXPECT_EQ(readTextFile(dir / "track.json"), "new");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"track.json"});
    // As readable as any other file of the bundle, not private like a typical temporary file.
    using std::filesystem::perms;
    const perms mode = std::filesystem::status(dir / "track.json").permissions();
    EXPECT_EQ(mode & (perms::owner_read | perms::owner_write | perms::others_read),
              perms::owner_read | perms::owner_write | perms::others_read);
}

TEST(TrackFile, AFailedWriteChangesNothing)
{
    TempDir dir;
    // A folder where the file should go: the rename fails and the folder stays as it was.
    std::filesystem::create_directories(dir / "track.json" / "inside");
    const auto intoFolder = TrackFile::writeAtomically(dir / "track.json", "data");
    ASSERT_FALSE(intoFolder);
    EXPECT_EQ(intoFolder.error().code, TrackError::Code::writeFailed);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "track.json" / "inside"));

    const auto noFolder = TrackFile::writeAtomically(dir / "missing" / "track.json", "data");
    ASSERT_FALSE(noFolder);
    EXPECT_EQ(noFolder.error().code, TrackError::Code::writeFailed);
    EXPECT_EQ(noFolder.error().message().rfind("Could not write track file: ", 0), 0u);
    EXPECT_NE(noFolder.error().message().find("No such file or directory"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    // A file written before keeps its content when a later write fails.
    ASSERT_TRUE(TrackFile::writeAtomically(dir / "kept.json", "first"));
    std::filesystem::create_directory(dir / "kept.json.new");  // the write cannot make its temporary file
    std::filesystem::create_directory(dir / "kept.json.new" / "busy");
    ASSERT_FALSE(TrackFile::writeAtomically(dir / "kept.json", "second"));
    EXPECT_EQ(readTextFile(dir / "kept.json"), "first");
}

TEST(TrackFile, ReadsOnlyRegularFiles)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    const auto pipe = TrackFile::read(dir / "pipe.json");  // would block if it were opened
    ASSERT_FALSE(pipe);
    EXPECT_EQ(pipe.error().message(), "Could not read track file: not a regular file");
    EXPECT_EQ(TrackFile::read(dir / "none.json").error().message(),
              "Could not read track file: No such file or directory");
}

} // namespace
