#pragma once

#include "Document/Project.h"
#include "TestSupport/ProjectSamples.h"
#include "TestSupport/TwoVoiceSilences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// A timeline around a two-voice recording for silence removal: the take on the first row at
// 1 s, the clip that follows it there (entering with a dissolve), and a clip on another row
// that starts where the take ends. With `ramped` the take plays through a speed ramp.
struct TwoVoiceTimeline {
    Project project;
    Clip take;
    Clip next;
    Clip otherRow;

    TwoVoiceTimeline(const TwoVoiceSilences::Case& c, const std::string& movie, bool ramped)
        : project(sampleProject("Two voices"))
    {
        take = sampleClip("Take", 1.0, TwoVoiceSilences::sourceIn, TwoVoiceSilences::sourceOut);
        take.sourceVideoPath = movie;
        take.audio.micVolume = c.microphoneVolume;
        if (ramped) {
            // Recording times: slow at the start, twice as fast in the middle, 1x at the end.
            take.speedRamp.insert({ProjectTime{0.2}, 0.5, {}});
            take.speedRamp.insert({ProjectTime{3.5}, 2.0, {}});
            take.speedRamp.insert({ProjectTime{6.0}, 3.0, {}});
            take.speedRamp.insert({ProjectTime{7.4}, 1.0, {}});
        }
        const double end = take.timelineStart.seconds + take.timelineDuration().seconds;
        next = sampleClip("Next", end, 0, 2);
        next.sourceVideoPath = movie;
        next.transitionIn = Transition{TransitionKind::crossDissolve, ProjectTime{0.5}, {}};
        otherRow = sampleClip("Music", end, 0, 2, 1, 2);
        otherRow.sourceVideoPath.clear();
        otherRow.sourceAudioPath = movie;
        project.timeline.clips = {take, next, otherRow};
    }

    // Checks the project after the removal: the pieces hold the case's kept ranges, follow
    // each other from the take's start without gap or overlap, each as long as it plays;
    // with ripple on the next clip starts where the last piece ends, off it stays; the other
    // row never moves.
    void expectRemoved(const Project& after, const TwoVoiceSilences::Case& c, bool rippleOn) const
    {
        std::vector<Clip> pieces;
        const Clip* movedNext = nullptr;
        const Clip* movedOther = nullptr;
        for (const Clip& clip : after.timeline.clips) {
            if (clip.id == next.id)
                movedNext = &clip;
            else if (clip.id == otherRow.id)
                movedOther = &clip;
            else
                pieces.push_back(clip);
        }
        ASSERT_NE(movedNext, nullptr);
        ASSERT_NE(movedOther, nullptr);
        EXPECT_EQ(*movedOther, otherRow) << "another row keeps its place";
        std::sort(pieces.begin(), pieces.end(),
                  [](const Clip& a, const Clip& b) { return a.timelineStart.seconds < b.timelineStart.seconds; });
        std::vector<TwoVoiceSilences::Range> kept;
        double position = take.timelineStart.seconds;
        for (const Clip& piece : pieces) {
            EXPECT_NE(piece.id, take.id);
            EXPECT_EQ(piece.speedRamp, take.speedRamp);
            EXPECT_EQ(piece.audio, take.audio);
            EXPECT_NEAR(piece.timelineStart.seconds, position, 1e-9) << "the pieces lie end to end";
            position = piece.timelineStart.seconds + piece.timelineDuration().seconds;
            kept.emplace_back(piece.sourceIn.seconds, piece.sourceOut.seconds);
        }
        EXPECT_EQ(TwoVoiceSilences::differences(kept, c.kept), "");
        Clip expectedNext = next;
        if (rippleOn)
            expectedNext.timelineStart = ProjectTime{position};
        EXPECT_NEAR(movedNext->timelineStart.seconds, expectedNext.timelineStart.seconds, 1e-9)
            << (rippleOn ? "the row is closed up" : "the cut time stays a gap");
        expectedNext.timelineStart = movedNext->timelineStart;
        EXPECT_EQ(*movedNext, expectedNext);
    }
};
