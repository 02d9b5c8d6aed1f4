/*
 * Checks what a row's locked and visible switches do to edits and transitions. The lock tests copy
 * a project, change the copy and hand both states to lockedTrackRefusal, which answers with a
 * message or with nothing when the edit may stand. The refusal thus rests on comparing two states,
 * not on knowing which command ran. The last test asks entryTransition which clip an incoming clip
 * mixes from, given the times, rows and kinds of its neighbours.
 */
#include "Document/TrackFlags.h"

#include "Document/ClipEdits.h"
#include "Document/EntryTransition.h"
#include "TestSupport/ProjectSamples.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Compared whole, so these must match the refusal text exactly, including the row name in quotes.
const std::string lockedVideo = "The track \"Video 1\" is locked. Unlock it to move, trim, split or delete its clips.";
const std::string lockedMusic = "The track \"Music\" is locked. Unlock it to move, trim, split or delete its clips.";

// Row 0 ("Video 1") locked: "a" on it, "b" on row 1, "c" on row 2 ("Music", locked when asked).
Project lockedProject(bool musicLocked = false)
{
    Project project = sampleProject("Locks");
    // On the timeline "a" runs 0 to 5, "b" 5 to 7 and "c" 8 to 9, each on its own row.
    project.timeline.clips = {sampleClip("a", 0, 0, 5), sampleClip("b", 5, 0, 2, 1, 1), sampleClip("c", 8, 0, 1, 1, 2)};
    project.timeline.tracks[0].locked = true;
    project.timeline.tracks[2].locked = musicLocked;
    return project;
}

TEST(TrackLock, RefusesEveryChangeOfALockedClipsPlaceAndNothingElse)
{
    using Change = std::function<void(Project&)>;
    // Each case edits a project in place. No refusal value means the edit must be let through;
    // otherwise the text names the row whose lock stopped it.
    const struct {
        const char* name;
        bool musicLocked;
        Change change;
        std::optional<std::string> refusal;
    } cases[] = {
        {"move in time", false, [](Project& p) { p.timeline.clips[0].timelineStart.seconds = 1; }, lockedVideo},
        {"move to another row", false, [](Project& p) { p.timeline.clips[0].trackIndex = 1; }, lockedVideo},
        {"trim the in point", false, [](Project& p) { p.timeline.clips[0].sourceIn.seconds = 1; }, lockedVideo},
        {"trim the out point", false, [](Project& p) { p.timeline.clips[0].sourceOut.seconds = 4; }, lockedVideo},
        {"speed", false, [](Project& p) { p.timeline.clips[0].speed = 2; }, lockedVideo},
        {"delete", false, [](Project& p) { p.timeline.clips.erase(p.timeline.clips.begin()); }, lockedVideo},
        {"split", false,
         [](Project& p) { ClipEdits::splitClip(p.timeline, p.timeline.clips[0].id, 2, Uuid::random()); }, lockedVideo},
        {"a ripple that moves a locked clip", true,
         [](Project& p) {
             // Copied before the trim, because ripple needs the state from before the edit as well
             // as the one after it.
             Project before = p;
             // Shortens "b" from 2 s to 1 s. The edited clip is on an open row, but the ripple
             // shifts "c" behind it, so the refusal names "Music".
             p.timeline.clips[1].sourceOut.seconds = 1;
             ClipEdits::ripple(p, before, p.timeline.clips[1].id);
         },
         lockedMusic},
        {"an audio-only clip of a locked row moved", true,
         [](Project& p) {
             // A clip without a picture is held by its row's lock like the others; losing its
             // video path does not free it to move.
             p.timeline.clips[2].sourceVideoPath.clear();
             p.timeline.clips[2].timelineStart.seconds = 12;
         },
         lockedMusic},
        {"a clip moved onto a locked row", false, [](Project& p) { p.timeline.clips[1].trackIndex = 0; }, lockedVideo},
        {"a clip of an open row moved", false, [](Project& p) { p.timeline.clips[1].timelineStart.seconds = 7; },
         std::nullopt},
        {"a ripple of open rows", false,
         [](Project& p) {
             Project before = p;
             // The same ripple as above with "Music" open. The locked clip "a" lies before the
             // edited one and keeps its place, so nothing is refused.
             p.timeline.clips[1].sourceOut.seconds = 1;
             ClipEdits::ripple(p, before, p.timeline.clips[1].id);
         },
         std::nullopt},
        {"a look of a locked clip", false, [](Project& p) { p.timeline.clips[0].name = "renamed"; }, std::nullopt},
        {"a new clip on a locked row", false, [](Project& p) { p.timeline.add(sampleClip("new", 20, 0, 1)); },
         std::nullopt},
        {"unlock and move at once", false,
         [](Project& p) {
             // The row is still locked in the state before, but the same edit unlocks it, and that
             // is enough to let the move through.
             p.timeline.tracks[0].locked = false;
             p.timeline.clips[0].timelineStart.seconds = 3;
         },
         std::nullopt},
        {"lock the row", false, [](Project& p) { p.timeline.tracks[1].locked = true; }, std::nullopt},
    };
    for (const auto& c : cases) {
        const Project before = lockedProject(c.musicLocked);
        // A copy, so the two states differ by nothing but the change under test.
        Project after = before;
        c.change(after);
        EXPECT_EQ(lockedTrackRefusal(before, after), c.refusal) << c.name;
    }
}

