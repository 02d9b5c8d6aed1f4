#include "UI/Shell/ShellFixtures.h"
#include "App/UserPreferences.h"

#include "UI/Editor/EditorWidget.h"
#include "UI/Editor/MediaDrop.h"
#include "UI/Shell/MenuCommands.h"
#include "UI/Inspector/InspectorView.h"
#include "UI/Inspector/KeyframeInspector.h"
#include "UI/Inspector/TransitionInspector.h"
#include "UI/Preview/PreviewCanvas.h"
#include "UI/Preview/PreviewWidget.h"
#include "Thumbnails/ClipMediaCache.h"
#include "UI/Timeline/TimelineWidget.h"

#include "TestSupport/FfmpegTool.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace {

QUrl fileURL(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

// A drag of `files` entering `under` (and, when it is taken, dropped there), delivered as
// the window delivers it: to the nearest widget from `under` up to the window that takes
// drops. Whether that widget accepted it.
bool dragOnto(QWidget* under, const QList<QUrl>& files, bool drop)
{
    QWidget* target = under;
    while (target != nullptr && !(target->acceptDrops() && target->isEnabled()))
        target = target->isWindow() ? nullptr : target->parentWidget();
    if (target == nullptr)
        return false;
    QMimeData data;
    data.setUrls(files);
    const QPoint at = under->mapTo(target->window(), QPoint(5, 5)) - target->mapTo(target->window(), QPoint(0, 0));
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted() || !drop)
        return enter.isAccepted();
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

Clip clipAt(const std::string& name, double start, double in, double out, double speed = 1)
{
    return sampleClip(name, start, in, out, speed);
}

class EditorWidgetTest : public ::testing::Test, protected ShellFixture {
protected:
    // Opens a project with these clips, in this stored order.
    void openClips(std::vector<Clip> clips)
    {
        Project project = sampleProject("Editor");
        project.timeline.clips = std::move(clips);
        state.openProject(makeBundle("Editor" + std::to_string(++bundles), project));
        ASSERT_NE(state.currentBundle(), nullptr);
    }
    const Project& project() const { return state.currentBundle()->project(); }
    const Clip& clip(std::size_t index) const { return project().timeline.clips.at(index); }

    AppState state{environmentValue};
    int bundles = 0;
};

TEST_F(EditorWidgetTest, TheWorkAreaShowsThePanesOnlyWhenTheProjectHasClips)
{
    struct ContentCase {
        const char* name;
        bool bundle;
        std::vector<Clip> clips;
        bool body;
    };
    const ContentCase cases[] = {
        {"no project", false, {}, false},
        {"a project without clips", true, {}, false},
        {"a project with clips", true, {clipAt("a", 0, 0, 4)}, true},
    };
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.name);
        state.setCurrentBundle(nullptr);
        if (c.bundle)
            openClips(c.clips);
        EditorWidget editor(state, requests);
        editor.resize(1200, 700);
        editor.show();
        EXPECT_EQ(editor.showsBody(), c.body);
        EXPECT_EQ(editor.emptyState()->isVisible(), !c.body);
    }
}

TEST_F(EditorWidgetTest, APaneLayoutOfFixedWidthsAndAFirstClipSelectedOnFirstShow)
{
    // The clip starting first on the timeline is the second one stored.
    openClips({clipAt("later", 10, 0, 4), clipAt("earlier", 0, 0, 4), clipAt("last", 20, 0, 4)});
    EditorWidget editor(state, requests);
    editor.resize(1200, 700);
    EXPECT_FALSE(editor.editorState().selectedClipID());
    editor.show();
    ASSERT_TRUE(editor.editorState().selectedClipID());
    EXPECT_EQ(*editor.editorState().selectedClipID(), clip(0).id);
    EXPECT_EQ(editor.inspector()->width(), EditorWidget::inspectorWidth);
    // Tall enough for every row.
    EXPECT_EQ(editor.timeline()->height(), static_cast<TimelineWidget*>(editor.timeline())->heightForAllRows());
    EXPECT_GE(editor.timeline()->height(), EditorWidget::timelineHeight);
    // The inspector runs beside both the preview and the timeline.
    EXPECT_EQ(editor.inspector()->height(), editor.preview()->height() + 1 + editor.timeline()->height());
    EXPECT_EQ(editor.timeline()->width(), editor.preview()->width());
    screenshot(editor, "editor-three-clips.png");

    // Another project while on screen: the selection and playhead stay as they are.
    editor.editorState().setPlayheadTime(3.5);
    const Uuid before = *editor.editorState().selectedClipID();
    openClips({clipAt("other", 0, 0, 2)});
    EXPECT_EQ(*editor.editorState().selectedClipID(), before);
    EXPECT_EQ(editor.editorState().playheadTime(), 3.5);
}

