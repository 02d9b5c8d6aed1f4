/*
 * Exercises the sample project from single gradient frames, through the movie encoded from them,
 * to the project that AppState opens around that movie. The free tests call SampleProject directly
 * and probe the written file. The fixture tests go through AppState, with the environment's movie
 * renderer wrapped so that runs can be counted and made to fail. An opening reuses the sample
 * folder while its project.json is there and renders again when it is gone, so the tests follow
 * the renderer count, the project id and the files in the media folder together.
 */
#include "TestSupport/AppFixtures.h"
#include "App/SampleProject.h"

#include "Document/Codec/JsonCodec.h"
#include "TestSupport/MovieProbe.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <fstream>

namespace {

using namespace std::chrono_literals;

// Reads four bytes straight from the row's memory, so it holds just for formats with four bytes to
// a pixel; callers check or rely on ARGB32. Nothing guards x and y: they must lie inside the
// image.
std::array<std::uint8_t, 4> bytesAt(const QImage& image, int x, int y)
{
    const std::uint8_t* pixel = image.constScanLine(y) + 4 * x;
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

// The order of a directory iterator is unspecified, so the paths are sorted to make a comparison
// with an expected list stable. The iterator throws when the folder doesn't exist, which fails the
// calling test.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

TEST(SampleMovieTest, EachFrameIsAVerticalGradientThatTurnsOnceRound)
{
    const QImage first = SampleProject::gradientFrame(QSize(1280, 720), 0);
    ASSERT_EQ(first.format(), QImage::Format_ARGB32);
    // Bytes in memory: blue, green, red, alpha.
    using Bytes = std::array<std::uint8_t, 4>;
    EXPECT_EQ(bytesAt(first, 0, 0), (Bytes{216, 71, 114, 255}));
    EXPECT_EQ(bytesAt(first, 1279, 0), (Bytes{216, 71, 114, 255}));
    EXPECT_EQ(bytesAt(first, 640, 719), (Bytes{173, 81, 242, 255}));
    // Four rows stand for the picture: the two topmost, one near the middle and the last. In each,
    // columns 1 to 1279 are compared with column 0, and ASSERT stops at the first difference
    // instead of reporting a thousand.
    for (int y : {0, 1, 359, 719}) {
        SCOPED_TRACE(y);
        for (int x = 1; x < 1280; ++x)
            ASSERT_EQ(bytesAt(first, x, y), bytesAt(first, 0, y)) << "one colour per row";
    }
    EXPECT_EQ(SampleProject::gradientFrame(QSize(1280, 720), 1), first) << "the last frame looks like the first";
    // A quarter of the way round the picture has to differ, or a frame that never changes would
    // pass the check above. Blue in the bottom row is still 173 there, the value seen at 0, and
    // the 8 pixel width shows that it doesn't hang on the image's width.
    EXPECT_NE(SampleProject::gradientFrame(QSize(1280, 720), 0.25), first);
    // Blue depends on the row only.
    EXPECT_EQ(bytesAt(SampleProject::gradientFrame(QSize(8, 720), 0.25), 0, 719)[0], 173);
    EXPECT_TRUE(SampleProject::gradientFrame(QSize(0, 0), 0).isNull());
}

TEST(SampleMovieTest, TheMovieHoldsThreeHundredFramesAtThirtyPerSecond)
{
    TempDir dir;
    // The media folder doesn't exist yet in the fresh directory, so writeMovie has to create it on
    // the way.
    const std::filesystem::path movie = dir / "media" / "sample.mov";
    ASSERT_TRUE(SampleProject::writeMovie(movie));

    const std::optional<ProbedMovie> probed = probeMovie(movie);
    ASSERT_TRUE(probed);
    EXPECT_NE(probed->formatName.find("mov"), std::string::npos);
    ASSERT_EQ(probed->streams.size(), 1u) << "no sound";
    EXPECT_EQ(probed->streams[0].codecName, "h264");
    EXPECT_EQ(probed->streams[0].width, 1280);
    EXPECT_EQ(probed->streams[0].height, 720);
    EXPECT_EQ(decodedVideoFrameCount(movie), 300);
    // Packets come in the order they are stored, which in H.264 may differ from the order of
    // display when frames refer to later ones. Sorting by time lets the index stand for the frame
    // number.
    std::vector<ProbedPacket> packets = probedPackets(movie, "v:0");
    ASSERT_EQ(packets.size(), 300u);
    std::sort(packets.begin(), packets.end(), [](const ProbedPacket& a, const ProbedPacket& b) { return a.seconds < b.seconds; });
    // Each frame lasts 20/600 s, which is 1/30 s: frame 1 belongs at 0.0333 s, frame 30 at 1 s and
    // frame 299 at 9.9667 s.
    for (std::size_t i = 0; i < packets.size(); ++i)
        ASSERT_NEAR(packets[i].seconds, i * 20 / 600.0, 1e-4) << "frame " << i;
    // The first and the last frame show the same colours.
    const std::vector<unsigned char> first = decodedRgbFrame(movie, 0, 64, 36);
    const std::vector<unsigned char> last = decodedRgbFrame(movie, 299 * 20 / 600.0, 64, 36);
    ASSERT_EQ(first.size(), last.size());
    ASSERT_FALSE(first.empty());
    // The encoding loses detail, so equal source frames may decode to slightly different bytes; a
    // difference of up to 6 in a byte is accepted. The size checks before the loop keep it from
    // passing on empty frames or reading past the shorter one.
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_NEAR(first[i], last[i], 6) << "byte " << i;
}

TEST(SampleMovieTest, AMovieThatCannotBeWrittenLeavesNothing)
{
    TempDir dir;
    // A regular file named like a folder makes the third case fail at the file system, while the
    // first two fail on their arguments.
    std::ofstream(dir / "file") << "in the way";
    struct Case {
        const char* name;
        std::filesystem::path to;
        QSize size;
        int fps;
        std::string error;
    };
    const Case cases[] = {
        {"no size", dir / "empty.mov", QSize(0, 0), 30, "Couldn't initialize sample writer."},
        {"no frame rate", dir / "still.mov", QSize(64, 36), 0, "Couldn't initialize sample writer."},
        {"a file where the folder should be", dir / "file" / "movie.mov", QSize(64, 36), 30, "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<void, std::string> written = SampleProject::writeGradientMovie(c.to, c.size, 10, c.fps);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), c.error);
        EXPECT_FALSE(std::filesystem::exists(c.to));
    }
}

// The members' order matters: state comes last because its initialiser calls sampleEnvironment,
// whose renderer refers to renders and renderFails. Being last, state is also destroyed first,
// while the counter and the switch it may still reach are alive.
class SampleProjectTest : public ::testing::Test, protected AppFixture {
protected:
    AppEnvironment sampleEnvironment()
    {
        AppEnvironment env = environment();
        // The real renderer is copied out before its slot is overwritten, and the lambda keeps
        // that copy by value. Calling through env.renderSampleMovie inside the lambda would reach
        // the wrapper again, or an environment that no longer exists.
        const auto render = env.renderSampleMovie;
        env.renderSampleMovie = [this, render](const std::filesystem::path& movie) -> Result<void, std::string> {
            // Counted before the failure check, so a failed attempt counts as a render too.
            ++renders;
            if (renderFails)
                return fail(std::string("Sample writer didn't complete."));
            return render(movie);
        };
        return env;
    }

    VideosFolder videos{dir.path() / "Videos"};
    std::filesystem::path folder = dir.path() / "Videos" / "Velnor Screen" / "Sample.velnorscreen";
    // Atomic, so that the test can read the counter and flip the switch even if the renderer runs
    // on another thread.
    std::atomic<int> renders{0};
    std::atomic<bool> renderFails{false};
    AppState state{sampleEnvironment()};
};

TEST_F(SampleProjectTest, TheFirstOpeningMakesTheSampleAndLaterOnesOpenIt)
{
    state.setRecordingsRootDirectory(dir.path() / "Chosen");   // never used for the sample
    EXPECT_EQ(AppState::sampleProjectFolder(), folder);
    QCoro::waitFor(state.openSampleProject());

    // These two are ASSERTs because the lines below dereference the bundle.
    ASSERT_EQ(state.lastError(), std::nullopt);
    ASSERT_NE(state.currentBundle(), nullptr);
    EXPECT_EQ(state.currentBundle()->folder(), folder);
    EXPECT_EQ(state.screen(), AppScreen::editor);
    for (const char* sub : {"media", "thumbnails", "exports", "versions"})
        EXPECT_TRUE(std::filesystem::is_directory(folder / sub)) << sub;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Chosen"));

    // Used up to the second opening. After that just the copied id is carried on, and the project
    // is fetched from state again, since an opening may replace the bundle.
    const Project& project = state.currentBundle()->project();
    EXPECT_EQ(project.name, "Welcome to Velnor Screen");
    EXPECT_EQ(project.canvasSize, (Size{1920, 1080}));
    EXPECT_EQ(project.frameRate, 60);
    ASSERT_EQ(project.timeline.clips.size(), 1u);
    const Clip& clip = project.timeline.clips.front();
    EXPECT_EQ(clip.name, "Welcome");
    EXPECT_EQ(clip.sourceVideoPath, "media/sample-" + clip.id.uuidString() + ".mov");
    // The clip's id is part of the movie's name, so a sample made later in the same folder gets a
    // file of its own and doesn't overwrite this one.
    EXPECT_EQ(filesIn(folder / "media"), std::vector<std::filesystem::path>{folder / clip.sourceVideoPath});
    EXPECT_EQ(clip.trackIndex, 0);
    // 300 frames at 30 per second give 10 seconds; the project's own rate of 60 doesn't change the
    // length of the source.
    EXPECT_EQ(clip.sourceOut.seconds, 10);
    EXPECT_EQ(clip.sourceSize, (Size{1280, 720}));
    EXPECT_EQ(clip.camera, CameraOverlay::standard());
    ASSERT_EQ(clip.textOverlays.size(), 2u);
    EXPECT_EQ(clip.textOverlays[0].text, "Welcome to Velnor Screen");
    EXPECT_EQ(clip.textOverlays[0].timeRange, (TimeRange{ProjectTime{0.5}, ProjectTime{3.5}}));
    EXPECT_EQ(clip.textOverlays[0].style, TextStyle::titleCard());
    EXPECT_EQ(clip.textOverlays[0].animation, TextOverlay::Animation::fadeIn);
    EXPECT_EQ(clip.textOverlays[1].position, TextOverlay::Position::lowerThird);
    EXPECT_EQ(clip.textOverlays[1].animation, TextOverlay::Animation::slideUp);
    ASSERT_TRUE(clip.captions);
    ASSERT_EQ(clip.captions->captions.size(), 3u);
    EXPECT_EQ(clip.captions->captions[1].text, "Auto-zoom on every click.");
    EXPECT_EQ(clip.captions->captions[2].text, "Export to MP4, HEVC, or ProRes.");
    EXPECT_EQ(clip.captions->captions[2].time.seconds, 7.5);
    EXPECT_EQ(clip.captions->style, CaptionsStyle::standard());
    ASSERT_EQ(recents.projects().size(), 1u);
    EXPECT_EQ(recents.projects().front().name, "Welcome to Velnor Screen");

    // Opened again: nothing new is made.
    const Uuid id = project.id;
    // Leaving the editor first gives the screen check below something to prove: the second opening
    // has to bring the editor back.
    state.setScreen(AppScreen::welcome);
    QCoro::waitFor(state.openSampleProject());
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(state.currentBundle()->project().id, id);
    EXPECT_EQ(filesIn(folder / "media").size(), 1u);
    EXPECT_EQ(state.screen(), AppScreen::editor);

    // Without its project file the sample is made anew, beside the first movie.
    std::filesystem::remove(folder / "project.json");
    // The movie alone doesn't make a sample: with project.json gone a new project with a new id is
    // made, and its movie joins the old one, which makes two files.
    QCoro::waitFor(state.openSampleProject());
    EXPECT_EQ(renders, 2);
    EXPECT_NE(state.currentBundle()->project().id, id);
    EXPECT_EQ(filesIn(folder / "media").size(), 2u);
}

// A failed render must leave no project.json, because a later opening would take it for a finished
// sample.
TEST_F(SampleProjectTest, AFailedMovieLeavesNoSampleAndTryAgainMakesIt)
{
    renderFails = true;
    QCoro::waitFor(state.openSampleProject());
    EXPECT_FALSE(std::filesystem::exists(folder / "project.json"));
    EXPECT_EQ(state.currentBundle(), nullptr);
    ASSERT_TRUE(state.lastError());
    EXPECT_EQ(state.lastError()->title, "Couldn't open sample project");
    EXPECT_EQ(state.lastError()->message, "Sample writer didn't complete.");
    ASSERT_EQ(actionTitles(*state.lastError()), std::vector<std::string>{"Try again"});

    renderFails = false;
    // The handler gives nothing to wait on here, so the test polls until the bundle appears.
    // Front() is valid because the assertion above found exactly one action.
    state.lastError()->recoveryActions.front().handler();
    ASSERT_TRUE(waitUntil([&] { return state.currentBundle() != nullptr; }));
    EXPECT_EQ(state.currentBundle()->folder(), folder);
    EXPECT_EQ(state.currentBundle()->project().timeline.clips.size(), 1u);
}

// The fixture never grants screen recording, so the onboarding step falls back to the sample. The
// idle phase, the empty timer queue and the HUD that was never shown together prove that no
// recording was begun along the way.
TEST_F(SampleProjectTest, WithoutPermissionTheOnboardingOpensTheSample)
{
    QCoro::waitFor(state.recordOnboardingSample());
    ASSERT_NE(state.currentBundle(), nullptr);
    EXPECT_EQ(state.currentBundle()->folder(), folder);
    EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Idle>());
    EXPECT_EQ(timers.pendingCount(), 0u) << "no countdown and no stop waiting";
    EXPECT_EQ(hud.shown, 0);
}

} // namespace
