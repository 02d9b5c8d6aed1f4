/*
 * Sends create, open and import requests to a running server over HTTP and compares each reply
 * with what the application then holds in memory, on the disk and in its undo history. The rows of
 * a case table run in order against one application state, so a row can depend on what the rows
 * before it left behind. Where a test must act while an open is still under way, it holds the
 * workers of the global thread pool, sends the request on a raw socket without waiting for the
 * reply, and releases the workers afterwards.
 */
#include "TestSupport/ApiFixture.h"

#include "App/NewProject.h"
#include "TestSupport/ProjectSamples.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/HeldPool.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using nlohmann::json;

class ProjectRoutesTest : public ApiFixture {
protected:
    // Where the create route is expected to put new project folders, inside the test's temporary
    // directory.
    const std::filesystem::path recordings = dir.path() / "Recordings";
    // Needs an open project, since the bundle is dereferenced unchecked. Call it again after a
    // request that may open another project, rather than keeping the reference.
    const Project& project() const { return state->currentBundle()->project(); }
};

TEST(ProjectFolderName, KeepsLettersMarksDigitsSpacesTabsDashesAndUnderscores)
{
    struct Case {
        std::string name;
        std::string folder;
    };
    // Characters outside the kept set are dropped, not replaced: "My Demo: Take #2/3" loses the
    // colon, the # and the slash and becomes "My Demo Take 23". Dots and slashes go too, so
    // "../../etc/passwd" cannot lead out of the parent folder. A name with nothing left becomes
    // "Untitled". In the accented row the tab and the combining accent stay, while the newline and
    // the emoji go.
    const Case cases[] = {
        {"My Demo: Take #2/3", "My Demo Take 23"},
        {"???", "Untitled"},
        {"..", "Untitled"},
        {"", "Untitled"},
        {"Caf\u00e9-_\t\u0301x\n\U0001F600", "Caf\u00e9-_\t\u0301x"},
        {"../../etc/passwd", "etcpasswd"},
        {"\u00a0\u4e2d\u0663", "\u00a0\u4e2d\u0663"},   // no-break space (Zs), a letter, an Arabic-Indic digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(projectFolderName(c.name), c.folder);
    }
}

TEST_F(ProjectRoutesTest, CreateMakesWritesAndOpensTheProjectItDescribes)
{
    // `folder` is the expected folder name without its extension, and `name` the project's name,
    // which keeps the signs the folder loses. `canvas` and `frameRate` are the values stored in
    // the project; the two reply fields are what the route answers. They differ when a value is
    // clamped: 100 x 50 at rate 0 is stored as 320 x 240 at rate 1, but answered as asked.
    struct Case {
        const char* title;
        std::string body;
        std::string folder;
        std::string name;
        Size canvas;
        std::int64_t frameRate;
        json canvasReply;
        json frameRateReply;
    };
    // The order of the rows matters, because the folders pile up in one place: the first row takes
    // "Untitled", so the later rows whose names give no folder name get "Untitled 2", "Untitled 3"
    // and "Untitled 4". The height 4294967296720 is 1000 times 2^32 plus 720, so cutting it to 32
    // bits would give a plausible 720; the expected 1080 shows that it counts as absent instead.
    const Case cases[] = {
        {"no body", "", "Untitled", "Untitled", {1920, 1080}, 60, {{"width", 1920}, {"height", 1080}}, 60},
        {"signs dropped from the folder only", R"({"name":"My Demo: Take #2/3"})", "My Demo Take 23",
         "My Demo: Take #2/3", {1920, 1080}, 60, {{"width", 1920}, {"height", 1080}}, 60},
        {"nothing left: Untitled, never the same folder", R"({"name":"???"})", "Untitled 2", "???", {1920, 1080}, 60,
         {{"width", 1920}, {"height", 1080}}, 60},
        {"an empty name", R"({"name":""})", "Untitled 3", "", {1920, 1080}, 60, {{"width", 1920}, {"height", 1080}}, 60},
        {"minimums and the rate clamp, replied as asked", R"({"name":"Small","width":100,"height":50,"frameRate":0})",
         "Small", "Small", {320, 240}, 1, {{"width", 100}, {"height", 50}}, 0},
        {"a rate above 120", R"({"name":"Fast","frameRate":240})", "Fast", "Fast", {1920, 1080}, 120,
         {{"width", 1920}, {"height", 1080}}, 240},
        {"digits in a string, a fraction, a boolean, beyond 32 bits: absent",
         R"({"name":"Typed","width":"640","height":640.5,"frameRate":true})", "Typed", "Typed", {1920, 1080}, 60,
         {{"width", 1920}, {"height", 1080}}, 60},
        {"a whole number written with a fraction", R"({"name":"Whole","width":640.0,"height":4294967296720})", "Whole",
         "Whole", {640, 1080}, 60, {{"width", 640}, {"height", 1080}}, 60},
        {"a name that is not a string", R"({"name":7})", "Untitled 4", "Untitled", {1920, 1080}, 60,
         {{"width", 1920}, {"height", 1080}}, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const RawHttpReply reply = post("/project/create", c.body);
        // Stops the whole test on a failure, as a folder that was not made would also shift the
        // "Untitled" numbers of the later rows.
        ASSERT_EQ(reply.status, 200) << reply.body;
        const std::filesystem::path folder = recordings / (c.folder + ".velnorscreen");
        // Compares the whole object, so a missing key or an extra one fails as well.
        EXPECT_EQ(reply.json(), (json{{"ok", true},
                                      {"projectPath", folder.string()},
                                      {"name", c.name},
                                      {"canvasSize", c.canvasReply},
                                      {"frameRate", c.frameRateReply}}));
        ASSERT_NE(state->currentBundle(), nullptr);
        EXPECT_EQ(state->currentBundle()->folder(), folder);
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / "project.json"));
        EXPECT_EQ(project().name, c.name);
        EXPECT_EQ(project().canvasSize, c.canvas);
        EXPECT_EQ(project().frameRate, c.frameRate);
        EXPECT_EQ(project().canvasBackground, RGBAColor::black);
        EXPECT_TRUE(project().timeline.clips.empty());
        EXPECT_EQ(project().timeline.tracks.size(), Timeline::defaultTracks().size());
        EXPECT_EQ(project().defaultBackground, BackgroundStyle::standard());
        // An exact match works because the fixture's clock still gives the reading it gave when
        // the project was created.
        EXPECT_EQ(project().createdAt, bundleClock.wall());
        // The project just created must come first in the recent list, ahead of those from the
        // earlier rows.
        EXPECT_EQ(recents.projects().front().bundlePath, folder);
        EXPECT_EQ(state->screen(), AppScreen::editor);
    }
}

