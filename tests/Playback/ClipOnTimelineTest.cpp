#include "Playback/ClipOnTimeline.h"

#include "TestSupport/GuiApplication.h"
#include "TestSupport/ProjectSamples.h"
#include "Document/TimeMap.h"
#include "Document/Timeline.h"
#include "Export/ExportPath.h"
#include "Playback/ClipInputs.h"
#include "Playback/PreviewRenderer.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

// The clips by name: "a" 0-4 and "b" 4-6 back to back on row 0 (b at speed 2), "c" 10-12
// after a gap, "over" 1-3 on row 1 over "a", "voice" 0-12 audio only on row 2.
struct Arrangement {
    Arrangement()
    {
        add(sampleClip("a", 0, 0, 4));
        add(sampleClip("b", 4, 2, 6, 2));
        add(sampleClip("c", 10, 0, 2));
        add(sampleClip("over", 1, 0, 2, 1, 1));
        Clip voice = sampleClip("voice", 0, 0, 12, 1, 2);
        voice.sourceVideoPath.clear();
        add(voice);
    }
    void add(const Clip& clip)
    {
        timeline.clips.push_back(clip);
        ids.emplace(clip.name, clip.id);
    }
    std::string nameOf(const std::optional<Uuid>& id) const
    {
        for (const auto& [name, known] : ids)
            if (id && known == *id)
                return name;
        return id ? "?" : "none";
    }
    const Clip& clip(const std::string& name) const { return *timeline.clip(ids.at(name)); }
    std::optional<Uuid> id(const char* name) const { return name ? std::optional<Uuid>(ids.at(name)) : std::nullopt; }

    Timeline timeline;
    std::map<std::string, Uuid> ids;
};

// What the file holds at a time: a clip's picture, or black with its ends.
TEST(ClipOnTimeline, TheStretchUnderThePlayhead)
{
    const Arrangement withSound;
    Arrangement pictures;
    std::erase_if(pictures.timeline.clips, [](const Clip& clip) { return clip.isAudioOnly(); });
    Arrangement late;   // the pictures from 3 s on, a sound from 0 s to 15 s
    std::erase_if(late.timeline.clips, [](const Clip& clip) { return clip.name == "a" || clip.name == "over"; });
    late.timeline.clips.back().sourceOut = ProjectTime{15};
    struct StretchCase {
        const char* name;
        const Arrangement& clips;
        double seconds;
        const char* shown;   // nullptr: black
        double start;
        double end;
    };
    const StretchCase cases[] = {
        {"the start of the first", pictures, 0, "a", 0, 4},
        {"the upper row of two pictures", pictures, 2, "a", 0, 4},
        {"a cut belongs to the clip after it", pictures, 4, "b", 4, 6},
        {"inside the second at speed 2", pictures, 5.9, "b", 4, 6},
        {"the end of a clip before a gap is black", pictures, 6, nullptr, 6, 10},
        {"a gap", pictures, 8, nullptr, 6, 10},
        {"a gap with a sound under it is black too", withSound, 8, nullptr, 6, 10},
        {"the gap's far side", pictures, 10, "c", 10, 12},
        {"the end of the file, in the clip ending it", pictures, 12, "c", 10, 12},
        {"past the end counts as the end", pictures, 12.5, "c", 10, 12},
        {"before the start counts as the start", pictures, -1, "a", 0, 4},
        {"black before the first picture", late, 1, nullptr, 0, 4},
        {"black after the last picture while a sound plays", late, 13, nullptr, 12, 15},
        {"the end of that black", late, 15, nullptr, 12, 15},
    };
    for (const StretchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TimelineStretch> stretch = stretchAt(c.clips.timeline, c.seconds);
        ASSERT_TRUE(stretch);
        EXPECT_EQ(c.clips.nameOf(stretch->clipID), c.shown ? std::string(c.shown) : "none");
        EXPECT_DOUBLE_EQ(stretch->start, c.start);
        EXPECT_DOUBLE_EQ(stretch->end, c.end);
    }
    EXPECT_FALSE(stretchAt(Timeline{}, 0)) << "nothing to play";
}

// A hidden row's clip still has its piece (its picture black), but a clip of a shown row
// goes before it.
TEST(ClipOnTimeline, AShownRowGoesBeforeAHiddenOne)
{
    Arrangement clips;
    clips.timeline.tracks = Timeline::defaultTracks();
    clips.timeline.tracks[0].visible = false;
    const std::pair<double, const char*> cases[] = {{2, "over"}, {0.5, "a"}};
    for (const auto& [seconds, shown] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(clips.nameOf(stretchAt(clips.timeline, seconds)->clipID), shown);
    }
}

