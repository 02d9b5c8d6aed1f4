/*
 * Lays coloured, toned clips on a timeline, edits them through the real widget, exports the
 * project and checks that the widget, the time map and the decoded file agree. The fixture first
 * makes one take and one sound per colour; open() then copies them into a fresh bundle, drag() and
 * importSound() edit it, and exportOpen() writes the file. shownAt() reads the scene's bars and
 * veils as the expected answer, and expectAgreement() holds the time map's pieces, the picture
 * frames and the sound levels against it. Colour and tone share one index, so a pixel or a
 * frequency names its clip.
 */
#include "UI/Timeline/TimelineWidget.h"

#include "Document/ProjectBundle.h"
#include "Document/TimeMap.h"
#include "Export/Exporter.h"
#include "Playback/ExportSource.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/ProjectSamples.h"
#include "UI/Editor/EditorState.h"
#include "UI/Sheets/SheetAppFixture.h"
#include "UI/Timeline/TimelineContent.h"
#include "UI/Timeline/TimelineScene.h"

#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

// The timeline as the widget draws it, the time map, and the exported file agree: each clip
// a colour and a tone of its own, every frame and every 50 ms of sound compared with what
// the widget's bars and veils show at that time.
namespace {

constexpr int kRate = 30;             // the export's frames a second
constexpr int kSoundRate = 48000;
constexpr double kMargin = 0.02;      // sound is compared this far from any clip's edge

// The name serves twice: ffmpeg reads it as a colour, and clipOf puts it at the end of the clip's
// name, where colourOf and toneOfClip look for it.
struct Colour {
    const char* name;
    int r, g, b;
};
// Each channel is 0 or 255, so the tolerance of 40 in expectAgreement cannot take one colour for
// another or for black.
constexpr std::array<Colour, 5> kColours{{{"red", 255, 0, 0}, {"lime", 0, 255, 0}, {"blue", 0, 0, 255},
                                          {"yellow", 255, 255, 0}, {"magenta", 255, 0, 255}}};
// Index 0 gives 300 Hz and index 4 gives 1100 Hz. Over the 50 ms windows compared later each tone
// runs whole cycles (15 at 300 Hz, 25 at 500 Hz), which keeps them well apart.
double toneOf(std::size_t index) { return 300.0 + 200.0 * static_cast<double>(index); }

// A clip to lay: a take of colour (and tone) `index`, or a sound of tone `index`.
struct Laid {
    // An index into kColours, 0 to 4, which also picks the media file.
    std::size_t index;
    double start;
    // In seconds, and used as the source's out point, so at most the 4 s of a take or the 1.5 s of
    // a sound.
    double length;
    std::int64_t row;
    bool sound = false;
};

// Rows: two video rows, the sound row and the music row.
std::vector<Timeline::Track> layoutRows()
{
    std::vector<Timeline::Track> rows = Timeline::defaultTracks();   // "Video 1", "Audio", "Music"
    // Put in second place, so the default sound and music rows move down to indexes 2 and 3.
    rows.insert(rows.begin() + 1, Timeline::Track{Uuid::random(), "Video 2", Timeline::TrackKind::video, 64});
    return rows;
}
// These follow the order layoutRows() builds; a row added or moved there must change them too.
constexpr std::int64_t kVideo1 = 0, kVideo2 = 1, kSoundRow = 2, kMusicRow = 3;

class TimelineLayoutTest : public ::testing::Test, protected SheetAppFixture {
public:
    // Makes take0 to take4 (4 s of colour with its tone) and tone0 to tone4 (1.5 s of tone alone).
    // A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        for (std::size_t i = 0; i < kColours.size(); ++i) {
            // Size and frame rate match the canvas in open() and kRate, so a source frame is as
            // large and as long as an exported one.
            ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", std::string("color=c=") + kColours[i].name + ":s=64x36:r=30:d=4",
                                   "-f", "lavfi", "-i",
                                   "sine=frequency=" + std::to_string(static_cast<int>(toneOf(i))) + ":sample_rate=48000:duration=4",
                                   "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                   "-shortest", (media / ("take" + std::to_string(i) + ".mov")).string()}));
            ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i",
                                   "sine=frequency=" + std::to_string(static_cast<int>(toneOf(i))) + ":sample_rate=48000:duration=1.5",
                                   "-c:a", "pcm_s16le", (media / ("tone" + std::to_string(i) + ".wav")).string()}));
        }
    }

    // Copies the clip's media into the bundle and describes it by a path relative to the bundle's
    // folder. The bundle's media folder must exist before the call.
    Clip clipOf(const Laid& laid, const std::filesystem::path& bundle)
    {
        Clip clip;
        clip.id = Uuid::random();
        const std::string file = (laid.sound ? "tone" : "take") + std::to_string(laid.index) + (laid.sound ? ".wav" : ".mov");
        // Overwriting lets two clips of the same index share one file in a bundle.
        std::filesystem::copy_file(media / file, bundle / "media" / file, std::filesystem::copy_options::overwrite_existing);
        // colourOf needs the "Take " in front, toneOfClip the colour at the end.
        clip.name = (laid.sound ? "Sound " : "Take ") + std::string(kColours[laid.index].name);
        if (laid.sound) {
            clip.sourceAudioPath = "media/" + file;
        } else {
            // A take's tone is inside its movie, so no separate sound path is set.
            clip.sourceVideoPath = "media/" + file;
            clip.sourceSize = Size{64, 36};
        }
        clip.sourceOut = ProjectTime{laid.length};
        clip.timelineStart = ProjectTime{laid.start};
        clip.trackIndex = laid.row;
        clip.audio = AudioConfig{1.0, 1.0, false, false};
        return clip;
    }

    // Writes the clips to a new bundle on disk, makes it the current one and shows the widget. The
    // folder is numbered, so a case never meets what an earlier one left.
    void open(const std::vector<Laid>& laid)
    {
        Project project = sampleProject("Layout");
        project.canvasSize = Size{64, 36};
        project.timeline.tracks = layoutRows();
        const std::filesystem::path folder = dir.path() / ("Layout" + std::to_string(++bundles) + ".velnorscreen");
        // Made before the loop because clipOf copies files into it.
        std::filesystem::create_directories(folder / "media");
        for (const Laid& one : laid)
            project.timeline.clips.push_back(clipOf(one, folder));
        auto bundle = std::make_shared<ProjectBundle>(folder, project);
        ASSERT_TRUE(bundle->ensureOnDisk());
        state.setCurrentBundle(bundle);
        timeline.resize(900, 330);
        timeline.show();
        timeline.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&timeline));
        editor.setPlayheadTime(11);   // out of the way of every drag
    }
    const Timeline& laidOut() const { return state.currentBundle()->project().timeline; }
    TimelineContent& content() { return *timeline.content(); }

    // Drags clip `index` by its middle so that it would start at `start` on `row`.
    void drag(std::size_t index, double start, std::int64_t row)
    {
        // The bar, the scale and the rows all come from this one scene, taken before the press
        // changes anything.
        const TimelineScene scene = content().scene();
        const Clip& clip = laidOut().clips.at(index);
        const QRectF bar = TimelineGeometry::clipBarRect(clip, scene.tracks, scene.pixelsPerSecond);
        const QPoint from = bar.center().toPoint();
        const auto rowIndex = static_cast<std::size_t>(row);
        // Moves by the difference in time, not to an absolute x: from 0 to 5.5 s at 80 pixels a
        // second is 440 pixels to the right of the bar's middle.
        const QPoint to(from.x() + static_cast<int>(std::lround((start - clip.timelineStart.seconds) * scene.pixelsPerSecond)),
                        static_cast<int>(TimelineGeometry::trackY(scene.tracks, rowIndex) + scene.tracks[rowIndex].height / 2));
        QTest::mousePress(&content(), Qt::LeftButton, {}, from);
        // A first step of 12 pixels straight down is enough to turn the press into a drag without
        // shifting the clip in time.
        QTest::mouseMove(&content(), from + QPoint(0, 12));
        QTest::mouseMove(&content(), to);
        QTest::mouseRelease(&content(), Qt::LeftButton, {}, to);
        QCoreApplication::processEvents();
    }

    // Imports the sound as a door with its playhead at `at` does.
    void importSound(std::size_t index, double at)
    {
        const auto url = QUrl::fromLocalFile(QString::fromStdString((media / ("tone" + std::to_string(index) + ".wav")).string()));
        // waitFor runs an event loop until the import has finished, so the caller can read its
        // result at once.
        ASSERT_TRUE(QCoro::waitFor(state.importAudio(url, ProjectTime{at})));
        QCoreApplication::processEvents();
    }

    // Declared before `media`, which is initialised from its path; members are built in order of
    // declaration.
    TempDir mediaDir;
    std::filesystem::path media = mediaDir.path();
    // The timeline is built with the state and the editor, so both stand before it and are
    // destroyed after it.
    AppState state{environment()};
    EditorState editor;
    TimelineWidget timeline{state, editor};
    int bundles = 0;
};