// The longest name a project may have (200 characters, 400 bytes here) makes a folder name
// longer than the file system allows.
TEST_F(ProjectRoutesTest, AFolderThatCannotBeMadeIs500AndOpensNothing)
{
    // The letter é is one that folder names keep, so nothing is dropped to shorten the name. Its
    // 400 bytes in UTF-8 exceed the 255 that common Linux file systems allow for one name.
    std::string longest;
    for (int i = 0; i < 200; ++i)
        longest += "\u00e9";
    const RawHttpReply reply = post("/project/create", json{{"name", longest}}.dump());
    EXPECT_EQ(reply.status, 500);
    // The reply must carry the system's own error text, not just a general failure.
    EXPECT_NE(reply.json()["error"].get<std::string>().find("File name too long"), std::string::npos) << reply.body;
    EXPECT_EQ(state->currentBundle(), nullptr);
    EXPECT_EQ(state->screen(), AppScreen::welcome);
}

TEST_F(ProjectRoutesTest, TheOpenProjectsLastChangeIsWrittenAndItsHistoryEndsBeforeACreate)
{
    const std::filesystem::path previous = makeBundle("Before", sampleProject("Before"));
    state->openProject(previous);
    // The note serves as a marker to look for in the file later. The edit also puts one entry in
    // the undo history, which the create must clear.
    ASSERT_TRUE(state->session().edit("Rename", [](Project& p) { p.notes = "changed just now"; }));
    ASSERT_EQ(state->undoStack().count(), 1);

    ASSERT_EQ(post("/project/create", R"({"name":"After"})").status, 200);
    // Looks at the previous project's file after the create has answered. By then another project
    // is open, so a change that had stayed in memory would be lost.
    std::ifstream file(previous / "project.json");
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(text.find("changed just now"), std::string::npos) << "the throttled save was written first";
    // The history is reached through the application state, not the project, so an entry left here
    // could be undone against a project it was never made in.
    EXPECT_EQ(state->undoStack().count(), 0);
    EXPECT_FALSE(state->undoStack().canUndo());
}

