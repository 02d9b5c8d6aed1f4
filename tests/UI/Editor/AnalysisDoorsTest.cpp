// Silence removal and auto-recompose from every door that starts them: the silence sheet and
// the local API's route; the export sheet's reframing and the route. Each door runs the same
// App verb, so each gives the same clip, the same undo step, and the same refusal when its
// project is closed while the engine runs. (The assistant has no tool for either.)
#include "UI/Panels/ExportPanelFixtures.h"

#include "TestSupport/AppFixtures.h"
#include "App/ClipAnalyses.h"
#include "Export/Exporter.h"
#include "Network/LocalAPIServer.h"
#include "Strings/StringCatalog.h"
#include "TestSupport/RawHttp.h"
#include "UI/Sheets/ExportSheetView.h"
#include "UI/Sheets/SilenceRemovalSheet.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QPromise>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Regions = std::vector<SilenceDetector::SilentRegion>;

// Exports that end at once: the reframing door queues one.
class FinishedExport final : public ExportRunner {
public:
    Result<void, ExporterError> exportProject(const ExportSource&, const ExportConfiguration&,
                                              const ExportProgress&) override
    {
        return {};
    }
    void cancel() override {}
};

// A stretch of the clip's source, in seconds, and where it starts on the timeline.
struct Span {
    double in, out, start;
};

// The export sheet's dialogs as its own tests see them: offscreen, made before any widget.
struct PanelApplication {
    PanelApplication() { ensurePanelApplication(); }
};

class AnalysisDoorsTest : public ::testing::Test, public PanelApplication, public AppFixture {
public:
    AppEnvironment doorEnvironment()
    {
        AppEnvironment environment = AppFixture::environment();
        environment.makeExporter = [] { return std::make_unique<FinishedExport>(); };
        environment.analyses.detectSilences = [this](const SilenceDetector::HeardSound&, double, double, bool) {
            detection = std::make_shared<QPromise<Result<Regions, AudioAnalysisError>>>();
            detection->start();
            return detection->future();
        };
        environment.analyses.recompose = [this](const std::filesystem::path&, double aspect, std::optional<CursorTrack>,
                                                Size, AutoRecompose::Strategy) {
            askedAspect = aspect;
            reframing = std::make_shared<QPromise<Result<ZoomTrack, VideoAnalysisError>>>();
            reframing->start();
            return reframing->future();
        };
        return environment;
    }