TEST_F(EditorWidgetTest, TheInspectorAddsKeyframesUnderThePlayheadAndPreviewsByMovingIt)
{
    openClips({clipAt("one", 10, 2, 12, 2)});
    EditorWidget editor(state, requests);
    editor.resize(1200, 700);
    editor.show();
    ASSERT_TRUE(editor.editorState().selectedClipID());
    const auto click = [](QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTest::mouseClick(button, Qt::LeftButton);
    };

    editor.editorState().setPlayheadTime(11);   // one second in: source 2 + 1 x 2
    editor.inspector()->setSelectedTab(InspectorTab::keyframes);
    auto* keyframes = dynamic_cast<KeyframeInspector*>(editor.inspector()->panel());
    ASSERT_NE(keyframes, nullptr);
    click(keyframes->block(AnimatablePropertyID::opacity).add);
    const KeyframeTrack<double>& opacity = clip(0).animations.tracks.at(AnimatablePropertyID::opacity);
    EXPECT_EQ(opacity.keyframes(), (std::vector<Keyframe<double>>{{ProjectTime{4}, 1, EasingCurve::cinematic}}));

    editor.inspector()->setSelectedTab(InspectorTab::transition);
    auto* transition = dynamic_cast<TransitionInspector*>(editor.inspector()->panel());
    ASSERT_NE(transition, nullptr);
    click(transition->chip(TransitionKind::crossDissolve));
    ASSERT_TRUE(transition->previewButton()->isEnabled());
    click(transition->previewButton());
    EXPECT_EQ(editor.editorState().playheadTime(), 9) << "a second before the cut";
    EXPECT_TRUE(editor.editorState().isPlaying());
}

TEST_F(EditorWidgetTest, ABottomCaptionStaysInSightWhilePlaying)
{
    Project project = sampleProject("Captions");
    Clip talk = clipAt("talk", 0, 0, 8);
    talk.sourceVideoPath = "media/talk.mov";
    talk.sourceSize = Size{1280, 720};
    CaptionsTrack captions;
    captions.style = CaptionsStyle::standard();
    captions.captions = {Caption{Uuid::random(), ProjectTime{0}, ProjectTime{8}, "Nothing covers this caption while it plays",
                                 std::nullopt}};
    talk.captions = captions;
    project.timeline.clips = {talk};
    const std::filesystem::path folder = makeBundle("Captions", project);
    std::filesystem::create_directories(folder / "media");
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=30:d=8", "-c:v", "libx264", "-preset", "ultrafast",
                           "-pix_fmt", "yuv420p", (folder / "media" / "talk.mov").string()}));
    state.openProject(folder);
    ASSERT_NE(state.currentBundle(), nullptr);

    EditorWidget editor(state, requests);
    editor.resize(1280, 800);
    editor.show();
    auto* preview = static_cast<PreviewWidget*>(editor.preview());
    editor.editorState().setIsPlaying(true);
    // Played a while, with a composed picture of the movie (not the black before its first frame).
    ASSERT_TRUE(waitUntil([&] {
        const Image& frame = preview->canvas()->frame();
        return editor.editorState().playheadTime() > 0.5 && !frame.isNull()
               && frame.pixel(frame.width() / 2, frame.height() / 2) != 0xff000000u;
    }));
    EXPECT_TRUE(editor.editorState().isPlaying());
    // The bar lies below the picture, whose bottom band holds the caption.
    EXPECT_GT(preview->transportBar()->geometry().top(), preview->canvas()->geometry().bottom());
    EXPECT_TRUE(preview->transportBar()->isVisible());
    screenshot(editor, "editor-caption-playing.png");
    editor.editorState().setIsPlaying(false);
}