TEST(ClipOnTimeline, PlaybackGoesOnAcrossACutAndAGapAndEndsAfterTheLast)
{
    const Arrangement clips;
    struct FollowCase {
        const char* current;
        const char* next;   // nullptr: playback ends
        double at;
    };
    const FollowCase cases[] = {
        {"a", "b", 4},        // back to back
        {"over", "a", 3},     // the clip under it runs on
        {"b", "c", 10},       // the gap is skipped; the audio under it has no picture
        {"c", nullptr, 0},    // the last
        {"voice", nullptr, 0},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.current);
        const std::optional<FollowingClip> next = followingClip(clips.timeline, clips.clip(c.current));
        if (!c.next) {
            EXPECT_FALSE(next) << clips.nameOf(next ? std::optional<Uuid>(next->clipID) : std::nullopt);
            continue;
        }
        ASSERT_TRUE(next);
        EXPECT_EQ(clips.nameOf(next->clipID), c.next);
        EXPECT_DOUBLE_EQ(next->timelineSeconds, c.at);
    }

    // Two clips starting together after a gap: the higher row.
    Arrangement twins;
    twins.add(sampleClip("low", 10, 0, 2, 1, 3));
    const std::optional<FollowingClip> next = followingClip(twins.timeline, twins.clip("b"));
    ASSERT_TRUE(next);
    EXPECT_EQ(twins.nameOf(next->clipID), "c");
}

// A clip on the upper row over the middle of a longer one below: the preview plays the lower
// one up to it, the upper one, then the lower one again, as the export does.
TEST(ClipOnTimeline, PlaybackFollowsTheTimeMapAcrossAnOverlap)
{
    Arrangement clips;
    clips.timeline.clips.clear();
    clips.add(sampleClip("lower", 0, 0, 10, 1, 1));
    clips.add(sampleClip("upper", 4, 20, 22, 1, 0));
    const std::pair<double, const char*> shown[] = {{3.9, "lower"}, {4, "upper"}, {5.9, "upper"}, {6, "lower"}, {10, "lower"}};
    for (const auto& [seconds, name] : shown) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(clips.nameOf(stretchAt(clips.timeline, seconds)->clipID), name);
    }
    const std::optional<FollowingClip> next = followingClip(clips.timeline, clips.clip("upper"));
    ASSERT_TRUE(next);
    EXPECT_EQ(clips.nameOf(next->clipID), "lower");
    EXPECT_DOUBLE_EQ(next->timelineSeconds, 6);
    EXPECT_FALSE(followingClip(clips.timeline, clips.clip("lower")));
}

// ---- the preview's context and the export's frame read from one place

// Movies of 160x90 for the timelines below, made once: red, blue, and red for a second
// then lime for two.
struct PlacedMovies {
    PlacedMovies()
    {
        std::filesystem::create_directories(folder / "media");
        made = makeColorMovie((folder / "media" / "red.mov").string(), {"red", "red"})
               && makeColorMovie((folder / "media" / "blue.mov").string(), {"blue", "blue"})
               && makeColorMovie((folder / "media" / "redlime.mov").string(), {"red", "lime", "lime"});
    }
    TempDir folder;
    bool made = false;
};

const PlacedMovies& placedMovies()
{
    static const PlacedMovies movies;
    return movies;
}

constexpr QSize kPlacedCanvas(160, 90);

// The colour a picture has in its middle, where the recording lies: "red", "lime", "blue"
// or "black"; "?" for anything else.
std::string middleColour(const Image& picture)
{
    if (picture.size() != kPlacedCanvas)
        return "no picture";
    const QColor c = picture.qimage().pixelColor(kPlacedCanvas.width() / 2, kPlacedCanvas.height() / 2);
    const auto high = [](int v) { return v > 150; };
    const auto low = [](int v) { return v < 70; };
    if (high(c.red()) && low(c.green()) && low(c.blue()))
        return "red";
    if (low(c.red()) && high(c.green()) && low(c.blue()))
        return "lime";
    if (low(c.red()) && low(c.green()) && high(c.blue()))
        return "blue";
    if (c.red() < 16 && c.green() < 16 && c.blue() < 16)
        return "black";
    return "?";
}

// One clip of a timeline below: its movie, place and row, with a dissolve in when asked.
Clip placedClip(const char* name, const char* movie, double start, double length, std::int64_t row, bool dissolve)
{
    Clip clip = sampleClip(name, start, 0, length, 1, row);
    clip.sourceVideoPath = std::string("media/") + movie + ".mov";
    clip.sourceSize = Size{160, 90};
    clip.camera.isEnabled = false;
    if (dissolve)
        clip.transitionIn = Transition{TransitionKind::crossDissolve, ProjectTime{0.25}, EasingCurve::linear};
    return clip;
}