TEST(TrackLock, AClipPastTheLastRowHasNoSwitches)
{
    Project before = lockedProject();
    // The project has rows 0 to 2, so index 7 names no row. Set before the copy is made, it is the
    // same in both states, and the start time is the one difference.
    before.timeline.clips[0].trackIndex = 7;
    Project after = before;
    after.timeline.clips[0].timelineStart.seconds = 2;
    EXPECT_EQ(lockedTrackRefusal(before, after), std::nullopt);
    before.timeline.tracks[0].visible = false;
    // Row 0 is hidden now, but the clip still points at row 7, so it does not count as hidden.
    // Once it is back on row 0 it does, while "b" on row 1 stays visible.
    EXPECT_FALSE(isOnHiddenTrack(before.timeline, before.timeline.clips[0]));
    before.timeline.clips[0].trackIndex = 0;
    EXPECT_TRUE(isOnHiddenTrack(before.timeline, before.timeline.clips[0]));
    EXPECT_FALSE(isOnHiddenTrack(before.timeline, before.timeline.clips[1]));
}

TEST(EntryTransition, MixesFromTheClipThatPlaysJustBeforeWhenTheyMeet)
{
    // The transition expected wherever one is found. It equals what withTransition sets by
    // default, so the cases that expect a match must keep those defaults.
    const Transition dissolve{TransitionKind::crossDissolve, ProjectTime{0.5}, EasingCurve::linear};
    const auto withTransition = [&](Clip clip, TransitionKind kind = TransitionKind::crossDissolve, double length = 0.5) {
        clip.transitionIn = Transition{kind, ProjectTime{length}, EasingCurve::linear};
        return clip;
    };
    // Runs from 0 to 6 on row 1, across the cut at 3, but without a video path it has no picture
    // to mix from.
    Clip audioOnly = sampleClip("voice", 0, 0, 6, 1, 1);
    audioOnly.sourceVideoPath.clear();
    const Clip a = sampleClip("a", 0, 0, 3);
    const Clip twoX = sampleClip("twoX", 0, 0, 6, 2, 1);   // ends at 3 on row 1

    // The fields incoming and from are positions in clips. An empty from means that no transition
    // is expected.
    struct Case {
        const char* name;
        std::vector<Clip> clips;
        std::size_t incoming;
        std::optional<std::size_t> from;
        bool hideIncomingRow = false;
    };
    // Clip "a" ends at 3, so a start at 3.0005 is half a millisecond off and still meets it, while
    // 4 leaves a gap and 2 overlaps by a second; both of those give none. Neighbours are found by
    // time, not by stored order. When "x" on row 0 and "y" on row 1 both run from 0 to 3, "x" is
    // chosen whichever of them is stored first.
    const Case cases[] = {
        {"adjacent on one row", {a, withTransition(sampleClip("b", 3, 0, 2))}, 1, 0},
        {"adjacent across rows, after a sped-up clip", {twoX, withTransition(sampleClip("b", 3, 0, 2))}, 1, 0},
        {"within a millisecond", {a, withTransition(sampleClip("b", 3.0005, 0, 2))}, 1, 0},
        {"after a gap", {a, withTransition(sampleClip("b", 4, 0, 2))}, 1, std::nullopt},
        {"overlapping", {a, withTransition(sampleClip("b", 2, 0, 2))}, 1, std::nullopt},
        {"the first clip", {withTransition(a), sampleClip("b", 3, 0, 2)}, 0, std::nullopt},
        {"stored first, played second", {withTransition(sampleClip("b", 3, 0, 2)), a}, 0, 1},
        {"an audio-only clip is passed over", {a, audioOnly, withTransition(sampleClip("b", 3, 0, 2))}, 2, 0},
        {"kind none", {a, withTransition(sampleClip("b", 3, 0, 2), TransitionKind::none)}, 1, std::nullopt},
        {"no length", {a, withTransition(sampleClip("b", 3, 0, 2), TransitionKind::fade, 0)}, 1, std::nullopt},
        {"on a hidden row", {a, withTransition(sampleClip("b", 3, 0, 2))}, 1, std::nullopt, true},
        {"equal starts on two rows: the upper row's plays before",
         {sampleClip("x", 0, 0, 3), sampleClip("y", 0, 0, 3, 1, 1), withTransition(sampleClip("b", 3, 0, 2))}, 2, 0},
        {"equal starts on two rows, the upper stored second",
         {sampleClip("y", 0, 0, 3, 1, 1), sampleClip("x", 0, 0, 3), withTransition(sampleClip("b", 3, 0, 2))}, 2, 1},
    };
    for (const Case& c : cases) {
        Timeline timeline = timelineOf(c.clips);
        if (c.hideIncomingRow)
            timeline.tracks[static_cast<std::size_t>(c.clips[c.incoming].trackIndex)].visible = false;
        const std::optional<EntryTransition> entry = entryTransition(timeline, c.clips[c.incoming]);
        // Has to end the test on a mismatch: below, the expected index is read whenever an entry
        // was found, and that is valid only if the case has one.
        ASSERT_EQ(entry.has_value(), c.from.has_value()) << c.name;
        if (entry) {
            // The result names the outgoing clip by id, so the expected position is turned into
            // that clip's id.
            EXPECT_EQ(entry->fromClipID, c.clips[*c.from].id) << c.name;
            EXPECT_EQ(entry->transition, dissolve) << c.name;
        }
    }
}

} // namespace