// A project whose clip's movie is not a regular file (a FIFO no one writes, which would
// hold an open for ever) opens at once, and the editor shows that clip as it shows one whose
// movie is missing: a black preview whose player holds nothing, a bar without a filmstrip or
// a waveform.
TEST_F(EditorWidgetTest, AClipWhoseMovieIsAFifoShowsAsMissing)
{
    struct MovieCase {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        std::string error;
    };
    const MovieCase cases[] = {
        {"a missing movie", [](const std::filesystem::path&) {}, "Could not open: No such file or directory"},
        {"a FIFO", [](const std::filesystem::path& movie) { ASSERT_EQ(::mkfifo(movie.c_str(), 0600), 0); },
         "Not a regular file"},
    };
    for (const MovieCase& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = clipAt("odd", 0, 0, 4);
        clip.sourceVideoPath = "media/screen.mov";
        clip.sourceSize = Size{1280, 720};
        Project project = sampleProject("Odd");
        project.timeline.clips = {clip};
        const std::filesystem::path folder = makeBundle("Odd" + std::to_string(++bundles), project);
        const std::filesystem::path movie = folder / "media" / "screen.mov";
        std::filesystem::create_directories(movie.parent_path());
        c.make(movie);
        state.openProject(folder);
        ASSERT_NE(state.currentBundle(), nullptr);
        EXPECT_EQ(state.currentBundle()->folder(), folder);
        EXPECT_EQ(state.lastError(), std::nullopt);

        EditorWidget editor(state, requests);
        editor.resize(1200, 700);
        QSignalSpy settled(static_cast<TimelineWidget*>(editor.timeline())->mediaCache(), &ClipMediaCache::settled);
        editor.show();
        auto* preview = static_cast<PreviewWidget*>(editor.preview());
        ASSERT_TRUE(preview->player());
        EXPECT_EQ(preview->loadedClipID(), clip.id);
        ASSERT_TRUE(waitUntil([&] { return preview->player()->loadError().has_value(); }));
        EXPECT_EQ(preview->player()->loadError()->description(), movie.string() + ": " + c.error);
        EXPECT_FALSE(preview->player()->isLoaded());
        EXPECT_TRUE(preview->canvas()->isVisible()) << "the black picture, not the placeholder";
        ASSERT_TRUE(waitUntil([&] { return settled.count() > 0; }));
        EXPECT_EQ(static_cast<TimelineWidget*>(editor.timeline())->mediaCache()->media(clip.id), nullptr);
        if (std::string(c.name) == "a FIFO")
            screenshot(editor, "editor-fifo-movie.png");
    }
}

TEST_F(EditorWidgetTest, TheEmptyStateLeadsToANewRecordingAndTheFirstImportShowsThePanes)
{
    openClips({});
    EditorWidget editor(state, requests);
    editor.resize(1200, 700);
    editor.show();
    screenshot(editor, "editor-empty.png");
    auto* record = editor.emptyState()->findChild<QPushButton*>(QStringLiteral("EmptyStateNewRecording"));
    ASSERT_NE(record, nullptr);
    QTest::mouseClick(record, Qt::LeftButton);
    EXPECT_EQ(state.screen(), AppScreen::sourcePicker);

    state.currentBundle()->update([](Project& p) { p.timeline.clips.push_back(clipAt("imported", 0, 0, 3)); });
    EXPECT_TRUE(editor.showsBody());
    EXPECT_FALSE(editor.editorState().selectedClipID());   // a later clip selects nothing
}

