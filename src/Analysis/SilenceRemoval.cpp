/*
 * Cuts chosen regions out of one clip by replacing it with shorter copies. keepingSpeech() trims
 * detected silences and leaves their ids alone, so a selection still matches afterwards; plan()
 * does not call it. plan() works out the kept stretches and the pieces without changing the
 * project, and apply() then swaps the pieces in and can close the gap.
 */
#include "Analysis/SilenceRemoval.h"

#include "Document/ClipEdits.h"
#include "Document/Project.h"

#include <algorithm>
#include <cmath>

std::optional<SilenceRemoval> SilenceRemoval::plan(const Clip& clip,
                                                   const std::vector<SilenceDetector::SilentRegion>& regions,
                                                   const std::set<Uuid>& selected)
{
    std::vector<SilenceDetector::SilentRegion> removed;
    std::copy_if(regions.begin(), regions.end(), std::back_inserter(removed),
                 [&](const SilenceDetector::SilentRegion& region) { return selected.contains(region.id); });
    if (removed.empty())
        return std::nullopt;
    std::stable_sort(removed.begin(), removed.end(), [](const auto& a, const auto& b) {
        return a.start.seconds < b.start.seconds;
    });

    const double in = clip.sourceIn.seconds;
    const double out = clip.sourceOut.seconds;
    SilenceRemoval removal;
    // The end of what is already cut or kept. For a clip of 0 to 10 s and regions 2–4, 3–5 and
    // 8–9, the kept stretches are 0–2, 5–8 and 9–10.
    double cursor = in;
    for (const SilenceDetector::SilentRegion& region : removed) {
        const double start = std::clamp(region.start.seconds, in, out);
        const double end = std::clamp(region.end.seconds, in, out);
        if (start > cursor)
            removal.kept.push_back({cursor, start});
        // The maximum stops a region nested in an earlier one from moving the cursor back and
        // keeping removed sound.
        cursor = std::max(cursor, end);
    }
    if (cursor < out)
        removal.kept.push_back({cursor, out});
    if (removal.kept.empty())
        return std::nullopt;

    removal.row = clip.trackIndex;
    removal.oldEnd = clip.timelineStart.seconds + clip.timelineDuration().seconds;
    double position = clip.timelineStart.seconds;
    for (const Stretch& stretch : removal.kept) {
        const double length = stretch.end - stretch.start;
        // A stretch this short takes no timeline time either, as `position` stays put. When all
        // are too short the plan has no pieces and `newEnd` is the clip's start.
        if (length <= minimumPieceSeconds)
            continue;
        Clip piece = clip;
        piece.id = Uuid::random();
        piece.sourceIn = ProjectTime{stretch.start};
        piece.sourceOut = ProjectTime{stretch.end};
        piece.timelineStart = ProjectTime{position};
        // As long as the piece plays: at the clip's speed (0.01 at least), or through its
        // ramp, whose keyframes stay on the recording's time.
        position += piece.timelineDuration().seconds;
        removal.pieces.push_back(std::move(piece));
    }
    removal.newEnd = position;
    return removal;
}

std::vector<SilenceDetector::SilentRegion> SilenceRemoval::keepingSpeech(
    std::vector<SilenceDetector::SilentRegion> regions, double margin, double in, double out)
{
    constexpr double detectorWindow = 0.05;
    // A negative, infinite or undefined margin counts as 0.
    const double kept = std::isfinite(margin) ? std::max(margin, 0.0) : 0.0;
    std::erase_if(regions, [&](SilenceDetector::SilentRegion& region) {
        double start = std::clamp(region.start.seconds, in, out);
        double end = std::clamp(region.end.seconds, in, out);
        // With a margin of 0.1 and a range of 0 to 10, silence 0–1 becomes 0–0.9, 4–4.15 turns
        // inside out and is dropped, and 9–9.97 becomes 9.1–10.
        if (std::holds_alternative<SilenceDetector::Silence>(region.type)) {
            if (start > in)
                start += kept;
            if (end < out - detectorWindow)
                end -= kept;
            else
                end = out;
        }
        region.start.seconds = start;
        region.end.seconds = end;
        return end <= start;
    });
    return regions;
}

void SilenceRemoval::apply(Project& project, const Uuid& clipID, bool rippleOn) const
{
    std::erase_if(project.timeline.clips, [&](const Clip& clip) { return clip.id == clipID; });
    // The shift is negative after a cut: an old end of 20 and a new end of 17 give −3. The pieces
    // are added afterwards, so the ripple cannot move them.
    if (rippleOn)
        (void)ClipEdits::rippleRow(project.timeline, row, oldEnd, newEnd - oldEnd, clipID);
    project.timeline.clips.insert(project.timeline.clips.end(), pieces.begin(), pieces.end());
}
