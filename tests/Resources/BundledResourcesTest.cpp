// The looks and wallpapers the build places beside velnor-screen.
#include "Compositor/Compositor.h"
#include "Document/Clip.h"
#include "Document/Wallpapers.h"
#include "Effects/LUTLoader.h"
#include "Resources/BuiltInLooks.h"
#include "Resources/WallpaperArt.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Fixed at compile time. The looks are read from its LUTs folder and the pictures from its
// Wallpapers folder.
const fs::path kRuntime = VELNOR_RUNTIME_DIR;

struct Rgb {
    float r, g, b;
};

// Red runs fastest, then green, then blue, with four floats to an entry, the fourth of which is
// not read. In a table of size 33, entry (1, 2, 3) is number 1 + 33 * (2 + 33 * 3) = 3334 and
// starts at float 13336. Each index must lie from 0 to size - 1, as nothing checks it.
Rgb entry(const CubeLUT& table, int r, int g, int b)
{
    const std::size_t i = 4 * (static_cast<std::size_t>(r) + table.size * (g + std::size_t(table.size) * b));
    return {table.data[i], table.data[i + 1], table.data[i + 2]};
}

// Walks the diagonal of the cube, where the three inputs are equal. With 33 steps, level 16 is an
// input of 16 / 32 = 0.5.
Rgb grey(const CubeLUT& table, int level)
{
    return entry(table, level, level, level);
}

TEST(BundledLooks, TheFourLooksShipBesideTheExecutableAndLoad)
{
    // An exact comparison: an extra look, a lost one or a different order fails it.
    EXPECT_EQ(LUTLoader::bundledLUTNames(kRuntime),
              (std::vector<std::string>{"Cinematic Cool", "Neutral", "Teal & Orange", "Warm"}));
    for (const std::string& name : LUTLoader::bundledLUTNames(kRuntime)) {
        SCOPED_TRACE(name);
        const auto table = LUTLoader::loadBundled(name, kRuntime);
        ASSERT_TRUE(table) << table.error().message();
        EXPECT_EQ(table->size, 33);
        EXPECT_EQ(table->title, name);
    }
}

TEST(BundledLooks, EachLookMovesGreysTheWayItsNameSays)
{
    const auto load = [](const char* name) { return LUTLoader::loadBundled(name, kRuntime).value(); };
    const CubeLUT neutral = load("Neutral");
    // Both ends, the middle and the two quarter tones. Equal channels at each of them mean the
    // look adds no tint to these greys.
    for (const int level : {0, 8, 16, 24, 32}) {
        SCOPED_TRACE(level);
        const Rgb out = grey(neutral, level);
        EXPECT_FLOAT_EQ(out.r, out.g);
        EXPECT_FLOAT_EQ(out.g, out.b);
    }
    EXPECT_FLOAT_EQ(grey(neutral, 0).r, 0);
    EXPECT_FLOAT_EQ(grey(neutral, 32).r, 1);
    // The ends stay at 0 and 1 while an input of 0.25 comes out darker, as a contrast curve does
    // to shadows.
    EXPECT_LT(grey(neutral, 8).r, 8 / 32.0f) << "a little contrast";

    const Rgb warm = grey(load("Warm"), 16);
    EXPECT_GT(warm.r, warm.b + 0.05f);
    const Rgb cool = grey(load("Cinematic Cool"), 16);
    EXPECT_GT(cool.b, cool.r + 0.03f);
    const CubeLUT tealOrange = load("Teal & Orange");
    // Level 6 is a dark grey of about 0.19 and level 27 a bright one of about 0.84, so the two
    // tints are looked for at opposite ends of the scale.
    const Rgb shadow = grey(tealOrange, 6);
    const Rgb highlight = grey(tealOrange, 27);
    EXPECT_GT(shadow.b, shadow.r) << "teal shadows";
    EXPECT_GT(shadow.g, shadow.r);
    EXPECT_GT(highlight.r, highlight.b) << "orange highlights";
}

TEST(BundledLooks, TheShippedFilesHoldTheGeneratorsTables)
{
    for (const BuiltInLooks::Look& look : BuiltInLooks::looks()) {
        SCOPED_TRACE(std::string(look.name));
        // Read in binary so that the comparison is byte for byte. A file that cannot be opened
        // gives an empty text, which is then compared like any other. When a generator table
        // changes, the shipped file has to be made again.
        std::ifstream in(kRuntime / "LUTs" / (std::string(look.name) + ".cube"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), BuiltInLooks::cubeText(look));
    }
}