TEST_F(EditorWidgetTest, OverlaysFollowTheDropHoverAndTheImportWithoutTakingTheMouse)
{
    openClips({clipAt("a", 0, 0, 4)});
    EditorWidget editor(state, requests);
    editor.resize(1200, 700);
    editor.show();
    EXPECT_FALSE(editor.dropOverlay()->isVisible());
    editor.editorState().setIsDropTargeted(true);
    EXPECT_TRUE(editor.dropOverlay()->isVisible());
    EXPECT_TRUE(editor.dropOverlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(editor.dropOverlay()->geometry(), editor.workArea()->rect());
    screenshot(editor, "editor-drop-overlay.png");
    editor.editorState().setIsDropTargeted(false);
    state.setIsImporting(true);
    EXPECT_TRUE(editor.importingOverlay()->isVisible());
    EXPECT_TRUE(editor.importingOverlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
    state.setIsImporting(false);
    EXPECT_FALSE(editor.importingOverlay()->isVisible());
}

TEST_F(EditorWidgetTest, ExportRequestsKeepOneSheetAndTheChatIs500By600)
{
    EditorWidget editor(state, requests);   // no project: the sheet opens all the same
    editor.show();
    requests.showExportSheet();
    QDialog* sheet = editor.exportSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(editor.editorState().showingExportSheet());
    requests.showExportSheet();
    EXPECT_EQ(editor.exportSheet(), sheet);
    EXPECT_EQ(editor.window()->findChildren<QDialog*>(QStringLiteral("ExportSheetView")).size(), 1);
    sheet->reject();
    EXPECT_FALSE(editor.editorState().showingExportSheet());
    EXPECT_EQ(editor.exportSheet(), nullptr);

    editor.editorState().setShowingAIChat(true);
    ASSERT_NE(editor.chatSheet(), nullptr);
    EXPECT_EQ(editor.chatSheet()->size(), QSize(500, 600));
    editor.editorState().setShowingAIChat(false);
    EXPECT_EQ(editor.chatSheet(), nullptr);

    // No clip selected: the silence sheet opens without content.
    editor.editorState().setShowingSilenceSheet(true);
    ASSERT_NE(editor.silenceSheet(), nullptr);
    EXPECT_EQ(editor.silenceSheet()->objectName(), QString());
}

TEST(MediaDrop, FilesAreSortedByTheirExtensionAlone)
{
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "Footage");
    const struct {
        QUrl file;
        std::optional<MediaKind> kind;
    } cases[] = {
        {fileURL(dir.path() / "Clip.MOV"), MediaKind::video},
        {fileURL(dir.path() / "screen.mkv"), MediaKind::video},
        {fileURL(dir.path() / "track.AIF"), MediaKind::audio},
        {fileURL(dir.path() / "voice.flac"), MediaKind::audio},
        {fileURL(dir.path() / "movie.webm"), std::nullopt},
        {fileURL(dir.path() / "Footage"), std::nullopt},
        {fileURL(dir.path() / "README"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toString().toStdString());
        EXPECT_EQ(MediaDrop::kindOf(c.file), c.kind);
    }

    const QUrl song = fileURL(dir.path() / "song.mp3"), clip = fileURL(dir.path() / "clip.mov"),
               second = fileURL(dir.path() / "b.mp4"), notes = fileURL(dir.path() / "notes.txt");
    const MediaDrop::Plan mixed = MediaDrop::plan({song, clip, notes, second});
    EXPECT_EQ(mixed.videos, QList<QUrl>({clip, second}));
    EXPECT_EQ(mixed.audios, QList<QUrl>({song}));
    EXPECT_FALSE(mixed.onlyUnsupported);
    EXPECT_TRUE(MediaDrop::plan({notes}).onlyUnsupported);
    EXPECT_FALSE(MediaDrop::plan({}).onlyUnsupported);
}

// Drops on a real root state whose import dialog is a fake; the media are real files.
class EditorDropTest : public EditorWidgetTest {
protected:
    EditorDropTest()
    {
        EXPECT_TRUE(makeColorMovie(files("clip.mov").string(), {"red", "blue"}, "160x90", 0.5));
        EXPECT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "libmp3lame",
                               files("song.mp3").string()}));
        std::ofstream(files("notes.txt")) << "not media\n";
        openClips({});
        editor.resize(1200, 700);
        editor.show();
    }
    std::filesystem::path files(const std::string& name) const { return media.path() / name; }
    QUrl url(const std::string& name) const { return fileURL(files(name)); }
    bool importedClips(std::size_t count)
    {
        return waitUntil([&] { return project().timeline.clips.size() == count && !state.isImporting(); });
    }

    TempDir media;
    EditorWidget editor{state, requests};
};

TEST_F(EditorDropTest, OnlyTheWorkAreaTakesFilesAndItsHoverShowsTheOverlay)
{
    EXPECT_FALSE(dragOnto(editor.toolbarRow(), {url("clip.mov")}, false));
    EXPECT_FALSE(dragOnto(editor.toolbarRow(), {url("clip.mov")}, true));
    EXPECT_FALSE(editor.editorState().isDropTargeted());
    // A web address is no file.
    EXPECT_FALSE(dragOnto(editor.emptyState(), {QUrl(QStringLiteral("https://example.com/a.mov"))}, false));

    // Over the empty state, the work area takes it.
    EXPECT_TRUE(dragOnto(editor.emptyState(), {url("clip.mov")}, false));
    EXPECT_TRUE(editor.editorState().isDropTargeted());
    EXPECT_TRUE(editor.dropOverlay()->isVisible());
    QDragLeaveEvent leave;
    QApplication::sendEvent(editor.workArea(), &leave);
    EXPECT_FALSE(editor.editorState().isDropTargeted());
    EXPECT_FALSE(editor.dropOverlay()->isVisible());
    EXPECT_TRUE(project().timeline.clips.empty());
}

