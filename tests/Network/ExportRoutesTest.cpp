/*
 * Checks the export routes: what a request hands to the app, how the queue's jobs are counted, and
 * which finished movie goes to the clipboard. A test app stands in for the real one behind a
 * running server; it records the export calls and returns a prepared answer. The clipboard tests
 * work on real files whose modification times are set by hand, since the choice rests on name and
 * time.
 */
#include "RouteTestApp.h"

#include "TestSupport/ProjectSamples.h"
#include "TestSupport/WaitUntil.h"
#include "Network/ExportRoutes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The temporary stream is closed at the end of its statement, before the time is set; a write that
// came later would move the time to the present. The content does not matter, as the files are
// told apart by name and time.
void touch(const std::filesystem::path& path, std::filesystem::file_time_type when)
{
    std::ofstream(path) << "movie";
    std::filesystem::last_write_time(path, when);
}

// Each key reaches the app as sent when it is a string; a value of another type counts as absent.
// The reply gives the path that the app answered, not the one requested.
TEST(ExportRoutes, ExportPassesTheStringKeysAndAnswersThePath)
{
    RouteTestApp app;
    RunningServer running{WeakAutomationPort(&app)};
    // The output path is optional so that an absent key and an empty string stay distinct:
    // {"outputPath": ""} has to arrive as an empty string and not as no value.
    struct Case { const char* body; const char* preset; const char* codec; std::optional<std::string> outputPath; };
    const Case cases[] = {
        // No preset: none is passed, and the project's canvas chooses it.
        {"", "", "h264", std::nullopt},
        {R"({"preset": "vertical", "codec": "ProRes", "outputPath": "/tmp/a.mov"})", "vertical", "ProRes", "/tmp/a.mov"},
        {R"({"preset": 4, "codec": null, "outputPath": 12})", "", "h264", std::nullopt},
        {R"({"outputPath": ""})", "", "h264", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Emptied for each case, so that the size check below means exactly one call per request.
        app.exportCalls.clear();
        const RawHttpReply reply = post(running.port, "/project/export", c.body);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.json(), (json{{"ok", true}, {"outputPath", "/exports/Demo-export.mp4"}}));
        ASSERT_EQ(app.exportCalls.size(), 1u);
        EXPECT_EQ(app.exportCalls[0].preset, c.preset);
        EXPECT_EQ(app.exportCalls[0].codec, c.codec);
        EXPECT_EQ(app.exportCalls[0].outputPath, c.outputPath);
    }
    // From here the app refuses, which shows that its own error text travels to the client with a
    // 400.
    app.exportAnswer = fail(ApiError::projectHasNoClipsToExport());
    const RawHttpReply refused = post(running.port, "/project/export");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.json(), (json{{"error", "Project has no clips to export"}}));
}

TEST(ExportRoutes, StatusCountsTheQueuesJobsByState)
{
    RouteTestApp app;
    RunningServer running{WeakAutomationPort(&app)};
    EXPECT_EQ(get(running.port, "/project/export/status").json(),
              (json{{"pendingCount", 0}, {"activeCount", 0}, {"completedCount", 0}, {"failedCount", 0}}));

    auto bundle = std::make_shared<ProjectBundle>("/nonexistent/Queue.velnorscreen", sampleProject("Queue"));
    // The file name is also the job's display name, and the test queue's outcome goes with it: the
    // "done" jobs finish, the "bad" one fails and the "hold" one keeps running.
    auto add = [&](const char* file) {
        return app.queue.enqueue(bundle, ExportConfiguration{std::string("/nonexistent/") + file,
                                                             ExportConfiguration::Container::mp4,
                                                             ExportConfiguration::Codec::h264, true,
                                                             ExportConfiguration::Preset::web1080()});
    };
    add("done-1.mp4");
    add("bad-1.mp4");
    add("done-2.mp4");
    add("hold.mp4");
    add("later-1.mp4");
    const QUuid dropped = add("later-2.mp4");
    add("later-3.mp4");
    // Cancelled while it is still behind the held job, so it has not begun to run.
    app.queue.cancel(dropped);
    // Jobs run in the order they were added, so once hold.mp4 is running the three before it have
    // ended and the counts stand still. Inside the lambda, running is the job and hides the server
    // of that name.
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<ExportQueue::Job> running = app.queue.runningJob();
        return running && running->displayName == "hold.mp4";
    }));
    const RawHttpReply reply = get(running.port, "/project/export/status");
    EXPECT_EQ(reply.status, 200);
    // Seven jobs were added: two finished, one failed, one is running and two are waiting, which
    // makes six, with the cancelled one left out.
    EXPECT_EQ(reply.json(), (json{{"pendingCount", 2}, {"activeCount", 1}, {"completedCount", 2}, {"failedCount", 1}}))
        << "the cancelled job is not counted";
}

