/*
 * Encodes a synthetic picture to HEIC in a temporary folder, reads it back through HeifReader and
 * compares pixels, then feeds the reader bytes it must refuse. Since the encoding is lossy,
 * compare measures the largest channel error and tracks transparency apart from it. recognizes and
 * read are tested as two separate answers: a damaged file may pass the first and must still fail
 * the second.
 */
#include "Platform/Image/HeifReader.h"

#include "TestSupport/HeicFile.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

std::vector<std::uint8_t> bytesOf(const std::filesystem::path& file)
{
    // Binary mode keeps bytes that look like line ends from being translated on Windows.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Broad areas and a gradient: what a lossy 4:2:0 encoding keeps close.
QImage testPicture(bool withTransparency)
{
    QImage picture(96, 64, QImage::Format_RGBA8888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // The gradient spans x 0 to 47: red goes from 255 down to 20 and blue from 0 up to
            // 235, so neither leaves the byte range.
            const QColor color = x < 48 ? QColor(255 - x * 5, 40, x * 5) : QColor(30, 200, 60);
            picture.setPixelColor(x, y, withTransparency && y >= 32 ? QColor(0, 0, 0, 0) : color);
        }
    return picture;
}

// The largest difference of any channel over the pixels whose alpha `expected` gives as
// opaque, and whether every transparent pixel stayed transparent.
struct Difference {
    int largest = 0;
    bool transparencyKept = true;
};
Difference compare(const QImage& expected, const QImage& actual)
{
    Difference difference;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QColor e = expected.pixelColor(x, y);
            const QColor a = actual.pixelColor(x, y);
            if (e.alpha() == 0) {
                // Colour means nothing where alpha is 0, so alpha alone is judged, with up to 7
                // allowed for coding loss.
                difference.transparencyKept = difference.transparencyKept && a.alpha() < 8;
                continue;
            }
            // Away from the edge between the two areas, where chroma is shared.
            if (std::abs(x - 48) <= 2)
                continue;
            difference.largest = std::max({difference.largest, std::abs(e.red() - a.red()), std::abs(e.green() - a.green()),
                                           std::abs(e.blue() - a.blue()), std::abs(e.alpha() - a.alpha())});
        }
    return difference;
}

}  // namespace

TEST(HeifReader, ReadsTheHeicItsPngWasEncodedInto)
{
    const TempDir dir;
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "with transparency" : "opaque");
        const QImage picture = testPicture(transparent);
        const std::filesystem::path heic = dir / (transparent ? "clear.heic" : "opaque.heic");
        ASSERT_TRUE(writeHeic(picture, heic));
        const std::vector<std::uint8_t> bytes = bytesOf(heic);
        ASSERT_TRUE(HeifReader::recognizes(bytes));

        const std::optional<QImage> read = HeifReader::read(bytes);
        ASSERT_TRUE(read);
        // compare walks the expected size and reads the same positions in the other picture, so
        // the sizes must agree first.
        ASSERT_EQ(read->size(), picture.size());
        const Difference difference = compare(picture, *read);
        EXPECT_LE(difference.largest, 12);
        EXPECT_TRUE(difference.transparencyKept);
    }
}

TEST(HeifReader, WhatIsNoHeifPictureIsRefused)
{
    const TempDir dir;
    ASSERT_TRUE(writeHeic(testPicture(false), dir / "whole.heic"));
    const std::vector<std::uint8_t> whole = bytesOf(dir / "whole.heic");
    // Relies on writeHeic leaving the PNG beside the HEIC, named with .png added.
    const std::vector<std::uint8_t> png = bytesOf(dir / "whole.heic.png");
    // The first half keeps the start of the file, enough for recognizes to say yes, while read
    // lacks the rest of the data.
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    // In a HEIF file a four-byte box size comes before ftyp. Here the word stands at the very
    // start, so the text must not be recognized.
    const std::string text = "ftypheic but nothing more";

    struct Case { const char* name; std::vector<std::uint8_t> bytes; bool recognized; };
    const Case cases[] = {
        {"a PNG", png, false},
        {"nothing", {}, false},
        {"text", std::vector<std::uint8_t>(text.begin(), text.end()), false},
        {"a HEIC cut in half", cut, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HeifReader::recognizes(c.bytes), c.recognized);
        EXPECT_FALSE(HeifReader::read(c.bytes));
    }
}
