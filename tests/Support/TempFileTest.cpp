/*
 * Checks the life of temporary files: how they are named and protected, when they disappear, and
 * how one takes the place of a finished file. The tests look at the file system itself, since what
 * counts is which paths exist and with what permissions.
 */
#include "Support/TempFile.h"

#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sys/stat.h>

namespace {

// Keeps only the permission bits, so that the result compares directly with values such as 0600.
unsigned mode(const std::filesystem::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

const std::regex kName("velnor-video-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.mov");

}   // namespace

TEST(TempFile, PrivateFilesAreOwnerOnlyAndGoWhenTheStepEnds)
{
    std::filesystem::path first;
    {
        auto a = TempFile::inPrivateFolder("velnor-video-", ".mov");
        auto b = TempFile::inPrivateFolder("velnor-video-", ".mov");
        ASSERT_TRUE(a);
        ASSERT_TRUE(b);
        // Copied out because the path is needed after both objects are gone.
        first = a->path();
        EXPECT_NE(a->path(), b->path());
        EXPECT_TRUE(std::regex_match(a->path().filename().string(), kName)) << a->path();
        EXPECT_EQ(a->path().parent_path(), *privateTempFolder());
        EXPECT_EQ(mode(*privateTempFolder()), 0700u);
        EXPECT_EQ(mode(a->path()), 0600u);
        EXPECT_TRUE(std::filesystem::exists(a->path()));
    }
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(first.parent_path())) << "one folder for the whole process";
}

TEST(TempFile, MovingOverReplacesTheDestinationWhole)
{
    TempDir dir;
    const auto destination = dir / "movie.mp4";
    std::ofstream(destination) << "old";
    auto temporary = TempFile::inFolder(dir.path(), "velnor-export-", ".mp4");
    ASSERT_TRUE(temporary);
    // The stream closes at the end of the statement, so the text is in the file before the move.
    std::ofstream(temporary->path(), std::ios::trunc) << "new";
    ASSERT_TRUE(temporary->moveOver(destination));
    std::ifstream in(destination);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "new");
    EXPECT_TRUE(temporary->path().empty());
    // One entry left means that the temporary name is gone and only the destination remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(TempFile, AFolderThatCannotTakeFilesIsAnError)
{
    auto temporary = TempFile::inFolder("/nonexistent-folder/for/export", "velnor-export-", ".mp4");
    ASSERT_FALSE(temporary);
    EXPECT_NE(temporary.error().find("/nonexistent-folder/for/export/velnor-export-"), std::string::npos);
}
