/*
 * Checks the conversion of a finished capture into a timeline clip. Each case pairs a project with
 * a capture result, passes them to recordingClip with a fresh id, and gives the expected name and
 * start. The loop first checks the fields that depend on the input, then copies them into a sample
 * clip and compares whole clips, so a change in any other compared field shows up as well.
 */
#include "TestSupport/AppFixtures.h"
#include "App/RecordingClip.h"

#include <gtest/gtest.h>

namespace {

// Audio and camera paths are left unset and there are no zoom marks; cases needing them add their
// own to a copy.
CaptureResult recordingOf(double seconds)
{
    CaptureResult result;
    result.videoRelativePath = "media/clip-A.mov";
    result.cursorRelativePath = "media/clip-A-cursor.json";
    result.eventsRelativePath = "media/clip-A-events.json";
    result.duration = ProjectTime{seconds};
    result.frameSize = Size{1920, 1080};
    return result;
}

// The clip a recording becomes, for the timelines and recordings that matter.
TEST(RecordingClipTest, ARecordingBecomesTheNextClipAtTheEnd)
{
    Project empty = sampleProject("Empty");
    Project three = sampleProject("Three");
    // Row 0 ends at 5 + 7.5 = 12.5 s, where the next recording must start; clip c, on row 1, ends
    // at 2 + 3 = 5 s.
    three.timeline.clips = {sampleClip("a", 0, 0, 5), sampleClip("b", 5, 0, 7.5), sampleClip("c", 2, 0, 3, 1, 1)};
    three.defaultBackground = BackgroundStyle{BackgroundStyle::BlurredExtension{30}};   // the project's look, not the preset
    // Music running on past the last take, on a row of its own.
    Project withMusic = three;
    const std::int64_t musicRow = withMusic.timeline.ensureTrackIndex(Timeline::TrackKind::music);
    // The music ends at 18.16 s, past the takes, yet must not move the start from 12.5 s. It does
    // count for the name: four clips make the next one Recording 5.
    withMusic.timeline.add(sampleClip("music", 0, 0, 18.16, 1, musicRow));

    CaptureResult withCamera = recordingOf(6);
    withCamera.cameraRelativePath = "media/clip-A-camera.mov";
    withCamera.audioRelativePath = "media/clip-A.m4a";
    CaptureResult noTracks = recordingOf(6);
    noTracks.cursorRelativePath.clear();
    noTracks.eventsRelativePath.clear();
    CaptureResult pointerInFrames = noTracks;   // a Wayland recording
    pointerInFrames.cursorInFrames = true;
    CaptureResult marked = recordingOf(6);
    // A mark at 2 s, within the 6 s recording, at the middle of the 1920 by 1080 frame.
    marked.manualZoomEvents = {ManualZoomEvent{ProjectTime{2}, 960, 540}};

    struct Case {
        const char* name;
        // A reference, so the projects above must outlive the table.
        const Project& project;
        CaptureResult result;
        std::string clipName;
        double start;
    };
    const Case cases[] = {
        {"first on an empty timeline", empty, recordingOf(4), "Recording 1", 0},
        {"after three clips ending at 12.5 s", three, recordingOf(4), "Recording 4", 12.5},
        {"after the last take, not a longer music clip", withMusic, recordingOf(4), "Recording 5", 12.5},
        {"with a camera movie", empty, withCamera, "Recording 1", 0},
        {"without input tracks", empty, noTracks, "Recording 1", 0},
        {"with manual zoom marks", three, marked, "Recording 4", 12.5},
        {"with the pointer drawn into its frames", empty, pointerInFrames, "Recording 1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Uuid id = Uuid::random();
        const Clip clip = recordingClip(c.project, c.result, id);
        EXPECT_EQ(clip.id, id);
        EXPECT_EQ(clip.name, c.clipName);
        EXPECT_EQ(clip.trackIndex, 0);
        EXPECT_EQ(clip.timelineStart.seconds, c.start);
        EXPECT_EQ(clip.sourceIn.seconds, 0);
        EXPECT_EQ(clip.sourceOut, c.result.duration);
        EXPECT_EQ(clip.sourceSize, c.result.frameSize);
        EXPECT_EQ(clip.speed, 1);
        EXPECT_EQ(clip.sourceVideoPath, c.result.videoRelativePath);
        EXPECT_EQ(clip.sourceAudioPath, c.result.audioRelativePath);
        EXPECT_EQ(clip.sourceCameraPath, c.result.cameraRelativePath);
        // A capture result says no track with an empty string, a clip with an absent value.
        const auto orAbsent = [](const std::string& path) { return path.empty() ? std::nullopt : std::optional(path); };
        EXPECT_EQ(clip.sourceCursorPath, orAbsent(c.result.cursorRelativePath));
        EXPECT_EQ(clip.sourceEventsPath, orAbsent(c.result.eventsRelativePath));
        // The camera bubble is on only when a camera movie was kept.
        CameraOverlay camera = CameraOverlay::standard();
        camera.isEnabled = c.result.cameraRelativePath.has_value();
        EXPECT_EQ(clip.camera, camera);
        EXPECT_EQ(clip.background, c.project.defaultBackground);
        // Expected through the same function, so this proves the arguments passed on, not the
        // zooms themselves; the next check adds that no marks give an empty track.
        EXPECT_EQ(clip.zoomTrack, zoomTrackFromMarks(c.result.manualZoomEvents, c.result.frameSize,
                                                     c.project.defaultAutoZoom, c.result.duration));
        EXPECT_EQ(clip.zoomTrack.isEmpty(), c.result.manualZoomEvents.empty());
        // Everything else as a new clip has it.
        Clip rest = clip;
        // Takes over the fields already checked, leaving the comparison to catch the others.
        Clip fresh = sampleClip(clip.name, clip.timelineStart.seconds, 0, clip.sourceOut.seconds);
        fresh.id = id;
        fresh.sourceVideoPath = clip.sourceVideoPath;
        fresh.sourceAudioPath = clip.sourceAudioPath;
        fresh.sourceCursorPath = clip.sourceCursorPath;
        fresh.sourceEventsPath = clip.sourceEventsPath;
        fresh.sourceCameraPath = clip.sourceCameraPath;
        fresh.background = clip.background;
        fresh.camera = clip.camera;
        fresh.zoomTrack = clip.zoomTrack;
        // The pointer already in the picture is not drawn a second time, and the clip knows it.
        if (c.result.cursorInFrames)
            fresh.cursor.isVisible = false;
        fresh.cursorInPicture = c.result.cursorInFrames;
        EXPECT_EQ(rest, fresh);
        // Reads as: a pointer in the frames implies a hidden cursor.
        EXPECT_TRUE(!clip.cursor.isVisible || !c.result.cursorInFrames);
        EXPECT_EQ(clip.cursorInPicture, c.result.cursorInFrames);
    }
}

} // namespace
