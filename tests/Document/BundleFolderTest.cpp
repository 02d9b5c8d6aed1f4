/*
 * Runs createNewBundleFolder against parent folders prepared in different states and checks the
 * name it settles on. A callback per case puts obstacles into a fresh parent inside a temporary
 * directory, and the result must be the first free name and an empty directory. A second test
 * makes the parent impossible to create and checks the error's code and full text.
 */
#include "Document/BundleFolder.h"

#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

TEST(BundleFolderTest, ANewBundleNeverTakesAnExistingPath)
{
    TempDir dir;
    struct Case {
        const char* name;
        // Called once the parent exists, so a case can fill it or, as the second one does, remove
        // it again.
        std::function<void(const fs::path& parent)> before;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing there", [](const fs::path&) {}, "Demo.velnorscreen"},
        {"a parent that does not exist yet", [](const fs::path& parent) { fs::remove(parent); }, "Demo.velnorscreen"},
        {"a bundle of that name", [](const fs::path& p) { fs::create_directory(p / "Demo.velnorscreen"); },
         "Demo 2.velnorscreen"},
        {"a file of that name", [](const fs::path& p) { std::ofstream(p / "Demo.velnorscreen") << "x"; },
         "Demo 2.velnorscreen"},
        {"a dangling link of that name",
         [](const fs::path& p) { fs::create_symlink(p / "gone", p / "Demo.velnorscreen"); }, "Demo 2.velnorscreen"},
        {"the first two taken",
         [](const fs::path& p) {
             fs::create_directory(p / "Demo.velnorscreen");
             fs::create_directory(p / "Demo 2.velnorscreen");
         },
         "Demo 3.velnorscreen"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A numbered parent per case keeps one case's obstacles from taking names in the next.
        const fs::path parent = dir / ("Recordings " + std::to_string(++round));
        fs::create_directories(parent);
        c.before(parent);
        const auto made = createNewBundleFolder(parent, "Demo");
        ASSERT_TRUE(made) << made.error().description();
        EXPECT_EQ(*made, parent / c.expected);
        EXPECT_TRUE(fs::is_directory(*made));
        EXPECT_TRUE(fs::is_empty(*made));
    }
}

TEST(BundleFolderTest, AParentThatCannotBeMadeIsAnError)
{
    TempDir dir;
    std::ofstream(dir / "file") << "in the way";
    // A regular file stands where a directory is needed, so nothing can be created below it.
    const auto made = createNewBundleFolder(dir / "file" / "Recordings", "Demo");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().code, ProjectBundleError::Code::fileSystem);
    EXPECT_EQ(made.error().description(),
              "Could not create the folder \"" + (dir / "file" / "Recordings").string() + "\": Not a directory");
}

} // namespace
