/*
 * Tests a store that keeps a movie's filmstrip and waveform pictures as files in the bundle's
 * thumbnails folder. A SourceStamp of path, size and modification time leads through fileFor() to
 * a file name, and the readers accept a file only if it is whole and belongs to that stamp. The
 * fixture writes one store of each kind before each of its tests, which then change stamps or
 * bytes and read again. The last test goes without the fixture and begins with an empty folder.
 */
#include "Thumbnails/SourceMediaStore.h"

#include "TestSupport/TempDir.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace SourceMediaStore;

namespace {

QImage flat(QColor color, int width = 64, int height = 36)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorted, because directory_iterator gives the entries in no set order.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A bundle folder with a movie file (its bytes do not matter to the store) and a filmstrip
// of three frames, the middle one missing, and a waveform stored for it.
class SourceMediaStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(bundle / "media");
        std::ofstream(bundle / "media/rec.mov") << "a movie";
        // The movie must be on disk first, as the stamp takes its size and time from there.
        // value() throws when there is no stamp, so no test goes on without one.
        movie = stampOf(bundle, "media/rec.mov").value();
        ASSERT_TRUE(writeFilmstrip(bundle, movie, {{flat(Qt::red), QImage(), flat(Qt::blue)}, 12.5}));
        ASSERT_TRUE(writeWaveform(bundle, movie, {flat(Qt::green, 480, 96), 12.5}));
    }

    // Declared before bundle, whose initialiser calls dir.path(); members are initialised in this
    // order.
    TempDir dir;
    fs::path bundle = dir.path() / "Store.velnorscreen";
    SourceStamp movie;
};

TEST_F(SourceMediaStoreTest, WhatIsWrittenIsReadBack)
{
    EXPECT_EQ(namesIn(bundle / "thumbnails"),
              (std::vector<std::string>{fileFor(bundle, movie, Kind::filmstrip).filename().string(),
                                        fileFor(bundle, movie, Kind::waveform).filename().string()}))
        << "no file left from writing";
    const std::optional<Filmstrip> strip = readFilmstrip(bundle, movie, 3);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->duration, 12.5);
    ASSERT_EQ(strip->frames.size(), 3u);
    EXPECT_EQ(strip->frames[0].size(), QSize(64, 36));
    EXPECT_GT(qRed(strip->frames[0].pixel(32, 18)), 200) << "as JPEG";
    EXPECT_TRUE(strip->frames[1].isNull()) << "a frame that was not made stays missing";
    EXPECT_GT(qBlue(strip->frames[2].pixel(32, 18)), 200);
    EXPECT_FALSE(readFilmstrip(bundle, movie, 4)) << "another frame count";

    const std::optional<QImage> first = readFirstFrame(bundle, movie);
    ASSERT_TRUE(first);
    EXPECT_GT(qRed(first->pixel(32, 18)), 200);

    const std::optional<Waveform> waveform = readWaveform(bundle, movie);
    ASSERT_TRUE(waveform);
    EXPECT_EQ(waveform->picture.size(), QSize(480, 96));
    // PNG loses nothing, so the pixel must match exactly, while the JPEG frames above are only
    // checked for a strong colour.
    EXPECT_EQ(waveform->picture.pixel(10, 10), flat(Qt::green).pixel(0, 0)) << "as PNG, exact";
    EXPECT_EQ(waveform->duration, 12.5);
}

