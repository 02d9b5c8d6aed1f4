#include "TestSupport/ApiFixture.h"

#include "TestSupport/ProjectSamples.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace {

// A project whose clip names a movie that is not a regular file (a FIFO no one writes,
// which would hold an open for ever), analysed by the real engines through a real server.
class OddMovieRoutes : public ApiFixture {
protected:
    OddMovieRoutes()
    {
        Project project = sampleProject("Odd");
        Clip clip = sampleClip("fifo", 0, 0, 4);
        clip.sourceVideoPath = "media/screen.mov";
        clip.sourceSize = Size{1280, 720};
        // Named but never written, as after a recording that could follow no clicks: the
        // auto-zoom then reads the picture.
        clip.sourceEventsPath = "media/events.json";
        // A cursor track the reframing reads, bounded by the movie's length.
        clip.sourceCursorPath = "media/cursor.json";
        clip.zoomTrack.insert({ProjectTime{1}, NormalizedRect{0.2, 0.2, 0.5, 0.5}, EasingCurve::spring});
        clipID = clip.id;
        project.timeline.add(clip);
        folder = makeBundle("Odd", project);
        std::filesystem::create_directories(folder / "media");
        EXPECT_EQ(::mkfifo((folder / "media" / "screen.mov").c_str(), 0600), 0);
        std::ofstream(folder / "media" / "cursor.json") << R"({"samples": []})";
        state->openProject(folder);
    }

    std::filesystem::path folder;
    Uuid clipID;
};

TEST_F(OddMovieRoutes, AnalysesOfAMovieThatIsNoRegularFileAnswer400)
{
    const std::string refused = (folder / "media" / "screen.mov").string() + ": Not a regular file";
    const Clip before = *state->currentBundle()->project().timeline.clip(clipID);
    for (const char* route : {"auto-zoom", "captions", "remove-silences", "auto-recompose"}) {
        SCOPED_TRACE(route);
        const RawHttpReply reply = post("/project/clip/" + clipID.uuidString() + "/" + route);
        EXPECT_EQ(reply.status, 400) << reply.body;
        ASSERT_TRUE(reply.json().contains("error")) << reply.body;
        EXPECT_THAT(reply.json()["error"].get<std::string>(), ::testing::HasSubstr(refused));
        EXPECT_EQ(*state->currentBundle()->project().timeline.clip(clipID), before);
    }
}

} // namespace