    AnalysisDoorsTest()
    {
        LocalAPIServerOptions options;
        options.port = 0;
        server = std::make_unique<LocalAPIServer>(state.automationPort(), std::move(options));
        QSignalSpy ready(server.get(), &LocalAPIServer::listening);
        server->start();
        EXPECT_TRUE(ready.wait(30'000));
    }

    // A project of one clip of six seconds, open.
    void openProject()
    {
        Project project = sampleProject("Doors");
        Clip take = sampleClip("take", 0, 0, 6);
        take.sourceVideoPath = "media/take.mp4";
        take.sourceSize = Size{1280, 720};
        clipID = take.id;
        project.timeline.clips = {take};
        folder = makeBundle("Doors " + std::to_string(++projects), project);
        state.openProject(folder);
        ASSERT_NE(state.currentBundle(), nullptr);
        opened = state.currentBundle()->project();
    }

    // What the engines answer: two silences and a filler word; a reframing of two keyframes.
    static Regions found()
    {
        return {{Uuid::random(), ProjectTime{1.0}, ProjectTime{2.0}, SilenceDetector::Silence{}},
                {Uuid::random(), ProjectTime{3.0}, ProjectTime{3.5}, SilenceDetector::Silence{}},
                {Uuid::random(), ProjectTime{4.0}, ProjectTime{4.4}, SilenceDetector::FillerWord{"um"}}};
    }
    static ZoomTrack framed()
    {
        ZoomTrack track;
        track.insert({ProjectTime{0}, NormalizedRect{0.2, 0, 0.5625, 1}, EasingCurve::spring});
        track.insert({ProjectTime{3}, NormalizedRect{0.3, 0, 0.5625, 1}, EasingCurve::spring});
        return track;
    }
    void answerSilences()
    {
        ASSERT_TRUE(detection);
        detection->addResult(Result<Regions, AudioAnalysisError>(found()));
        detection->finish();
    }
    void answerReframing()
    {
        ASSERT_TRUE(reframing);
        reframing->addResult(Result<ZoomTrack, VideoAnalysisError>(framed()));
        reframing->finish();
    }

    // "POST /project/clip/{id}/<route>" sent; the reply is read by the caller.
    std::unique_ptr<RawClient> send(const std::string& route, const std::string& body)
    {
        auto client = std::make_unique<RawClient>(server->listeningPort());
        client->send("POST /project/clip/" + clipID.uuidString() + "/" + route +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        return client;
    }

    std::vector<Span> spans() const
    {
        std::vector<Span> found;
        for (const Clip& clip : state.currentBundle()->project().timeline.clips)
            found.push_back({clip.sourceIn.seconds, clip.sourceOut.seconds, clip.timelineStart.seconds});
        return found;
    }

    // The project the door started in, as it is on disk now.
    Project saved() const
    {
        const auto loaded = ProjectBundle::load(folder, bundleClock.clock());
        EXPECT_TRUE(loaded) << loaded.error().description();
        return loaded ? (*loaded)->project() : Project{};
    }

    AppState state{doorEnvironment()};
    std::unique_ptr<LocalAPIServer> server;
    std::shared_ptr<QPromise<Result<Regions, AudioAnalysisError>>> detection;
    std::shared_ptr<QPromise<Result<ZoomTrack, VideoAnalysisError>>> reframing;
    double askedAspect = 0;
    std::filesystem::path folder;
    Uuid clipID;
    Project opened;
    int projects = 0;
};

// Answers the held reframing, and returns once every door awaiting it has gone on: their
// watchers were set before this one, so they hear of the answer first.
void answerReframingAndSettle(AnalysisDoorsTest& t)
{
    bool settled = false;
    QFutureWatcher<Result<ZoomTrack, VideoAnalysisError>> after;
    QObject::connect(&after, &QFutureWatcherBase::finished, [&] { settled = true; });
    after.setFuture(t.reframing->future());
    t.answerReframing();
    EXPECT_TRUE(QTest::qWaitFor([&] { return settled; }));
}

// A door of one analysis: `run` starts it, lets `whileHeld` act once its engine run has
// started, answers the engine and waits for the door to end; it says whether the door
// showed the refusal of a closed project as that door shows it.
struct Door {
    const char* name;
    const char* undoKey;
    std::function<bool(AnalysisDoorsTest&, const std::function<void()>& whileHeld)> run;
};

bool throughTheSilenceSheet(AnalysisDoorsTest& t, const std::function<void()>& whileHeld)
{
    SilenceRemovalSheet sheet(t.state, t.state.currentBundle(), t.clipID);
    sheet.show();
    auto* primary = sheet.findChild<QPushButton*>(QStringLiteral("silencePrimary"));
    t.detection.reset();
    QTest::mouseClick(primary, Qt::LeftButton);   // Detect
    EXPECT_TRUE(t.detection) << "the sheet started no search";
    EXPECT_DOUBLE_EQ(sheet.speechMargin(), SilenceSearch::defaultSpeechMargin);
    whileHeld();
    t.answerSilences();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.phase() != SilenceRemovalSheet::Phase::detecting || !sheet.isVisible(); }));
    if (!sheet.isVisible())
        return true;   // closed with its project: nothing to cut
    QTest::mouseClick(primary, Qt::LeftButton);   // Remove Selected, every region selected
    EXPECT_FALSE(sheet.isVisible());
    return false;
}

bool throughTheSilenceRoute(AnalysisDoorsTest& t, const std::function<void()>& whileHeld)
{
    t.detection.reset();
    const std::unique_ptr<RawClient> client = t.send("remove-silences", "{}");
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.detection != nullptr; }));
    whileHeld();
    t.answerSilences();
    const RawHttpReply reply = parseReply(client->receiveAll());
    if (reply.status == 400)
        return reply.json() == nlohmann::json{{"error", "Clip not found: " + t.clipID.uuidString()}};
    EXPECT_EQ(reply.status, 200) << reply.body;
    return false;
}