// What the widget shows at a time: the clip whose picture is seen (a bar there, not
// veiled), and the clips heard (a bar there on a row not muted).
struct Shown {
    // Empty over a gap, where the exported frame must be black.
    std::optional<Uuid> seen;
    std::vector<Uuid> heard;
};
// Turns the time into an x with the scene's own scale and asks which bars hold it. The answer
// rests on what is drawn, not on the time map, so the two can be compared.
Shown shownAt(const TimelineScene& scene, double seconds)
{
    const double x = seconds * scene.pixelsPerSecond;
    // Half open: with clips from 0 to 2 s and from 2 to 4 s, only the second holds 2 s. QRectF's
    // right edge is the exact end, not a pixel less as in QRect.
    const auto inside = [x](const QRectF& rect) { return rect.left() <= x && x < rect.right(); };
    const std::vector<TimelineGeometry::ClipBarPlace> veils = scene.coveredStretches();
    Shown shown;
    std::int64_t seenRow = 0;
    for (const TimelineGeometry::ClipBarPlace& bar : scene.clipBars()) {
        if (!inside(bar.rect))
            continue;
        const Clip& clip = *scene.project->timeline.clip(bar.clipID);
        // Sound is settled before the veils are looked at: a covered take is not seen but is still
        // heard.
        if (!scene.project->timeline.soundMuted(clip))
            shown.heard.push_back(clip.id);
        // A veil hides only the clip it belongs to, and only over its own stretch.
        const bool veiled = std::any_of(veils.begin(), veils.end(), [&](const TimelineGeometry::ClipBarPlace& veil) {
            return veil.clipID == clip.id && inside(veil.rect);
        });
        if (clip.isAudioOnly() || veiled)
            continue;
        // This check does not stop the search; if two pictures are left, the next lines settle on
        // the one with the lower row index.
        EXPECT_FALSE(shown.seen) << "two pictures unveiled at " << seconds << " s";
        if (!shown.seen || clip.trackIndex < seenRow) {
            shown.seen = clip.id;
            seenRow = clip.trackIndex;
        }
    }
    return shown;
}

