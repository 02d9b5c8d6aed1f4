/*
 * Checks TrackFile's atomic write and its read against the real file system, with a fresh
 * temporary folder for each test. Write results are judged from outside, by reading the bytes back
 * through a plain stream and listing the folder, where a leftover temporary file would show up as
 * an extra name. Failures are judged by the returned error's code or full message.
 */
#include "Capture/TrackFile.h"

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
    // directory_iterator gives no fixed order, so names are sorted to compare equal on each run.
    std::sort(names.begin(), names.end());
    return names;
}

std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TrackFile, ReplacesAFileWholeAndLeavesNoTemporaryFile)
{
    TempDir dir;
    // The unnamed stream closes at the end of this statement, so the old bytes are on file before
    // the replacement. Overwriting in place without truncating would leave their tail after "new".
    std::ofstream(dir / "track.json") << "old content that is longer than the new one";
    ASSERT_TRUE(TrackFile::writeAtomically(dir / "track.json", "new"));
    EXPECT_EQ(readText(dir / "track.json"), "new");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"track.json"});
    // Exactly 0644: an owner-only mode, as temporary files often have, would fail here.
    EXPECT_EQ(std::filesystem::status(dir / "track.json").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read | std::filesystem::perms::others_read);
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
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"track.json"});

    const auto noFolder = TrackFile::writeAtomically(dir / "missing" / "track.json", "data");
    ASSERT_FALSE(noFolder);
    EXPECT_EQ(noFolder.error().message(), "Could not write track file: No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(TrackFile, ReadsOnlyRegularFiles)
{
    TempDir dir;
    // Nothing opens the pipe for writing, so a blocking open for reading would hang.
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    const auto pipe = TrackFile::read(dir / "pipe.json");  // would block if it were opened
    ASSERT_FALSE(pipe);
    EXPECT_EQ(pipe.error().message(), "Could not read track file: not a regular file");
    EXPECT_EQ(TrackFile::read(dir / "none.json").error().message(),
              "Could not read track file: No such file or directory");
}

} // namespace