// Whichever door imports a sound (the toolbar, the window's menu, a drop), it starts at the
// editor's playhead.
TEST_F(EditorDropTest, EachDoorImportsASoundAtTheEditorsPlayhead)
{
    MenuCommands menu(state, requests, [] {});
    importDialogs.files = {url("song.mp3")};
    const struct {
        const char* door;
        double playhead;
        std::function<void()> import;
    } cases[] = {
        {"the toolbar", 1, [&] { editor.toolbar()->importAudioAction()->trigger(); }},
        {"the menu", 3, [&] { menu.action(MenuCommands::Command::importAudio)->trigger(); }},
        {"a drop", 5, [&] { ASSERT_TRUE(dragOnto(editor.workArea(), {url("song.mp3")}, true)); }},
    };
    std::size_t clips = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.door);
        editor.editorState().setPlayheadTime(c.playhead);
        c.import();
        ASSERT_TRUE(importedClips(++clips));
        ASSERT_TRUE(clip(clips - 1).isAudioOnly());
        EXPECT_EQ(clip(clips - 1).timelineStart.seconds, c.playhead);
    }
}

TEST_F(EditorDropTest, VideosAreImportedFirstAndUndoRemovesTheDroppedClips)
{
    ASSERT_TRUE(dragOnto(editor.emptyState(), {url("song.mp3"), url("clip.mov")}, true));
    EXPECT_FALSE(editor.editorState().isDropTargeted());
    ASSERT_TRUE(importedClips(2));
    EXPECT_FALSE(clip(0).isAudioOnly());
    EXPECT_EQ(std::filesystem::path(clip(0).sourceVideoPath).extension(), ".mov");
    ASSERT_TRUE(clip(1).isAudioOnly());
    EXPECT_EQ(std::filesystem::path(clip(1).sourceAudioPath.value_or("")).extension(), ".mp3");
    EXPECT_FALSE(state.lastError());
    EXPECT_TRUE(editor.showsBody());
    EXPECT_EQ(state.undoStack().undoText(), "Import Media");
    state.undoStack().undo();
    state.undoStack().undo();
    EXPECT_TRUE(project().timeline.clips.empty());
}

TEST_F(EditorDropTest, NothingToImportShowsTheAlertWhoseActionOpensTheVideoDialog)
{
    ASSERT_TRUE(dragOnto(editor.workArea(), {url("notes.txt")}, true));
    ASSERT_TRUE(waitUntil([&] { return state.lastError().has_value(); }));
    EXPECT_EQ(state.lastError()->title, "Unsupported file");
    EXPECT_EQ(state.lastError()->message,
              "Velnor Screen can import MOV, MP4, M4V, MKV video and MP3, M4A, WAV, AIFF, FLAC audio.");
    ASSERT_EQ(actionTitles(*state.lastError()), std::vector<std::string>{"Choose a different file"});
    state.lastError()->recoveryActions[0].handler();
    EXPECT_EQ(importDialogs.asked, std::vector<MediaKind>{MediaKind::video});
    EXPECT_TRUE(project().timeline.clips.empty());

    // With something to import beside it, the text file is skipped without a word.
    state.setLastError(std::nullopt);
    ASSERT_TRUE(dragOnto(editor.workArea(), {url("clip.mov"), url("notes.txt")}, true));
    ASSERT_TRUE(importedClips(1));
    EXPECT_FALSE(state.lastError());
}

// In 2, out 10, start 5, speed 2.
class EditorCommandsTest : public EditorWidgetTest {
protected:
    EditorCommandsTest()
    {
        openClips({clipAt("first", 0, 0, 4), clipAt("target", 5, 2, 10, 2), clipAt("third", 30, 0, 4)});
        editor.resize(1200, 700);
        editor.show();
        editor.editorState().setSelectedClipID(clip(1).id);
    }
    int undoSteps() { return state.undoStack().index(); }

    EditorWidget editor{state, requests};
};

