/*
 * Checks the clip bar's geometry, texts and painting. Layout, speed curve and accessible text are
 * plain calculations, compared with tables of expected values. The painting tests draw into small
 * images from frames and waveforms of flat colours, then sample pixels to tell which picture
 * landed where, so no widget is ever shown. Flat colours keep this robust: shading changes the
 * exact values, but the strongest channel still names the picture.
 */
#include "UI/Timeline/ClipBar.h"

#include "TestSupport/ProjectSamples.h"
#include "TestSupport/WidgetApplication.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Only the path is set and no file is created. Whether a waveform is ready is a separate argument
// of the layout, so both conditions can be tested apart.
Clip withSound(Clip clip)
{
    clip.sourceAudioPath = "media/sound.m4a";
    return clip;
}

// An empty video path is what makes a clip sound only, and lets its waveform take the full height
// of the row.
Clip soundOnly(Clip clip)
{
    clip.sourceVideoPath.clear();
    clip.sourceAudioPath = "media/sound.m4a";
    return clip;
}

TEST(ClipBar, TheLayoutSharesTheBarBetweenFilmstripAndWaveform)
{
    const Clip video = sampleClip("video", 0, 0, 10);
    struct LayoutCase {
        const char* name;
        Clip clip;
        double rowHeight;
        bool thumbnails;
        bool waveform;
        ClipBarLayout layout;
    };
    // Ten seconds at 80 pixels a second make 800 pixels. Where frames and waveform share a row of
    // 64, the frames get 60 % (38.4) and the waveform the remaining 25.6. The waveform keeps that
    // lower strip while the frames are still missing, so it does not jump when they arrive.
    const LayoutCase cases[] = {
        {"video with its sound and a waveform", withSound(video), 64, true, true, {800, 38.4, QRectF(0, 38.4, 800, 25.6), "00:10"}},
        {"the same before its waveform", withSound(video), 64, true, false, {800, 64, std::nullopt, "00:10"}},
        {"video without a sound file keeps the whole height", video, 64, true, true, {800, 64, std::nullopt, "00:10"}},
        {"no frames yet: the tint shows", withSound(video), 64, false, true, {800, 0, QRectF(0, 38.4, 800, 25.6), "00:10"}},
        {"sound only with a waveform", soundOnly(video), 64, false, true, {800, 0, QRectF(0, 0, 800, 64), "00:10"}},
        {"sound only without one", soundOnly(video), 64, false, false, {800, 0, std::nullopt, "00:10"}},
        {"a row of 48 shows the length", video, 48, false, false, {800, 0, std::nullopt, "00:10"}},
        {"a row of 47.9 does not", video, 47.9, false, false, {800, 0, std::nullopt, std::nullopt}},
        {"never narrower than 60", sampleClip("short", 0, 0, 0.4), 64, false, false, {60, 0, std::nullopt, "00:00"}},
        {"stopped counts as speed 0.01", sampleClip("stopped", 0, 0, 0.001, 0), 64, false, false, {8, 0, std::nullopt, "00:00"}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClipBarLayout expected = c.layout;
        // Two rows depend on the minimum width. The short clip's 0.4 s would be 32 pixels, and the
        // stopped clip's 0.001 s at speed 0.01 lasts 0.1 s, or 8 pixels; both come out as 60.
        expected.width = std::max(expected.width, 60.0);
        EXPECT_EQ(clipBarLayout(c.clip, 80, c.rowHeight, c.thumbnails, c.waveform), expected);
    }
}

// A ramped clip's bar is as long as the ramp plays it: the presets on a 10 s recording at
// 80 pixels a second, untrimmed and trimmed past the last keyframe (its speed throughout).
TEST(ClipBar, ARampedClipIsAsLongAsTheRampPlaysIt)
{
    // Keys are in source time, not counted from the in point. Trimmed to 3 s - 9 s with its last
    // key at 1 s, a clip runs at speed 2 throughout, so 6 s of source play in 3 s.
    const auto ramped = [](double in, double out, std::vector<std::pair<double, double>> keys) {
        Clip clip = sampleClip("ramp", 0, in, out);
        std::vector<Keyframe<double>> frames;
        for (auto [time, speed] : keys)
            frames.push_back({ProjectTime{time}, speed, {}});
        clip.speedRamp = KeyframeTrack<double>(std::move(frames));
        return clip;
    };
    // The stretch between two keys lasts its source length divided by the mean of their speeds.
    // Speed Up takes 1 / 1.5 s for the first second and 9 / 2 = 4.5 s for the rest; Slow Mo In
    // takes 1 / 0.625 = 1.6 s and 9 / 0.25 = 36 s, 37.6 s together. The text drops the fraction,
    // so 37.6 reads 00:37.
    const struct {
        const char* name;
        Clip clip;
        double seconds;
        const char* length;
    } cases[] = {
        {"Speed Up", ramped(0, 10, {{0, 1}, {1, 2}}), 400.0 / 600 + 4.5, "00:05"},
        {"Speed Up, trimmed to 3 s - 9 s", ramped(3, 9, {{0, 1}, {1, 2}}), 3, "00:03"},
        {"Slow Mo In", ramped(0, 10, {{0, 1}, {1, 0.25}}), 37.6, "00:37"},
        {"Slow Mo In, trimmed to 2 s - 4 s", ramped(2, 4, {{0, 1}, {1, 0.25}}), 8, "00:08"},
        {"Freeze, trimmed after it", ramped(5.5, 10, {{0, 1}, {4.5, 0.01}, {5.5, 1}}), 4.5, "00:04"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row of 48 is the lowest that still carries the length, which the check of the duration
        // text relies on.
        const ClipBarLayout layout = clipBarLayout(c.clip, 80, 48, false, false);
        EXPECT_NEAR(layout.width, c.seconds * 80, 1e-6);
        EXPECT_EQ(layout.duration, c.length);
    }
}

TEST(ClipBar, ScreenReadersHearTheNameAndTheLengthOnTheTimeline)
{
    // 150 s of source at speed 2 last 75 s on the timeline, and it is this played length that is
    // read out.
    EXPECT_EQ(clipBarAccessibleText(sampleClip("Intro", 0, 0, 150, 2)), "Intro, 01:15");
    EXPECT_EQ(clipBarAccessibleText(sampleClip("Blink", 0, 0, 0.4)), "Blink, 00:00");
}

TEST(ClipBar, TheSpeedCurvePlotsSpeedOneOnTheReferenceLine)
{
    const auto key = [](double time, double speed) { return Keyframe<double>{ProjectTime{time}, speed, {}}; };
    Clip clip = sampleClip("ramp", 0, 2, 6);
    struct RampCase {
        const char* name;
        std::vector<Keyframe<double>> keys;
        double y;
    };
    // The keys sit on the clip's own in and out points with equal speeds, so the curve is flat and
    // its two ends can be compared with one y. In a height of 50, speed 1 lies at 40 and speed 4
    // already reaches 0, so 8 is held there.
    const RampCase flat[] = {
        {"speed 1 throughout", {key(2, 1), key(6, 1)}, 40},
        {"8 plots at the top", {key(2, 8), key(6, 8)}, 0},
        {"4 is the top", {key(2, 4), key(6, 4)}, 0},
        {"0.1 plots at the bottom", {key(2, 0.1), key(6, 0.1)}, 50},
    };
    for (const RampCase& c : flat) {
        SCOPED_TRACE(c.name);
        clip.speedRamp = KeyframeTrack<double>(c.keys);
        const std::vector<QPointF> points = speedRampPoints(clip, 30, 50);
        // 30 pixels at 3 to a segment give 10 segments and so 11 points. A width of 4 would give a
        // single segment; the minimum of two makes it 3 points.
        ASSERT_EQ(points.size(), 11u) << "one sample about every 3 pixels";
        EXPECT_EQ(points.front(), QPointF(0, c.y));
        EXPECT_EQ(points.back(), QPointF(30, c.y));
    }
    EXPECT_EQ(speedRampPoints(clip, 4, 50).size(), 3u) << "at least two segments";
    clip.speedRamp = KeyframeTrack<double>({key(2, 1)});
    EXPECT_TRUE(speedRampPoints(clip, 30, 50).empty()) << "one key draws nothing";
    // Two keys are put back first, so the empty result below can come only from the missing source
    // length and not from the key count.
    clip.speedRamp = KeyframeTrack<double>({key(2, 1), key(6, 2)});
    clip.sourceOut = clip.sourceIn;
    EXPECT_TRUE(speedRampPoints(clip, 30, 50).empty()) << "no source length draws nothing";
}

TEST(ClipBar, TheFilmstripFillsTheTopAndTheWaveformTheBottom)
{
    ensureDarkWidgetApplication();
    QImage red(160, 90, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(64, 16, QImage::Format_ARGB32_Premultiplied);
    blue.fill(Qt::blue);
    const ClipMedia media{{red, red, red}, blue};
    QImage canvas(240, 64, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    {
        // The inner block ends the painter before the image is sampled and saved.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        paintClipBar(painter, QRectF(0, 0, 240, 64), withSound(sampleClip("Intro", 0, 0, 3)), Timeline::TrackKind::video, true, &media);
    }
    // In a bar 64 high the split lies at 38.4, so y 10 falls in the frames and y 58 in the
    // waveform. The factor of two leaves room for shading over the pictures.
    const QColor top = canvas.pixelColor(200, 10);
    const QColor bottom = canvas.pixelColor(200, 58);
    EXPECT_GT(top.red(), 2 * top.blue()) << "a frame under the shade";
    EXPECT_GT(bottom.blue(), 2 * bottom.red()) << "the waveform under the frames";
    // Pure red has a lightness of about 127, so a value above 200 on the top edge cannot come from
    // the frame beneath.
    EXPECT_GT(canvas.pixelColor(120, 0).lightness(), 200) << "the selected border";
    const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(canvas.save(QString::fromStdString((folder / "clip-bar-media.png").string()), "PNG"));
}

TEST(ClipBar, EachClipDrawsItsOwnRangeOfTheSourcesPictures)
{
    ensureDarkWidgetApplication();
    // A 4 s source: four frames (red, green, blue, yellow) and a waveform whose first half is
    // red and second half blue.
    std::vector<QImage> frames;
    for (const Qt::GlobalColor color : {Qt::red, Qt::green, Qt::blue, Qt::yellow}) {
        QImage frame(160, 90, QImage::Format_RGB32);
        frame.fill(color);
        frames.push_back(frame);
    }
    QImage wave(64, 16, QImage::Format_ARGB32_Premultiplied);
    wave.fill(Qt::red);
    // The temporary painter ends with this statement, so the waveform is complete before it is
    // copied into the media.
    QPainter(&wave).fillRect(32, 0, 32, 16, Qt::blue);
    const ClipMedia media{frames, wave, 4.05};

    struct Case {
        double in, out;
        QColor frame;   // the frame the whole strip shows
        QColor wave;
    };
    // With a source length of 4.05 s the waveform changes colour at about 2.025 s. In the row from
    // 2 to 3 that is 6 pixels into the 240 pixel bar, left of the first sample at 20.
    const Case cases[] = {
        {0, 1, Qt::red, Qt::red},
        {2, 3, Qt::blue, Qt::blue},
        {2.2, 2.3, Qt::blue, Qt::blue},   // between the taken frames: the nearest
        {3, 4.05, Qt::yellow, Qt::blue},
    };
    for (const Case& c : cases) {
        QImage canvas(240, 64, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        {
            QPainter painter(&canvas);
            paintClipBar(painter, QRectF(0, 0, 240, 64), withSound(sampleClip("Part", 0, c.in, c.out)),
                         Timeline::TrackKind::video, false, &media);
        }
        // The three samples must agree. If the pictures of the whole source were squeezed into the
        // bar, the colours would change from left to right.
        for (const int x : {20, 120, 220}) {
            const QColor top = canvas.pixelColor(x, 30);
            const QColor bottom = canvas.pixelColor(x, 58);
            // Reduces a shaded pixel to a pure colour by raising each channel that equals the
            // largest to 255 and clearing the others. Equal channels both count, so a dimmed
            // yellow of (200, 200, 40) becomes (255, 255, 0).
            const auto dominant = [](const QColor& color) {
                const int most = std::max({color.red(), color.green(), color.blue()});
                return QColor(color.red() == most ? 255 : 0, color.green() == most ? 255 : 0, color.blue() == most ? 255 : 0);
            };
            EXPECT_EQ(dominant(top), c.frame) << c.in << "-" << c.out << " at " << x;
            EXPECT_EQ(dominant(bottom), c.wave) << c.in << "-" << c.out << " at " << x;
        }
    }
}

TEST(ClipBar, LabelShadowsAreSoftBlackAndNotOffset)
{
    QImage layer(31, 31, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        // The square covers pixels 11 to 19 both ways, so its centre is pixel 15, and any offset
        // of the shadow would show as a difference between mirrored pixels.
        painter.fillRect(QRect(11, 11, 9, 9), Qt::white);
    }
    const QImage shadow = softShadow(layer, 1.5, 0.6);
    ASSERT_EQ(shadow.size(), layer.size());
    const auto alphaAt = [&](int x, int y) { return qAlpha(shadow.pixel(x, y)); };
    // 60 % of 255 is 153. The centre is 4.5 pixels from each edge, three radii of 1.5, so the blur
    // takes next to nothing from it.
    EXPECT_NEAR(alphaAt(15, 15), 153, 1) << "60 % inside the shape";
    for (int d = 0; d <= 10; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(alphaAt(15 - d, 15), alphaAt(15 + d, 15));
        EXPECT_EQ(alphaAt(15, 15 - d), alphaAt(15, 15 + d));
        EXPECT_EQ(alphaAt(15 + d, 15), alphaAt(15, 15 + d));
    }
    EXPECT_GT(alphaAt(21, 15), 0) << "spread past the edge";
    EXPECT_LT(alphaAt(21, 15), alphaAt(19, 15));
    // The square's right edge is at 20 and three radii reach 4.5 further, to 24.5, so pixel 21
    // gets some shadow and pixel 26 none.
    EXPECT_EQ(alphaAt(26, 15), 0) << "no further than three radii";
    EXPECT_EQ(qRed(shadow.pixel(20, 15)) + qGreen(shadow.pixel(20, 15)) + qBlue(shadow.pixel(20, 15)), 0);

    QImage empty(12, 8, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    // A fully transparent layer must give fully transparent pixels, without even a faint alpha
    // left by the blur.
    const QImage none = softShadow(empty, 1.5, 0.6);
    for (int y = 0; y < none.height(); ++y)
        for (int x = 0; x < none.width(); ++x)
            ASSERT_EQ(none.pixel(x, y), 0u);
}

} // namespace