TEST(ExportRoutes, ClipboardOffersTheNewestFinishedMovie)
{
    RouteTestApp app;
    RunningServer running{WeakAutomationPort(&app)};
    EXPECT_EQ(post(running.port, "/project/export/clipboard").status, 404);
    EXPECT_EQ(post(running.port, "/project/export/clipboard").json(), (json{{"error", "No project open"}}));

    const ProjectBundle& bundle = app.open(sampleProject("Clip Board"));
    const std::filesystem::path exports = bundle.folder() / "exports";
    // Removes the folder itself, so the next request meets a missing folder and not an empty one.
    // Both a missing folder and a missing project answer 404, with different texts.
    std::filesystem::remove_all(exports);
    const RawHttpReply noFolder = post(running.port, "/project/export/clipboard");
    EXPECT_EQ(noFolder.status, 404);
    EXPECT_EQ(noFolder.json(), (json{{"error", "No export found. Export first, then copy to clipboard."}}));

    std::filesystem::create_directories(exports);
    // One instant serves as the base for all file times, so their order does not depend on how
    // fast the test runs.
    const auto now = std::filesystem::file_time_type::clock::now();
    touch(exports / "old.mp4", now - 50min);
    // This and the text file are newer than old.mp4 but are not movies the route accepts, so the
    // older file still wins.
    touch(exports / "newer.gif", now);
    touch(exports / "notes.txt", now);
    const RawHttpReply onlyOld = post(running.port, "/project/export/clipboard");
    EXPECT_EQ(onlyOld.json()["file"], "old.mp4");

    touch(exports / "velnor-demo.mp4", now - 40min);   // a user's name, not the exporter's
    touch(exports / "Take.MOV", now - 30min);
    touch(exports / ".hidden.mov", now - 20min);
    // These two bear the exporter's temporary names and stay the newest movies through all the
    // rounds, so each round also shows that they are passed over.
    touch(exports / "velnor-export-0F6A1B52-3C1D-4F0E-9A7B-8D2E5C4B3A21.mp4", now - 1min);
    touch(exports / "velnor-speedramp-0F6A1B52-3C1D-4F0E-9A7B-8D2E5C4B3A21.mov", now - 1min);
    // Each round makes one file the newest by moving its time forward: .hidden.mov at 20 minutes
    // beats Take.MOV at 30, then Take.MOV at 10 beats it, then velnor-demo.mp4 at 5 beats both.
    // This covers a hidden file, an extension in capitals and a name that begins like the
    // exporter's.
    const struct { std::string name; std::filesystem::file_time_type when; } rounds[] = {
        {".hidden.mov", now - 20min},
        {"Take.MOV", now - 10min},
        {"velnor-demo.mp4", now - 5min},
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.name);
        std::filesystem::last_write_time(exports / round.name, round.when);
        const RawHttpReply reply = post(running.port, "/project/export/clipboard");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.json(), (json{{"ok", true},
                                      {"file", round.name},
                                      {"note", "Video file reference copied to clipboard. Paste in File Manager, "
                                               "Slack, etc."}}));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString((exports / round.name).string()));
        EXPECT_EQ(data->urls(), QList<QUrl>{url});
        // The format in which GNOME's file manager expects copied files: the action on the first
        // line, then the encoded address.
        EXPECT_EQ(data->data("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
        EXPECT_FALSE(data->formats().contains("text/plain")) << "only the file reference is offered";
    }
}

TEST(ExportRoutes, NewestMovieIgnoresOnlyExactExporterTemporaries)
{
    TempDir dir;
    const auto now = std::filesystem::file_time_type::clock::now();
    // counts tells whether the file may be chosen as a finished movie.
    struct Case { const char* name; bool counts; };
    // A name is skipped when a full 36-character id, in either case, fills the space between the
    // prefix and the extension. One character fewer, a suffix after the id or a plain word makes
    // it a user's file again.
    const Case cases[] = {
        {"velnor-export-0F6A1B52-3C1D-4F0E-9A7B-8D2E5C4B3A21.mp4", false},
        {"velnor-export-0f6a1b52-3c1d-4f0e-9a7b-8d2e5c4b3a21.mov", false},
        {"velnor-export-0F6A1B52-3C1D-4F0E-9A7B-8D2E5C4B3A2.mp4", true},    // 35 characters
        {"velnor-export-0F6A1B52-3C1D-4F0E-9A7B-8D2E5C4B3A21-2.mp4", true},
        {"velnor-export-final.mp4", true},
        {"velnor-demo.mp4", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path old = dir.path() / "old.mp4";
        touch(old, now - 1h);
        // An hour newer than old.mp4, so the older one can win only if this name was skipped.
        touch(dir.path() / c.name, now);
        EXPECT_EQ(newestExportedMovie(dir.path()), c.counts ? dir.path() / c.name : old);
        // Otherwise the next case would have this file as a rival too.
        std::filesystem::remove(dir.path() / c.name);
    }
    EXPECT_EQ(newestExportedMovie(dir.path() / "missing"), std::nullopt);
}

} // namespace