TEST_F(ProjectRoutesTest, OpenFindsTheProjectFileWithoutExpandingTheTilde)
{
    const std::filesystem::path bundle = makeBundle("Openable");
    const std::filesystem::path broken = dir.path() / "Broken.velnorscreen";
    std::filesystem::create_directories(broken);
    // The file exists but is not JSON, so this folder gets past the check for a project file and
    // fails in loading.
    std::ofstream(broken / "project.json") << "{ not json";
    struct Case {
        const char* title;
        std::string body;
        int status;
        json reply;
    };
    // A missing, empty or non-string path gets the same 400, while a path with no project file
    // under it gets 404 and is repeated in the message as it was sent. The row that succeeds comes
    // last, so the checks after the loop see its project open.
    const Case cases[] = {
        {"no body", "", 400, {{"error", "Missing 'path'"}}},
        {"an empty path", R"({"path":""})", 400, {{"error", "Missing 'path'"}}},
        {"a path that is not a string", R"({"path":3})", 400, {{"error", "Missing 'path'"}}},
        {"a tilde is a folder name", R"({"path":"~/x.velnorscreen"})", 404,
         {{"error", "No project.json at ~/x.velnorscreen"}}},
        {"a folder without a project", json{{"path", dir.path().string()}}.dump(), 404,
         {{"error", "No project.json at " + dir.path().string()}}},
        {"a project", json{{"path", bundle.string()}}.dump(), 200, {{"ok", true}, {"projectPath", bundle.string()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const RawHttpReply reply = post("/project/open", c.body);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.json(), c.reply);
    }
    ASSERT_NE(state->currentBundle(), nullptr);
    EXPECT_EQ(state->currentBundle()->folder(), bundle);
    // With no error left over from the rows above, the one expected below must come from the
    // broken project.
    EXPECT_EQ(state->lastError(), std::nullopt);

    // A project file that does not load is the application's alert; the route succeeded.
    const RawHttpReply reply = post("/project/open", json{{"path", broken.string()}}.dump());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json(), (json{{"ok", true}, {"projectPath", broken.string()}}));
    EXPECT_TRUE(state->lastError().has_value());
    // A failed load leaves the project opened before it in place.
    EXPECT_EQ(state->currentBundle()->folder(), bundle);
}

// The project file is read on a worker: with every worker busy the open waits while the
// main thread goes on serving other requests, and the route answers once the project is open.
TEST_F(ProjectRoutesTest, OpenReadsTheFileOnAWorkerAndAnswersOnceItIsOpen)
{
    const std::filesystem::path bundle = makeBundle("Held");
    HeldPool held(*QThreadPool::globalInstance());
    // If a worker were still free, the open could finish early and the checks below would prove
    // nothing about waiting.
    ASSERT_TRUE(held.held());

    // A raw socket lets the test send the request now and read the reply later; `post` returns the
    // reply, so it could not be used while the workers are held.
    RawClient opening(port);
    ASSERT_TRUE(opening.connected());
    const std::string body = json{{"path", bundle.string()}}.dump();
    opening.send("POST /project/open HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
                 + std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(get(port, "/health").status, 200);
    EXPECT_EQ(state->currentBundle(), nullptr) << "the project was read with no worker free";

    // Must come before the read of the reply, which cannot arrive until a worker has read the
    // project file.
    held.release();
    const RawHttpReply reply = parseReply(opening.receiveAll());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json(), (json{{"ok", true}, {"projectPath", bundle.string()}}));
    ASSERT_NE(state->currentBundle(), nullptr);
    EXPECT_EQ(state->currentBundle()->folder(), bundle);
}

// Opening the project that is open, while an import waits for its throttled save, keeps
// the import: in memory, on the disk and in the undo history.
TEST_F(ProjectRoutesTest, OpeningTheOpenProjectRightAfterAnImportKeepsTheImport)
{
    TempDir media;
    const std::filesystem::path movie = media.path() / "Two.mp4";
    // A short real movie, two seconds at 64 x 48, kept outside the project's folder. Making it
    // needs an ffmpeg that has the libx264 encoder.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=c=blue:s=64x48:r=8:d=2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                           movie.string()}));
    const std::filesystem::path bundle = makeBundle("Reopened", sampleProject("Reopened"));
    ASSERT_EQ(post("/project/open", json{{"path", bundle.string()}}.dump()).status, 200);
    // The first change after opening is written at once; the second waits for the second to pass.
    for (int take = 0; take < 2; ++take)
        ASSERT_EQ(post("/project/import/video", json{{"url", movie.string()}}.dump()).status, 200);
    ASSERT_EQ(project().timeline.clips.size(), 2u);
    // The precondition of the test: the second import is still unsaved. If its save had already
    // run, reopening would have nothing to lose.
    ASSERT_TRUE(state->currentBundle()->isSavePending());

    struct Case {
        const char* title;
        std::filesystem::path path;
    };
    // The second path has an extra "." element, so it is unequal to the first as a path though it
    // names the same folder. Recognising the open project by comparing the paths as written would
    // miss it.
    const Case cases[] = {{"the same path", bundle}, {"another spelling of it", bundle.parent_path() / "." / bundle.filename()}};
    // The first row meets the pending save. By the second the import is on the disk, and both
    // clips must still be there after the reopening.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const RawHttpReply reply = post("/project/open", json{{"path", c.path.string()}}.dump());
        ASSERT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(project().timeline.clips.size(), 2u) << "the import waiting to be saved was read over";
        EXPECT_FALSE(state->currentBundle()->isSavePending());
        // Reads the folder afresh, apart from the open bundle, so the count shows what was really
        // written.
        const auto onDisk = ProjectBundle::readFolder(bundle);
        ASSERT_TRUE(onDisk);
        EXPECT_EQ(onDisk->timeline.clips.size(), 2u) << "the import waiting to be saved was not written";
        EXPECT_EQ(state->screen(), AppScreen::editor);
    }

    // A change made while the file is read on a worker is in the project opened.
    HeldPool held(*QThreadPool::globalInstance());
    ASSERT_TRUE(held.held());
    RawClient opening(port);
    ASSERT_TRUE(opening.connected());
    const std::string body = json{{"path", bundle.string()}}.dump();
    opening.send("POST /project/open HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
                 + std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(get(port, "/health").status, 200);
    // Made after the open request was sent and while the workers are still held, so the edit falls
    // between the request and the end of the open. Loading the file over the project in memory
    // without regard to this edit could drop the note.
    ASSERT_TRUE(state->session().edit("Rename", [](Project& p) { p.notes = "changed while it was read"; }));
    held.release();
    EXPECT_EQ(parseReply(opening.receiveAll()).status, 200);
    EXPECT_EQ(project().notes, "changed while it was read");
    EXPECT_EQ(project().timeline.clips.size(), 2u);
}

TEST_F(ProjectRoutesTest, ImportsAnswerTheNewClip)
{
    TempDir media;
    const std::filesystem::path movie = media.path() / "Twelve.mp4";
    // The length is chosen for its rounding: 12.125 s is exactly 97 frames at 8 per second, and
    // the reply below gives it to two decimals as 12.13, with the half rounded up.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x48:r=8:d=12.125", "-c:v", "libx264", "-pix_fmt",
                           "yuv420p", movie.string()}));
    const std::filesystem::path sound = media.path() / "Tone.wav";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", sound.string()}));

    // No project open: the import makes one.
    const RawHttpReply video = post("/project/import/video", json{{"url", movie.string()}}.dump());
    ASSERT_EQ(video.status, 200) << video.body;
    ASSERT_NE(state->currentBundle(), nullptr);
    ASSERT_EQ(project().timeline.clips.size(), 1u);
    // Refers into the project's clip list, so it is used only before the next import, which may
    // move the clips. The audio check below fetches the last clip again.
    const Clip& clip = project().timeline.clips.back();
    EXPECT_EQ(video.json(), (json{{"ok", true}, {"clipId", clip.id.uuidString()}, {"clipName", "Twelve"}, {"duration", 12.13}}));

    const RawHttpReply audio =
        post("/project/import/audio", json{{"url", QUrl::fromLocalFile(QString::fromStdString(sound.string())).toString().toStdString()}}.dump());
    ASSERT_EQ(audio.status, 200) << audio.body;
    ASSERT_EQ(project().timeline.clips.size(), 2u);
    // Unlike the video reply, this one has no duration.
    EXPECT_EQ(audio.json(), (json{{"ok", true}, {"clipId", project().timeline.clips.back().id.uuidString()}, {"clipName", "Tone"}}));

    struct Case {
        const char* title;
        const char* path;
        std::string body;
        int status;
        json reply;
    };
    // The web address is answered as a file missing from the disk, named by its last path element
    // alone. The movie in the last row does exist and was imported as video above, so its refusal
    // comes from the audio route's choice of formats.
    const Case cases[] = {
        {"no url", "/project/import/video", R"({"path":"x"})", 400, {{"error", "Missing 'url' (file path or file:// URL)"}}},
        {"a web address", "/project/import/video", R"({"url":"http://127.0.0.1:1/clip.mp4"})", 400,
         {{"error", "clip.mp4 \u2014 file not found on disk."}}},
        {"a video extension as audio", "/project/import/audio", json{{"url", movie.string()}}.dump(), 400,
         {{"error", "Twelve.mp4 \u2014 unsupported format. Try converting to MP3, M4A, WAV, AIFF, FLAC."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const RawHttpReply reply = post(c.path, c.body);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.json(), c.reply);
    }
    // The refused imports added no clip: the count is still the one video and one audio clip from
    // above.
    EXPECT_EQ(project().timeline.clips.size(), 2u);
}

} // namespace
