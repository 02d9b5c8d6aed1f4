/*
 * Covers two ways of getting from stored data to a file on disk. A bookmark is a byte string with
 * a fixed prefix and an absolute path, made only for an existing regular file and checked again
 * when resolved or read. Wallpapers are looked up by name among the files directly inside one
 * resource folder. In both, whatever does not qualify gives an empty optional rather than an
 * error.
 */
#include "Document/FileBookmark.h"
#include "Document/Wallpapers.h"

#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The size limit in bytes is inclusive: 1024 bytes are read and 1025 are refused.
constexpr std::uintmax_t kCap = 1024;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// For setups that expect success. A failure is recorded with its message, and an empty bookmark is
// returned, which resolves to nothing.
Bytes bookmarkOf(const fs::path& path)
{
    const auto bookmark = FileBookmark::make(path);
    EXPECT_TRUE(bookmark) << (bookmark ? "" : bookmark.error().message);
    return bookmark ? *bookmark : Bytes{};
}

// The bytes make() would give, for paths make() refuses.
Bytes rawBookmark(const std::string& path) { return bytesOf("velnor-bookmark:1:" + path); }

TEST(FileBookmark, ResolvesAndReadsTheBookmarkedRegularFile)
{
    TempDir dir;
    writeTextFile(dir / "photo.png", "picture bytes");
    const Bytes bookmark = bookmarkOf(dir / "photo.png");
    EXPECT_EQ(FileBookmark::resolve(bookmark, kCap), dir / "photo.png");
    EXPECT_EQ(FileBookmark::read(bookmark, kCap), bytesOf("picture bytes"));

    // Exactly at the cap is still read; a link to a regular file is followed.
    writeTextFile(dir / "full.cube", std::string(kCap, 'x'));
    fs::create_symlink(dir / "full.cube", dir / "link.cube");
    const Bytes link = bookmarkOf(dir / "link.cube");
    // The result is the path of the link itself, not its target, although the size and contents
    // come from the target.
    EXPECT_EQ(FileBookmark::resolve(link, kCap), dir / "link.cube");
    EXPECT_EQ(FileBookmark::read(link, kCap)->size(), kCap);

    writeTextFile(dir / "empty.png", "");
    // An empty file yields zero bytes, which must stay distinct from the empty optional that means
    // failure.
    EXPECT_EQ(FileBookmark::read(bookmarkOf(dir / "empty.png"), kCap), Bytes{});
}

TEST(FileBookmark, MakesAbsoluteBookmarksOfRegularFilesOnly)
{
    TempDir dir;
    writeTextFile(dir / "a.png", "a");
    const fs::path previous = fs::current_path();
    // The working directory belongs to the whole process, so it is restored straight after the
    // call and before the first check that could leave the test early.
    fs::current_path(dir.path());
    // No folder named sub exists, so the dots must be resolved in the text of the path and not by
    // walking the file system.
    const auto relative = FileBookmark::make("./sub/../a.png");
    fs::current_path(previous);
    ASSERT_TRUE(relative);
    EXPECT_EQ(*relative, rawBookmark((dir / "a.png").string()));

    fs::create_directory(dir / "folder");
    EXPECT_FALSE(FileBookmark::make(dir / "folder"));
    EXPECT_FALSE(FileBookmark::make(dir / "missing.png"));
    EXPECT_FALSE(FileBookmark::make("/dev/null"));
}

TEST(FileBookmark, AnythingButASmallEnoughRegularFileResolvesToNothing)
{
    TempDir dir;
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    writeTextFile(dir / "big.png", std::string(kCap + 1, 'x'));
    writeTextFile(dir / "gone.png", "x");
    // The bookmark has to be made while the file exists, since make() refuses missing files;
    // removing the file afterwards makes it stale.
    const Bytes stale = bookmarkOf(dir / "gone.png");
    fs::remove(dir / "gone.png");
    // This file does exist, so the cases that name it fail because of the bookmark's form. Cut off
    // at the nul, for example, that path would lead to a valid file.
    writeTextFile(dir / "ok.png", "x");

    struct Case { const char* name; Bytes bookmark; };
    const Case cases[] = {
        {"stale", stale},
        {"folder", rawBookmark((dir / "folder").string())},
        {"fifo", rawBookmark((dir / "pipe").string())},
        {"character device", rawBookmark("/dev/zero")},
        {"over the cap", rawBookmark((dir / "big.png").string())},
        {"relative path", rawBookmark("ok.png")},
        {"embedded nul", rawBookmark((dir / "ok.png").string() + std::string(1, '\0') + "x")},
        {"foreign bytes", bytesOf((dir / "ok.png").string())},
        {"magic only", rawBookmark("")},
        {"empty", Bytes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileBookmark::resolve(c.bookmark, kCap), std::nullopt);
        // A FIFO without a writer must not block the reader.
        auto reading = std::async(std::launch::async, [&] { return FileBookmark::read(c.bookmark, kCap); });
        ASSERT_EQ(reading.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(reading.get(), std::nullopt);
    }
}

TEST(Wallpapers, MatchesNamesAgainstTheShippedFilesOnly)
{
    TempDir resources;
    fs::create_directories(resources / "Wallpapers/Nested");
    writeTextFile(resources / "Wallpapers/Dunes.jpg", "d");
    writeTextFile(resources / "Wallpapers/Aurora.heic", "a");
    writeTextFile(resources / "Wallpapers/Nested/Deep.jpg", "n");
    writeTextFile(resources / "secret.txt", "s");

    // The files were created with Dunes first, so the expected order shows that names are sorted.
    // The subfolder and its contents are not listed.
    EXPECT_EQ(Wallpapers::names(resources.path()), (std::vector<std::string>{"Aurora.heic", "Dunes.jpg"}));
    EXPECT_EQ(Wallpapers::file("Dunes.jpg", resources.path()), resources / "Wallpapers/Dunes.jpg");

    // A name must equal a listed one exactly. Joining an absolute path to a folder discards the
    // folder, so comparing with the list, rather than joining and testing for existence, is what
    // keeps lookups inside it. Even ./Dunes.jpg, which leads to a listed file, is refused.
    for (const std::string& name : std::vector<std::string>{"../secret.txt", (resources / "secret.txt").string(),
                                                            "./Dunes.jpg", "Nested/Deep.jpg", "Nested", "dunes.jpg",
                                                            "Dunes", "", ".", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Wallpapers::file(name, resources.path()), std::nullopt);
    }

    // Without a Wallpapers folder the list is empty and a lookup finds nothing; neither throws.
    TempDir empty;
    EXPECT_TRUE(Wallpapers::names(empty.path()).empty());
    EXPECT_EQ(Wallpapers::file("Dunes.jpg", empty.path()), std::nullopt);
}

} // namespace