// The colour a clip's take shows, or black for none.
std::array<int, 3> colourOf(const Timeline& timeline, const std::optional<Uuid>& clipID)
{
    if (!clipID)
        return {0, 0, 0};
    const std::string& name = timeline.clip(*clipID)->name;
    for (const Colour& colour : kColours)
        if (name == std::string("Take ") + colour.name)
            return {colour.r, colour.g, colour.b};
    // Reached only by a name that fits no take; shownAt never gives a clip with sound alone as the
    // one seen.
    ADD_FAILURE() << name;
    return {0, 0, 0};
}

double toneOfClip(const Clip& clip)
{
    // "tone2.wav" comes in as "tone2", whose digit leads to 700 Hz.
    if (clip.name.starts_with("tone"))   // imported: named after its file
        return toneOf(std::stoul(clip.name.substr(4)));
    for (std::size_t i = 0; i < kColours.size(); ++i)
        if (clip.name.ends_with(kColours[i].name))
            return toneOf(i);
    // No index has a tone of 0 Hz, so a clip of unknown name counts as heard for none of them.
    return 0;
}

// Compares the widget, the time map and the exported file of the open project.
void expectAgreement(const TimelineScene& scene, const std::filesystem::path& exported)
{
    const Timeline& timeline = scene.project->timeline;
    const TimeMap map = timeMap(timeline);
    // The right end of the last bar, brought back from pixels to seconds.
    double drawnEnd = 0;
    for (const TimelineGeometry::ClipBarPlace& bar : scene.clipBars())
        drawnEnd = std::max(drawnEnd, bar.rect.right() / scene.pixelsPerSecond);
    EXPECT_NEAR(map.length, drawnEnd, 1e-9) << "the file lasts as long as the timeline";

    const std::vector<std::vector<unsigned char>> frames = decodedRgbFrames(exported, 64, 36);
    // A timeline of 5 s must give 150 frames. Rounding takes up the floating-point remainder of
    // the pixel arithmetic.
    ASSERT_EQ(static_cast<double>(frames.size()), std::round(drawnEnd * kRate)) << "one frame per frame of the timeline";
    for (std::size_t k = 0; k < frames.size(); ++k) {
        // The middle of the frame, 1/60 s for frame 0, so an edge lying on a frame boundary never
        // coincides with the time asked about.
        const double t = (static_cast<double>(k) + 0.5) / kRate;
        const Shown shown = shownAt(scene, t);
        const TimeMapPiece* piece = map.pieceAt(t);
        // No piece and no picture must go together, so a null piece is compared as an empty id.
        EXPECT_EQ(piece ? std::optional(piece->clipID) : std::nullopt, shown.seen) << "the time map at " << t << " s";
        const std::array<int, 3> expected = colourOf(timeline, shown.seen);
        // The pixel in column 32 of row 18, the middle of a 64 by 36 frame, with three bytes to a
        // pixel: byte 3552.
        const std::size_t middle = (18 * 64 + 32) * 3;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(frames[k][middle + static_cast<std::size_t>(c)], expected[static_cast<std::size_t>(c)], 40)
                << "frame " << k << " (" << t << " s), channel " << c;
    }

    const std::vector<float> sound = decodedAudio(exported, 0);
    // Both ends of every clip, covered and muted ones included.
    std::vector<double> edges;
    for (const Clip& clip : timeline.clips) {
        edges.push_back(clip.timelineStart.seconds);
        edges.push_back(clip.timelineStart.seconds + clip.timelineDuration().seconds);
    }
    for (double from = 0; from + 0.05 <= drawnEnd; from += 0.05) {
        const double to = from + 0.05;
        // A window at an edge holds part tone and part silence and would fit neither limit. An
        // edge at 2 s drops the windows from 1.95 and from 2.00 s.
        if (std::any_of(edges.begin(), edges.end(), [&](double edge) { return edge > from - kMargin && edge < to + kMargin; }))
            continue;
        const Shown shown = shownAt(scene, from + 0.025);
        for (std::size_t i = 0; i < kColours.size(); ++i) {
            const bool heard = std::any_of(shown.heard.begin(), shown.heard.end(),
                                           [&](const Uuid& id) { return toneOfClip(*timeline.clip(id)) == toneOf(i); });
            const double level = toneLevel(sound, kSoundRate, toneOf(i), from, to);
            // The limits leave a band between 0.02 and 0.06 that fails either way, so a faint leak
            // cannot pass as sound or as silence.
            if (heard)
                EXPECT_GT(level, 0.06) << toneOf(i) << " Hz at " << from << " s";
            else
                EXPECT_LT(level, 0.02) << toneOf(i) << " Hz at " << from << " s";
        }
    }
}

