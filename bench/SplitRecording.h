#pragma once

#include "TestSupport/ProjectSamples.h"

#include <QByteArray>

#include <cstdlib>
#include <string>

// A project whose timeline is one recording of VELNOR_BENCH_SECONDS (600 unless given) cut
// into `clipCount` clips in a row, each playing its own piece of the movie at `moviePath`.
inline Project splitRecordingProject(const std::string& name, const std::string& moviePath, int clipCount)
{
    const double given = std::atof(qgetenv("VELNOR_BENCH_SECONDS").constData());
    const double seconds = given > 0 ? given : 600;
    const double piece = seconds / clipCount;
    Project project = sampleProject(name);
    project.timeline.clips.clear();
    for (int i = 0; i < clipCount; ++i) {
        Clip clip = sampleClip("Part " + std::to_string(i + 1), piece * i, piece * i, piece * (i + 1));
        clip.sourceVideoPath = moviePath;
        clip.sourceAudioPath.reset();
        project.timeline.clips.push_back(clip);
    }
    return project;
}