TEST_F(EditorCommandsTest, InAndOutPointsAtThePlayheadInSourceTime)
{
    struct PointCase {
        double playhead;
        std::optional<double> in;   // none: no change and no step
        double out;
    };
    const PointCase cases[] = {
        {7, 6.0, 6.0},
        {20, 9.9, 32.0},
        {3, std::nullopt, 2.1},
    };
    for (const PointCase& c : cases) {
        SCOPED_TRACE(c.playhead);
        editor.editorState().setPlayheadTime(c.playhead);
        const int steps = undoSteps();
        editor.action(EditorWidget::Command::setInPoint)->trigger();
        EXPECT_EQ(clip(1).sourceIn.seconds, c.in.value_or(2.0));
        EXPECT_EQ(clip(1).timelineStart.seconds, 5.0);
        EXPECT_EQ(undoSteps(), steps + (c.in ? 1 : 0));
        if (c.in)
            state.undoStack().undo();
        editor.action(EditorWidget::Command::setOutPoint)->trigger();
        EXPECT_NEAR(clip(1).sourceOut.seconds, c.out, 1e-9);
        state.undoStack().undo();
        EXPECT_EQ(clip(1).sourceOut.seconds, 10.0);
    }
    // I twice at one playhead past the end: the second press finds the point already set.
    editor.editorState().setPlayheadTime(20);
    const int steps = undoSteps();
    editor.action(EditorWidget::Command::setInPoint)->trigger();
    editor.action(EditorWidget::Command::setInPoint)->trigger();
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(state.undoStack().undoText(), "Set In Point");
}

// I and O change the clip's length as a trim does, so they ripple as a trim does: with
// Ripple on the clip after it on its row follows its end, with Ripple off nothing moves.
TEST_F(EditorCommandsTest, InAndOutPointsRippleTheRowAsTheUsersRippleSays)
{
    struct RippleCase {
        EditorWidget::Command command;
        bool ripple;
        double thirdStart;
    };
    // "target" (5 s in, source 2-10 at speed 2) ends at 9; at playhead 7 either point makes it
    // end at 7.
    const RippleCase cases[] = {
        {EditorWidget::Command::setInPoint, true, 28},
        {EditorWidget::Command::setInPoint, false, 30},
        {EditorWidget::Command::setOutPoint, true, 28},
        {EditorWidget::Command::setOutPoint, false, 30},
    };
    for (const RippleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.command == EditorWidget::Command::setInPoint ? "in" : "out")
                                        << (c.ripple ? ", ripple on" : ", ripple off"));
        defaults.setValue(QString::fromLatin1(UserPreferences::rippleEditKey), c.ripple);
        editor.editorState().setPlayheadTime(7);
        const int steps = undoSteps();
        editor.action(c.command)->trigger();
        EXPECT_EQ(undoSteps(), steps + 1);
        EXPECT_EQ(clip(1).timelineStart.seconds, 5.0);
        EXPECT_NEAR(clip(1).timelineStart.seconds + clip(1).timelineDuration().seconds, 7.0, 1e-9);
        EXPECT_NEAR(clip(2).timelineStart.seconds, c.thirdStart, 1e-9);
        EXPECT_EQ(clip(0).timelineStart.seconds, 0.0);
        state.undoStack().undo();
        EXPECT_EQ(clip(2).timelineStart.seconds, 30.0);
    }
}

TEST_F(EditorCommandsTest, DeleteWithRippleOffLeavesAGapAndSelectsTheFirstClipStored)
{
    defaults.setValue(QStringLiteral("velnor.screen.rippleEdit"), false);
    editor.action(EditorWidget::Command::deleteClip)->trigger();
    ASSERT_EQ(project().timeline.clips.size(), 2u);
    EXPECT_EQ(clip(1).timelineStart.seconds, 30.0);   // nothing moved
    EXPECT_EQ(*editor.editorState().selectedClipID(), clip(0).id);
    EXPECT_EQ(state.undoStack().undoText(), "Delete Clip");

    // A stale selection: a step that changes nothing, then the first clip.
    editor.editorState().setSelectedClipID(Uuid::random());
    const int steps = undoSteps();
    editor.action(EditorWidget::Command::deleteClipAlternate)->trigger();
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(project().timeline.clips.size(), 2u);
    EXPECT_EQ(*editor.editorState().selectedClipID(), clip(0).id);
    // I and O on a stale selection do nothing.
    editor.editorState().setSelectedClipID(Uuid::random());
    editor.action(EditorWidget::Command::setInPoint)->trigger();
    editor.action(EditorWidget::Command::setOutPoint)->trigger();
    EXPECT_EQ(undoSteps(), steps + 1);

    // Without a selection the commands are off.
    editor.editorState().setSelectedClipID(std::nullopt);
    for (auto command : {EditorWidget::Command::deleteClip, EditorWidget::Command::deleteClipAlternate,
                         EditorWidget::Command::setInPoint, EditorWidget::Command::setOutPoint})
        EXPECT_FALSE(editor.action(command)->isEnabled());
}

