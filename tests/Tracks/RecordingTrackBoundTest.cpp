#include "Tracks/RecordingTrackBound.h"

#include "Document/Clip.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

void expectBound(const TrackBound& bound, double seconds)
{
    const TrackBound expected = TrackBound::forRecording(ProjectTime{seconds});
    EXPECT_EQ(bound.maxItems, expected.maxItems);
    EXPECT_EQ(bound.maxBytes, expected.maxBytes);
}

// A project's own out point cannot lift the bound of a real movie: the movie's length
// decides, shorter or longer than the out point.
TEST(RecordingTrackBound, IsTheMoviesRealLengthWhateverTheOutPointSays)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "media");
    ASSERT_TRUE(makeColorMovie((dir / "media/take.mp4").string(), {"red", "blue"}));
    for (const double outPoint : {1e9, 1e300, 3600.0, 1.0, 0.0, -5.0, std::nan("")}) {
        SCOPED_TRACE(outPoint);
        expectBound(recordingTrackBound(dir / "media/take.mp4", ProjectTime{outPoint}), 2);
    }
    Clip clip;
    clip.sourceVideoPath = "media/take.mp4";
    clip.sourceOut = ProjectTime{1e9};
    expectBound(recordingTrackBound(clip, dir.path()), 2);
    const TrackBound bound = recordingTrackBound(clip, dir.path());
    EXPECT_LT(bound.maxBytes, std::uintmax_t{10} << 20) << "a 2 s recording's track stays within a few megabytes";
}

// Without a movie to measure the out point stands in, for a day at most.
TEST(RecordingTrackBound, WithoutAMovieTheOutPointStandsInForADayAtMost)
{
    TempDir dir;
    std::ofstream(dir / "not-a-movie.mp4") << "text";
    struct Case { const char* name; std::optional<std::filesystem::path> movie; double outPoint; double seconds; };
    const Case cases[] = {
        {"no movie", std::nullopt, 10, 10},
        {"a missing file", dir / "gone.mp4", 10, 10},
        {"a file that is no movie", dir / "not-a-movie.mp4", 10, 10},
        {"an out point beyond a day", std::nullopt, 1e9, 24 * 3600},
        {"an out point that is not a number", std::nullopt, std::nan(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectBound(recordingTrackBound(c.movie, ProjectTime{c.outPoint}), c.seconds);
    }
}

} // namespace