// The export's pieces, in the order they play.
std::vector<Clip> exportedPieces(const Project& project)
{
    const ExportConfiguration config{"out.mov", ExportConfiguration::Container::mov, ExportConfiguration::Codec::prores,
                                     false, ExportConfiguration::Preset::custom(160, 90, 60, 0)};
    const Result<ExportPath, ExporterError> path = chooseExportPath(project, config);
    if (!path)
        return {};
    if (const auto* single = std::get_if<ExportPath::SingleClip>(&path->value))
        return {single->clip};
    if (const auto* multi = std::get_if<ExportPath::MultiClip>(&path->value))
        return multi->clips;
    return {};
}

// A piece's frame request as the export's render places it on the timeline.
std::optional<ClipFrameRequest> placedRequest(const Clip& piece, const ExportSource& source, int framesPerSecond)
{
    const std::optional<std::filesystem::path> recording = source.mediaPath(std::string_view(piece.sourceVideoPath));
    if (!recording)
        return std::nullopt;
    Result<ClipInputs, ExporterError> inputs = clipInputs(piece, source, *recording, kPlacedCanvas);
    if (!inputs || !placeOnTimeline(inputs->request, source, framesPerSecond))
        return std::nullopt;
    return std::move(inputs->request);
}

// The picture the preview reads for a transition's start, as its renderer reads it: black
// for a hidden row, else the clip's last frame read without the timeline.
Image previewFromPicture(const Clip& from, bool hidden, const std::filesystem::path& bundle, int framesPerSecond)
{
    if (hidden)
        return Image::filled(kPlacedCanvas, PremultipliedColor{0, 0, 0, 1});
    Result<std::optional<Image>, ExporterError> last =
        lastClipFrame(from, ExportSource{bundle, Project{}}, kPlacedCanvas, framesPerSecond);
    return last && *last ? **last : Image{};
}