// Delete, I and O on a clip of a locked row change nothing and say why in the timeline's
// status line; the next edit that goes through clears it.
TEST_F(EditorCommandsTest, TheKeysLeaveALockedRowsClipAndSayWhy)
{
    state.currentBundle()->update([](Project& p) { p.timeline.tracks[0].locked = true; });
    editor.editorState().setPlayheadTime(7);
    const Project before = project();
    const int steps = undoSteps();
    auto* status = editor.timeline()->findChild<QLabel*>(QStringLiteral("TimelineStatus"));
    ASSERT_NE(status, nullptr);
    for (auto command : {EditorWidget::Command::deleteClip, EditorWidget::Command::setInPoint,
                         EditorWidget::Command::setOutPoint}) {
        SCOPED_TRACE(static_cast<int>(command));
        editor.editorState().setEditRefusal(std::nullopt);
        editor.action(command)->trigger();
        EXPECT_EQ(project(), before);
        EXPECT_EQ(undoSteps(), steps);
        EXPECT_EQ(*editor.editorState().selectedClipID(), clip(1).id) << "the clip stays selected";
        EXPECT_TRUE(status->isVisible());
        EXPECT_EQ(status->text(),
                  QStringLiteral("The track \"Video 1\" is locked. Unlock it to move, trim, split or delete its clips."));
    }
    state.currentBundle()->update([](Project& p) { p.timeline.tracks[0].locked = false; });
    editor.action(EditorWidget::Command::setInPoint)->trigger();
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_FALSE(status->isVisible());
}

TEST_F(EditorCommandsTest, KeysActOnTheEditorButTypingInATextFieldIsOnlyText)
{
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    editor.setFocus();
    editor.editorState().setPlayheadTime(7);
    QTest::keyClick(&editor, Qt::Key_I);
    EXPECT_EQ(clip(1).sourceIn.seconds, 6.0);
    state.undoStack().undo();

    auto* field = new QLineEdit(editor.inspector());
    field->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_I);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_O);
    EXPECT_EQ(field->text(), "o");
    EXPECT_EQ(clip(1).sourceIn.seconds, 2.0);
    EXPECT_EQ(clip(1).sourceOut.seconds, 10.0);
    EXPECT_EQ(project().timeline.clips.size(), 3u);
    // Even when the shortcut reaches the editor while the field has focus.
    editor.action(EditorWidget::Command::deleteClip)->trigger();
    EXPECT_EQ(project().timeline.clips.size(), 3u);
}