bool throughTheExportSheet(AnalysisDoorsTest& t, const std::function<void()>& whileHeld)
{
    ExportSheetView sheet(t.state.session(), t.state.currentBundle(), t.state.exportQueue(), nullptr,
                          t.state.environment().analyses.recompose, &t.defaults);
    sheet.show();
    QTest::mouseClick(sheet.findChildren<QAbstractButton*>(QStringLiteral("presetRow")).at(2), Qt::LeftButton);   // Social Square
    auto* reframe = sheet.findChild<QCheckBox*>(QStringLiteral("autoRecompose"));
    QTest::mouseClick(reframe, Qt::LeftButton, {}, QPoint(8, reframe->height() / 2));   // on its box
    EXPECT_TRUE(reframe->isChecked());
    const std::size_t jobs = t.state.exportQueue().jobs().size();
    t.reframing.reset();
    QTimer::singleShot(0, &sheet, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString((t.dir.path() / "Square.mp4").string()));
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(sheet.findChild<QPushButton*>(QStringLiteral("exportButton")), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.reframing != nullptr; }));
    whileHeld();
    answerReframingAndSettle(t);
    EXPECT_DOUBLE_EQ(t.askedAspect, 1.0);
    // The job is queued once the clip is reframed, and not for a project closed meanwhile.
    return t.state.exportQueue().jobs().size() == jobs;
}

bool throughTheReframingRoute(AnalysisDoorsTest& t, const std::function<void()>& whileHeld)
{
    t.reframing.reset();
    const std::unique_ptr<RawClient> client = t.send("auto-recompose", R"({"targetAspect": 1})");
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.reframing != nullptr; }));
    whileHeld();
    t.answerReframing();
    const RawHttpReply reply = parseReply(client->receiveAll());
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_DOUBLE_EQ(t.askedAspect, 1.0);
    // The count is answered all the same; only the door's project tells whether it was written.
    return reply.status == 200 && t.state.currentBundle()->project().timeline.clips.empty();
}

TEST_F(AnalysisDoorsTest, EveryDoorGivesTheSameClipTheSameStepAndTheSameRefusal)
{
    // The silences cut short of the default margin on the sides where they meet sound; the
    // filler word whole.
    const double margin = SilenceSearch::defaultSpeechMargin;
    const std::vector<std::pair<double, double>> cut{{0, 1 + margin}, {2 - margin, 3 + margin}, {3.5 - margin, 4}, {4.4, 6}};
    const Door doors[] = {
        {"the silence sheet", "undo.removeSilences", throughTheSilenceSheet},
        {"the remove-silences route", "undo.removeSilences", throughTheSilenceRoute},
        {"the export sheet's reframing", "undo.autoRecompose", throughTheExportSheet},
        {"the auto-recompose route", "undo.autoRecompose", throughTheReframingRoute},
    };
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        openProject();
        const int steps = state.undoStack().count();
        EXPECT_FALSE(door.run(*this, [] {})) << "refused an open project";
        ASSERT_EQ(state.undoStack().count(), steps + 1) << "one step";
        EXPECT_EQ(state.undoStack().undoText().toStdString(), localizedString(door.undoKey));
        if (std::string_view(door.undoKey) == "undo.removeSilences") {
            const std::vector<Span> pieces = spans();
            ASSERT_EQ(pieces.size(), cut.size());
            double start = 0;
            for (std::size_t i = 0; i < cut.size(); ++i) {
                EXPECT_NEAR(pieces[i].in, cut[i].first, 1e-9) << i;
                EXPECT_NEAR(pieces[i].out, cut[i].second, 1e-9) << i;
                EXPECT_NEAR(pieces[i].start, start, 1e-9) << i;
                start += cut[i].second - cut[i].first;
            }
        } else {
            EXPECT_EQ(state.currentBundle()->project().timeline.clip(clipID)->zoomTrack, framed());
        }

        // The same run with the project closed while the engine works: nothing is written,
        // not even to the closed project's file, and the door says so its own way.
        openProject();
        EXPECT_TRUE(door.run(*this, [this] { state.openProject(makeBundle("Other " + std::to_string(++projects))); }));
        EXPECT_TRUE(state.currentBundle()->project().timeline.clips.empty()) << "the open project is not touched";
        EXPECT_EQ(saved().timeline.clips, opened.timeline.clips) << "the closed project is not written";
    }
}

} // namespace