TEST(BundledWallpapers, SixLandscapePicturesShipBesideTheExecutable)
{
    const std::vector<std::string> names = Wallpapers::names(kRuntime);
    ASSERT_EQ(names.size(), WallpaperArt::designs().size());
    // The count above only ties the files to the designs. This floor also catches both of them
    // shrinking together.
    EXPECT_GE(names.size(), 6u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const QImage picture(QString::fromStdString((kRuntime / "Wallpapers" / name).string()));
        ASSERT_FALSE(picture.isNull());
        EXPECT_GE(picture.width(), 3840);
        EXPECT_GE(picture.height(), 2160);
        EXPECT_GT(picture.width(), picture.height());
        // Soft shapes on a dark ground: some glow, mostly dark, never flat.
        std::set<QRgb> colors;
        int brightest = 0;
        long long total = 0;
        // Every 97th pixel in both directions is enough to judge the picture: 3840 by 2160 gives
        // 40 columns and 23 rows, 920 samples in all.
        for (int y = 0; y < picture.height(); y += 97) {
            for (int x = 0; x < picture.width(); x += 97) {
                const QRgb p = picture.pixel(x, y);
                colors.insert(p);
                // The highest single channel counts, so a strongly coloured glow passes as well as
                // a white one.
                brightest = std::max(brightest, std::max({qRed(p), qGreen(p), qBlue(p)}));
                total += qRed(p) + qGreen(p) + qBlue(p);
            }
        }
        EXPECT_GT(colors.size(), 200u);
        EXPECT_GT(brightest, 90);
        // The mean channel value over the 40 by 23 samples. These two numbers belong to a 3840 by
        // 2160 picture and a step of 97, and must change along with either.
        EXPECT_LT(total / (3.0 * 40 * 23), 100.0);
    }
}

TEST(BundledWallpapers, AClipWithAShippedWallpaperComposesThatPicture)
{
    // QGuiApplication keeps references to argc and argv, so these have to live as long as the
    // application object does.
    static int argc = 1;
    static char name[] = "test_resources";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);

    const std::string wallpaper = Wallpapers::names(kRuntime).front();
    const QImage picture(QString::fromStdString((kRuntime / "Wallpapers" / wallpaper).string()));
    const QSize canvas(640, 360);
    // The picture is stretched to fill the canvas whatever its proportions, and the composed frame
    // is compared with this pixel by pixel.
    const QImage expected = picture.scaled(canvas, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    Clip clip;
    clip.sourceVideoPath = "media/recording.mov";
    clip.sourceSize = Size{320, 180};
    clip.background = BackgroundStyle{BackgroundStyle::Wallpaper{wallpaper}};
    clip.frame = FrameStyle::standard();
    // Leaves a border around the recording in which the wallpaper can be seen. The rows sampled
    // below, 4 and 355, lie inside it.
    clip.frame.paddingFraction = 0.2;
    QImage recording(320, 180, QImage::Format_ARGB32_Premultiplied);
    recording.fill(QColor(250, 250, 250));

    Compositor compositor(QSizeF(canvas), kRuntime);
    const Image frame = compositor.composeFrame(Image(recording), clip, ProjectTime{0}, CursorTrack{});
    ASSERT_EQ(frame.size(), canvas);
    // Along the top and bottom edges, well clear of the framed recording and its shadow.
    const QRgb fallback = qRgb(20, 20, 26);
    int unlikeFallback = 0;
    // Columns 4, 49 and so on up to 634 make 15, and with two rows 30 samples.
    for (int x = 4; x < 640; x += 45) {
        for (const int y : {4, 355}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const QRgb composed = frame.pixel(x, y);
            const QRgb source = expected.pixel(x, y);
            EXPECT_NEAR(qRed(composed), qRed(source), 8);
            EXPECT_NEAR(qGreen(composed), qGreen(source), 8);
            EXPECT_NEAR(qBlue(composed), qBlue(source), 8);
            // The wallpapers are dark, so some of their pixels may come close to the fallback
            // colour. The distances of the three channels are added up, and only a sum above 30
            // counts as different; a frame filled with the fallback would score 0 throughout.
            const int distance = std::abs(qRed(composed) - qRed(fallback)) +
                                 std::abs(qGreen(composed) - qGreen(fallback)) +
                                 std::abs(qBlue(composed) - qBlue(fallback));
            unlikeFallback += distance > 30 ? 1 : 0;
        }
    }
    EXPECT_GE(unlikeFallback, 5) << "the picture, not the dark fallback";
    // The recording was filled with 250, and no wallpaper on a mostly dark ground is expected to
    // reach 230 here.
    const QRgb centre = frame.pixel(320, 180);
    EXPECT_GT(qRed(centre), 230) << "the recording sits in the middle";
}

} // namespace