// Every editor key, pressed where the focus is: wherever opening the editor left it, on an
// inspector slider just touched (where the delete keys do nothing), on the preview just
// clicked.
TEST_F(EditorCommandsTest, EveryKeyActsWhereverTheFocusIsInTheEditor)
{
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    auto* timeline = static_cast<TimelineWidget*>(editor.timeline());
    editor.editorState().setPlayheadTime(7);   // inside the selected clip (5 to 9)
    const Uuid target = clip(1).id;

    struct KeyCase {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<bool()> acted;
        std::function<void()> restore;
    };
    const auto undoStep = [&](const char* name, std::function<bool()> changed) {
        return [this, name, changed] { return state.undoStack().undoText() == name && changed(); };
    };
    const auto undo = [&] {
        state.undoStack().undo();
        editor.editorState().setSelectedClipID(target);
    };
    const KeyCase keys[] = {
        {"Ctrl+K", Qt::Key_K, Qt::ControlModifier, undoStep("Split Clip", [&] { return project().timeline.clips.size() == 4; }), undo},
        {"Ctrl+=", Qt::Key_Equal, Qt::ControlModifier, [&] { return timeline->pixelsPerSecond() == 100; },
         [&] { timeline->zoomTimeline(0.8); }},
        {"Ctrl+-", Qt::Key_Minus, Qt::ControlModifier, [&] { return timeline->pixelsPerSecond() == 64; },
         [&] { timeline->zoomTimeline(1.25); }},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier,
         undoStep("Delete Clip", [&] { return project().timeline.clip(target) == nullptr; }), undo},
        {"Delete", Qt::Key_Delete, Qt::NoModifier,
         undoStep("Delete Clip", [&] { return project().timeline.clip(target) == nullptr; }), undo},
        {"I", Qt::Key_I, Qt::NoModifier, undoStep("Set In Point", [&] { return clip(1).sourceIn.seconds == 6.0; }), undo},
        {"O", Qt::Key_O, Qt::NoModifier, undoStep("Set Out Point", [&] { return clip(1).sourceOut.seconds == 6.0; }), undo},
    };

    struct FocusCase {
        const char* name;
        std::function<QWidget*()> focus;   // where the focus is now
    };
    const FocusCase places[] = {
        {"after opening the editor", [] { return QApplication::focusWidget(); }},
        {"an inspector slider",
         [&]() -> QWidget* {
             auto* slider = editor.inspector()->findChild<QSlider*>();
             if (slider == nullptr) {
                 ADD_FAILURE() << "the inspector shows no slider";
                 return nullptr;
             }
             QTest::mouseClick(slider, Qt::LeftButton, {}, slider->rect().center());
             return slider;
         }},
        {"the preview",
         [&]() -> QWidget* {
             QTest::mouseClick(editor.preview(), Qt::LeftButton, {}, QPoint(30, 30));
             return editor.preview();
         }},
    };
    for (const FocusCase& place : places) {
        SCOPED_TRACE(place.name);
        QWidget* focused = place.focus();
        if (focused != nullptr) {
            EXPECT_EQ(QApplication::focusWidget(), focused);
        }
        const bool inInspector = focused != nullptr && editor.inspector()->isAncestorOf(focused);
        for (const KeyCase& c : keys) {
            SCOPED_TRACE(c.name);
            const std::vector<Clip> before = project().timeline.clips;
            QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &editor, c.key, c.modifiers);
            // Working in the inspector, the delete keys are no command on the clip.
            const bool deletes = c.key == Qt::Key_Delete || c.key == Qt::Key_Backspace;
            if (inInspector && deletes) {
                EXPECT_EQ(project().timeline.clips, before);
                continue;
            }
            EXPECT_TRUE(c.acted());
            c.restore();
            EXPECT_EQ(project().timeline.clips, before);
            EXPECT_EQ(timeline->pixelsPerSecond(), 80);
        }
    }

    // An open sheet keeps every key.
    editor.editorState().setShowingExportSheet(true);
    QDialog* sheet = editor.exportSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    const std::vector<Clip> before = project().timeline.clips;
    for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_I, Qt::Key_O})
        QTest::keyClick(sheet, key);
    QTest::keyClick(sheet, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(sheet, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(project().timeline.clips, before);
    EXPECT_EQ(timeline->pixelsPerSecond(), 80);
    sheet->reject();
}

TEST_F(EditorCommandsTest, AFailedAutoZoomKeepsTheTrackAndSaysWhy)
{
    // A damaged event track.
    const std::filesystem::path events = state.currentBundle()->folder() / "media" / "events.json";
    std::ofstream(events) << "{ not json";
    ZoomTrack kept({Keyframe<NormalizedRect>{ProjectTime{1}, NormalizedRect{0.25, 0.25, 0.5, 0.5}}});
    state.currentBundle()->update([&](Project& p) {
        p.timeline.clips[1].sourceEventsPath = "media/events.json";
        p.timeline.clips[1].zoomTrack = kept;
    });
    QSignalSpy analyzing(&editor.editorState(), &EditorState::isAnalyzingZoomChanged);
    requests.retryAutoZoom();
    requests.retryAutoZoom();
    // The damaged track is found at once, so a run may end before the next one begins
    // or after it; either way each "on" has its "off" and the editor ends idle. (The
    // counting itself is the EditorState test below.)
    ASSERT_TRUE(waitUntil([&] { return !editor.editorState().isAnalyzingZoom(); }));
    EXPECT_TRUE(analyzing.count() == 2 || analyzing.count() == 4) << analyzing.count();
    EXPECT_EQ(clip(1).zoomTrack, kept);
    ASSERT_TRUE(editor.editorState().lastAutoZoomMessage());
    EXPECT_FALSE(editor.editorState().lastAutoZoomMessage()->isEmpty());
}

TEST(EditorState, AutoZoomRunsAreCountedAndSettersAnnounceOnlyChanges)
{
    EditorState state;
    QSignalSpy analyzing(&state, &EditorState::isAnalyzingZoomChanged);
    state.beginZoomRun();
    state.beginZoomRun();
    state.endZoomRun();
    EXPECT_TRUE(state.isAnalyzingZoom());
    state.endZoomRun();
    EXPECT_FALSE(state.isAnalyzingZoom());
    EXPECT_EQ(analyzing.count(), 2);
    QSignalSpy playhead(&state, &EditorState::playheadTimeChanged);
    state.setPlayheadTime(2);
    state.setPlayheadTime(2);
    EXPECT_EQ(playhead.count(), 1);
}

} // namespace