TEST_F(SourceMediaStoreTest, NamesFollowTheSourcesPathSizeAndTime)
{
    const fs::path strip = fileFor(bundle, movie, Kind::filmstrip);
    EXPECT_EQ(strip.parent_path(), bundle / "thumbnails");
    EXPECT_TRUE(strip.filename().string().starts_with("clip-rec.mov-"));
    EXPECT_TRUE(strip.filename().string().ends_with("-strip.store"));
    EXPECT_TRUE(fileFor(bundle, movie, Kind::waveform).filename().string().ends_with("-wave.store"));

    struct Case {
        const char* name;
        SourceStamp other;
    };
    // Each stamp differs from the movie's in one part. The last keeps the file name rec.mov, so
    // the store's name must depend on the whole path and not just its end.
    const Case cases[] = {
        {"another size", {movie.path, movie.size + 1, movie.modified}},
        {"another time", {movie.path, movie.size, movie.modified + 1}},
        {"another folder", {"media/old/rec.mov", movie.size, movie.modified}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(fileFor(bundle, c.other, Kind::filmstrip), strip);
        EXPECT_FALSE(readFilmstrip(bundle, c.other, 3)) << "a stale store is never read";
    }
    // Names of any kind become plain file names in the folder.
    const fs::path odd = fileFor(bundle, {"media/Take 1: ü/../x\\y.mov", 1, 1}, Kind::filmstrip);
    EXPECT_EQ(odd.parent_path(), bundle / "thumbnails");
    EXPECT_TRUE(odd.filename().string().starts_with("clip-x_y.mov-")) << odd;

    // The file itself: touched, it is another source.
    std::ofstream(bundle / "media/rec.mov", std::ios::app) << "more";
    // Appending takes the file from 7 to 11 bytes, so the stamp differs even when both writes fall
    // within one tick of the clock.
    EXPECT_NE(stampOf(bundle, "media/rec.mov"), movie);
    EXPECT_FALSE(stampOf(bundle, "media/gone.mov"));
    EXPECT_FALSE(stampOf(bundle, "media")) << "a folder";
    EXPECT_FALSE(stampOf(bundle, ""));
}

TEST_F(SourceMediaStoreTest, ADamagedForeignOrOddFileReadsAsNothing)
{
    const fs::path strip = fileFor(bundle, movie, Kind::filmstrip);
    const std::string whole = contentOf(strip);
    // The store of another source, whole and true to itself, under this source's name.
    const SourceStamp other{"media/other.mov", movie.size, movie.modified};
    // Size, time and frame count equal those of the fixture's strip. Neither a digest nor the
    // count can therefore reject this store below; the reader has to compare the source itself.
    ASSERT_TRUE(writeFilmstrip(bundle, other, {{flat(Qt::red), flat(Qt::red), flat(Qt::red)}, 12.5}));
    const std::string foreign = contentOf(fileFor(bundle, other, Kind::filmstrip));
    std::string flipped = whole;
    flipped[whole.size() / 2] = static_cast<char>(flipped[whole.size() / 2] ^ 1);
    QByteArray picture;
    QBuffer buffer(&picture);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(flat(Qt::red).save(&buffer, "jpeg"));
    const std::string jpeg = picture.toStdString();
    std::string lastByte = whole;
    lastByte.back() = static_cast<char>(lastByte.back() ^ 1);
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"cut short", whole.substr(0, whole.size() - 40)},
        {"a byte changed", flipped},
        {"its digest changed", lastByte},
        {"a byte more", whole + "x"},
        {"empty", ""},
        {"only the start", whole.substr(0, 8)},
        {"a JPEG picture", jpeg},
        {"the store of another source", foreign},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Overwrites the store under the name the readers look for. readFirstFrame() must refuse
        // it too, even when the damage lies behind the first frame, as with the changed last byte.
        std::ofstream(strip, std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_FALSE(readFilmstrip(bundle, movie, 3));
        EXPECT_FALSE(readFirstFrame(bundle, movie));
    }
    // The waveform's store is no filmstrip, nor the other way round.
    std::ofstream(strip, std::ios::binary | std::ios::trunc) << contentOf(fileFor(bundle, movie, Kind::waveform));
    EXPECT_FALSE(readFilmstrip(bundle, movie, 1));
    std::ofstream(fileFor(bundle, movie, Kind::waveform), std::ios::binary | std::ios::trunc) << whole;
    EXPECT_FALSE(readWaveform(bundle, movie));

    // Not a regular file: never opened for reading, so a FIFO no one writes holds nothing up.
    fs::remove(strip);
    // mkfifo() fails on an existing path, hence the remove before it. Opening a FIFO for reading
    // normally blocks until a writer comes, so a reader that opened it would hang this test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(strip.c_str(), 0600), 0);
    EXPECT_FALSE(readFilmstrip(bundle, movie, 3));
    fs::remove(strip);
    fs::create_directories(strip);
    EXPECT_FALSE(readFilmstrip(bundle, movie, 3));
    // The folder has to go, or it would stand where the new store is to be written.
    fs::remove(strip);

    // And written anew, it is read again.
    ASSERT_TRUE(writeFilmstrip(bundle, movie, {{flat(Qt::red), QImage(), flat(Qt::blue)}, 12.5}));
    EXPECT_TRUE(readFilmstrip(bundle, movie, 3));
}

TEST_F(SourceMediaStoreTest, WritingDropsTheStoresOfTheSourcesEarlierContentOnly)
{
    const fs::path oldStrip = fileFor(bundle, movie, Kind::filmstrip);
    const fs::path oldWave = fileFor(bundle, movie, Kind::waveform);
    const SourceStamp elsewhere{"media/other.mov", movie.size, movie.modified};
    ASSERT_TRUE(writeFilmstrip(bundle, elsewhere, {{flat(Qt::red)}, 1}));
    std::ofstream(bundle / "thumbnails/recent.jpg") << "recent";

    // Plays the same movie after an edit. The file on disk stays as it was, because writing goes
    // by the stamp it is given.
    const SourceStamp changed{movie.path, movie.size + 10, movie.modified + 5};
    ASSERT_TRUE(writeFilmstrip(bundle, changed, {{flat(Qt::blue)}, 2}));
    EXPECT_FALSE(fs::exists(oldStrip));
    EXPECT_TRUE(fs::exists(oldWave)) << "the waveform goes when its own new store is written";
    EXPECT_TRUE(readFilmstrip(bundle, changed, 1));
    EXPECT_TRUE(readFilmstrip(bundle, elsewhere, 1)) << "another path's store stays";
    EXPECT_TRUE(fs::exists(bundle / "thumbnails/recent.jpg"));

    ASSERT_TRUE(writeWaveform(bundle, changed, {flat(Qt::green), 2}));
    EXPECT_FALSE(fs::exists(oldWave));
}

TEST(SourceMediaStore, NothingIsWrittenThatCouldNotBeRead)
{
    TempDir dir;
    const SourceStamp movie{"media/rec.mov", 10, 20};
    EXPECT_FALSE(writeFilmstrip(dir.path(), movie, {{}, 1})) << "no frames";
    EXPECT_FALSE(writeFilmstrip(dir.path(), movie, {std::vector<QImage>(33, flat(Qt::red)), 1})) << "more than 32";
    EXPECT_FALSE(writeWaveform(dir.path(), movie, {QImage(), 1}));
    std::error_code error;
    // No folder or an empty one will both do. exists() comes first, because is_empty() throws on a
    // missing path.
    EXPECT_FALSE(fs::exists(dir.path() / "thumbnails", error) && !fs::is_empty(dir.path() / "thumbnails"));
}

} // namespace