std::filesystem::path exportOpen(const ProjectBundle& bundle, const std::filesystem::path& to)
{
    const ExportConfiguration config{to, ExportConfiguration::Container::mp4, ExportConfiguration::Codec::h264, true,
                                     ExportConfiguration::Preset::custom(64, 36, kRate, 400'000)};
    Exporter exporter;
    const auto exported = exporter.exportProject(ExportSource::of(bundle), config, [](double) {});
    // The message is read only when the check fails, since error() has a meaning only then.
    EXPECT_TRUE(exported) << exported.error().message();
    return to;
}

} // namespace

TEST_F(TimelineLayoutTest, TheTimelineTheTimeMapAndTheFileAgree)
{
    struct Case {
        const char* name;
        std::vector<Laid> clips;
        bool ripple = false;
        // Left empty when the layout is exported as it was opened.
        std::function<void(TimelineLayoutTest&)> edit;
        std::function<void(const Timeline&)> expect;   // what the edit did
        // The start of the picture's file name, or null for no pictures.
        const char* screenshot = nullptr;
    };
    // Back to back from 0 to 6 s, so each drag in the reorder cases lands on another clip.
    const std::vector<Laid> three{{0, 0, 2, kVideo1}, {1, 2, 2, kVideo1}, {2, 4, 2, kVideo1}};
    const auto startOf = [](const Timeline& timeline, std::size_t i) { return timeline.clips[i].timelineStart.seconds; };
    const Case cases[] = {
        {"a gap is black and silent", {{0, 0, 2, kVideo1}, {1, 3, 2, kVideo1}, {2, 3.5, 1.5, kMusicRow, true}}, false, {},
         [](const Timeline& timeline) { EXPECT_DOUBLE_EQ(timeMap(timeline).length, 5); }},
        {"a reorder forwards, ripple off", three, false, [](TimelineLayoutTest& t) { t.drag(0, 5.5, kVideo1); },
         [&](const Timeline& timeline) { EXPECT_GT(startOf(timeline, 0), startOf(timeline, 2)); }},
        {"a reorder forwards, ripple on", three, true, [](TimelineLayoutTest& t) { t.drag(0, 5.5, kVideo1); },
         [&](const Timeline& timeline) { EXPECT_GT(startOf(timeline, 0), startOf(timeline, 2)); }, "timeline-layout-reorder"},
        {"a reorder backwards, ripple off", {{0, 2, 2, kVideo1}, {1, 4, 2, kVideo1}, {2, 6, 2, kVideo1}}, false,
         [](TimelineLayoutTest& t) { t.drag(2, 2.4, kVideo1); },
         [&](const Timeline& timeline) { EXPECT_LT(startOf(timeline, 2), startOf(timeline, 0)); }},
        {"a reorder backwards, ripple on", three, true, [](TimelineLayoutTest& t) { t.drag(2, 0.4, kVideo1); },
         [&](const Timeline& timeline) { EXPECT_LT(startOf(timeline, 2), startOf(timeline, 0)); }},
        {"a take moved onto the other video row, under another",
         {{0, 0, 4, kVideo1}, {1, 4, 2, kVideo1}}, false, [](TimelineLayoutTest& t) { t.drag(1, 1, kVideo2); },
         [](const Timeline& timeline) {
             EXPECT_EQ(timeline.clips[1].trackIndex, kVideo2);
             EXPECT_EQ(timeMap(timeline).covers.size(), 1u) << "covered, and drawn so";
         }},
        {"a take moved onto the sound row, partly under another",
         {{0, 0, 3, kVideo1}, {1, 3, 2, kVideo1}, {2, 5, 1, kVideo1}}, false,
         [](TimelineLayoutTest& t) { t.drag(1, 2, kSoundRow); },
         [](const Timeline& timeline) { EXPECT_EQ(timeline.clips[1].trackIndex, kSoundRow); }, "timeline-layout-covered"},
        {"two rows overlapping", {{0, 0, 3, kVideo1}, {1, 2, 3, kVideo2}, {2, 1, 2, kSoundRow}}, false, {}, {}},
        {"two sounds imported at one place", {{0, 0, 4, kVideo1}}, false,
         [](TimelineLayoutTest& t) {
             // Both ask for 0.5 s. The first sound lasts 1.5 s, so the second finds room from 2.0
             // s on.
             t.importSound(1, 0.5);
             t.importSound(2, 0.5);
         },
         [](const Timeline& timeline) {
             const std::vector<Clip> sounds = timeline.clipsInTrack(kMusicRow);
             ASSERT_EQ(sounds.size(), 2u);
             EXPECT_DOUBLE_EQ(sounds[0].timelineStart.seconds, 0.5);
             EXPECT_NEAR(sounds[1].timelineStart.seconds, 2.0, 0.05) << "after the first";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting outlives a case, so each one writes its own value before it opens its clips.
        defaults.setValue(QStringLiteral("velnor.screen.rippleEdit"), c.ripple);
        open(c.clips);
        const auto shoot = [&](const char* when) {
            if (!c.screenshot)
                return;
            const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
            std::filesystem::create_directories(folder);
            EXPECT_TRUE(timeline.grab().save(
                QString::fromStdString((folder / (std::string(c.screenshot) + "-" + when + ".png")).string()), "PNG"));
        };
        shoot("before");
        // Calling an empty std::function throws, hence the test here and before `expect`.
        if (c.edit)
            c.edit(*this);
        shoot("after");
        if (c.expect)
            c.expect(laidOut());
        const std::filesystem::path file = exportOpen(*state.currentBundle(), dir.path() / "layout.mp4");
        // The scene is read after the edit, so its bars show the same project that was exported.
        expectAgreement(content().scene(), file);
    }
}