// Timelines of a transition into the next clip, a hidden row, a gap, a clip on a second
// row and the last clip: at each playhead the preview's clip and context (hidden, the
// transition and the picture it mixes from, the clip after it and the picture read ahead
// for it) are the export's piece there, as the export's render places it.
TEST(ClipOnTimeline, ThePreviewsContextIsTheExportsFrameAtThatTime)
{
    ensureGuiApplication();
    const PlacedMovies& movies = placedMovies();
    ASSERT_TRUE(movies.made);
    struct Row {
        const char* name;
        std::vector<Clip> clips;
        std::int64_t hiddenRow;   // -1: every row shown
    };
    // Rows 0 and 1 are pictures; row 1 lies under row 0.
    const Row timelines[] = {
        {"a dissolve from red into blue",
         {placedClip("a", "red", 0, 1, 0, false), placedClip("b", "blue", 1, 1, 0, true)}, -1},
        {"red on a hidden row, then blue dissolving in",
         {placedClip("a", "red", 0, 1, 1, false), placedClip("b", "blue", 1, 1, 0, true)}, 1},
        {"blue on a hidden row dissolving in after red",
         {placedClip("a", "red", 0, 1, 0, false), placedClip("b", "blue", 1, 1, 1, true)}, 1},
        {"a gap before blue",
         {placedClip("a", "red", 0, 1, 0, false), placedClip("b", "blue", 1.5, 1, 0, true)}, -1},
        {"blue on the upper row over red then lime",
         {placedClip("lower", "redlime", 0, 3, 1, false), placedClip("upper", "blue", 0.5, 1, 0, true)}, -1},
    };
    struct Case {
        std::size_t timeline;
        double seconds;
        const char* shown;
        bool hidden;
        const char* from;       // the clip it mixes in from; nullptr: it comes in with a cut
        const char* next;       // the clip after it; nullptr: the last
        bool nextMixes;         // that clip comes in over this one's last frame
        const char* picture;    // the middle of the picture mixed from or read ahead
    };
    const Case cases[] = {
        {0, 0.5, "a", false, nullptr, "b", true, "red"},
        {0, 1.1, "b", false, "a", nullptr, false, "red"},
        {0, 1.9, "b", false, "a", nullptr, false, "red"},   // the last clip
        {1, 0.5, "a", true, nullptr, "b", true, "black"},
        {1, 1.1, "b", false, "a", nullptr, false, "black"},
        {2, 0.5, "a", false, nullptr, "b", false, nullptr},
        {2, 1.1, "b", true, nullptr, nullptr, false, nullptr},
        {3, 0.5, "a", false, nullptr, "b", false, nullptr},
        {3, 1.7, "b", false, nullptr, nullptr, false, nullptr},
        // The lower clip is cut off by the upper one at 0.5 s: the upper one mixes from its
        // frame there (red), not from its last (lime).
        {4, 0.2, "lower", false, nullptr, "upper", true, "red"},
        {4, 0.7, "upper", false, "lower", "lower", false, "red"},
        {4, 2.0, "lower", false, nullptr, nullptr, false, nullptr},
    };
    for (const Case& c : cases) {
        const Row& row = timelines[c.timeline];
        SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(c.seconds));
        Project project = sampleProject("Placed");
        project.canvasSize = Size{160, 90};
        project.timeline = timelineOf(row.clips);
        if (row.hiddenRow >= 0)
            project.timeline.tracks[static_cast<std::size_t>(row.hiddenRow)].visible = false;
        const Timeline& timeline = project.timeline;
        const auto nameOf = [&](const std::optional<Uuid>& id) -> std::string {
            const Clip* clip = id ? timeline.clip(*id) : nullptr;
            return clip ? clip->name : "none";
        };

        // The preview: the clip under the playhead and its context.
        const std::optional<Uuid> shownID = stretchAt(timeline, c.seconds)->clipID;
        ASSERT_EQ(nameOf(shownID), c.shown);
        const Clip& shown = *timeline.clip(*shownID);
        const PreviewClipContext context = previewClipContext(project, shown, c.seconds);
        const ClipOnTimeline& on = context.onTimeline;
        EXPECT_EQ(context.canvas, kPlacedCanvas);
        EXPECT_EQ(on.hidden, c.hidden);
        EXPECT_EQ(on.entry ? on.entry->from.name : "none", c.from ? c.from : "none");
        EXPECT_EQ(nameOf(on.next ? std::optional<Uuid>(on.next->clipID) : std::nullopt), c.next ? c.next : "none");
        EXPECT_EQ(on.nextEntry.has_value(), c.nextMixes);

        // The export: its piece playing then and the one after, as its render places them.
        const std::vector<Clip> pieces = exportedPieces(project);
        const TimeMap map = timeMap(timeline);
        const double output = map.outputSeconds(c.seconds);
        const auto playing = std::find_if(map.pieces.begin(), map.pieces.end(), [&](const TimeMapPiece& piece) {
            return piece.outputStart <= output && output < piece.outputEnd();
        });
        ASSERT_NE(playing, map.pieces.end());
        const auto index = static_cast<std::size_t>(playing - map.pieces.begin());
        ASSERT_EQ(pieces.size(), map.pieces.size());
        EXPECT_EQ(pieces[index].id, shown.id);
        const ExportSource source{movies.folder.path(), project};
        const std::optional<ClipFrameRequest> request = placedRequest(pieces[index], source, context.framesPerSecond);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->hidden, on.hidden);
        EXPECT_EQ(request->entry.has_value(), on.entry.has_value());
        if (request->entry && on.entry) {
            EXPECT_EQ(request->entry->transition, on.entry->transition);
            const Image shownFrom =
                previewFromPicture(on.entry->from, on.entry->fromHidden, movies.folder.path(), context.framesPerSecond);
            EXPECT_EQ(middleColour(request->entry->from), c.picture);
            EXPECT_EQ(middleColour(shownFrom), c.picture);
            if (!on.entry->fromHidden) {
                EXPECT_TRUE(shownFrom.qimage() == request->entry->from.qimage()) << "the very picture the export mixes from";
            }
        }
        EXPECT_EQ(index + 1 < pieces.size() ? pieces[index + 1].name : "none", c.next ? c.next : "none");
        if (index + 1 < pieces.size()) {
            const std::optional<ClipFrameRequest> after = placedRequest(pieces[index + 1], source, context.framesPerSecond);
            ASSERT_TRUE(after);
            // The export mixes the next piece in from this one exactly when the preview reads ahead.
            EXPECT_EQ(after->entry.has_value(), on.nextEntry.has_value());
            if (after->entry && on.nextEntry) {
                const Image ahead = previewFromPicture(on.nextEntry->from, on.nextEntry->fromHidden, movies.folder.path(),
                                                       context.framesPerSecond);
                EXPECT_EQ(middleColour(after->entry->from), c.picture);
                EXPECT_EQ(middleColour(ahead), c.picture);
                if (!on.nextEntry->fromHidden) {
                    EXPECT_TRUE(ahead.qimage() == after->entry->from.qimage()) << "the picture read ahead is the one mixed from";
                }
            }
        }
    }
}

} // namespace
