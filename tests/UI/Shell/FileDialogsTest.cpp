/*
 * Runs the application's own project and import dialogs through AppState and checks what gets
 * opened or imported. The dialogs are modal, so the call that opens one does not return until it
 * is closed. A test therefore queues a zero timer first; it fires inside the dialog's own event
 * loop, finds the dialog as the active modal widget, fills it in and closes it.
 */
#include "TestSupport/AppFixtures.h"
#include "App/UserFolders.h"
#include "TestSupport/FfmpegTool.h"
#include "UI/Shell/ImportPanel.h"
#include "UI/Shell/ProjectOpenDialog.h"

#include <QDir>
#include <QTimer>

#include <fstream>

#include <gtest/gtest.h>

namespace {

// Creates the folder when needed and accepts one that is already there, so callers need no set-up
// of their own.
std::filesystem::path screenshotFolder()
{
    const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}

// Answers the next modal dialog: chooses `path` in it, or cancels it when there is none.
struct DialogAnswer {
    // Empty means that the dialog is cancelled.
    std::optional<std::filesystem::path> path;
    // Goes up only when a ProjectOpenDialog was really found, so 0 afterwards means that none
    // appeared in time.
    int dialogsSeen = 0;
    std::optional<std::string> screenshot;   // a file name in the build's screenshots folder

    // Call this before the code that opens the dialog. The timer keeps a pointer to this object,
    // so the answer must live until the timer has fired.
    void arm()
    {
        QTimer::singleShot(0, [this] {
            // Another kind of modal widget, or none, gives null here; it is left alone and not
            // counted.
            auto* dialog = qobject_cast<ProjectOpenDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            ++dialogsSeen;
            if (path) {
                // The order matters: select, take the picture while the choice is visible, then
                // accept, which closes the dialog.
                dialog->selectFile(QString::fromStdString(path->string()));
                if (screenshot)
                    dialog->grab().save(QString::fromStdString((screenshotFolder() / *screenshot).string()));
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
    }
};

// The root state with the application's own dialogs, driven as a user would.
class FileDialogsTest : public ::testing::Test, protected AppFixture {
protected:
    // Takes the fixture's environment and replaces the two choosers with the real dialogs, so
    // AppState reaches them by its usual route.
    AppEnvironment dialogEnvironment()
    {
        AppEnvironment env = environment();
        env.chooseProject = [](const QString& start) { return ProjectOpenDialog::choose(start); };
        env.chooseImportFiles = [](MediaKind kind, const QString& start) { return ImportPanel::choose(kind, start); };
        return env;
    }

    AppState state{dialogEnvironment()};
};

} // namespace

TEST_F(FileDialogsTest, TheProjectDialogTakesABundleOrItsProjectFile)
{
    const std::filesystem::path first = makeBundle("First");
    const std::filesystem::path second = makeBundle("Second");
    // A project is open from the start, so the cancelled case has something to leave in place.
    state.openProject(first);
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> chosen;
        std::filesystem::path opened;
    };
    // The rows build on each other: First is open, the folder row switches to Second, the
    // project.json row goes back to First, and cancelling leaves First open.
    const Case cases[] = {
        {"the bundle folder", second, second},
        {"its project.json", first / "project.json", first},
        {"cancelled", std::nullopt, first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's distance from the start of the array numbers the picture, so the first is
        // project-open-dialog-0.png.
        DialogAnswer answer{c.chosen, 0, std::string("project-open-dialog-") + std::to_string(&c - cases) + ".png"};
        answer.arm();
        ASSERT_TRUE(waitForFuture(state.openProject()));
        EXPECT_EQ(answer.dialogsSeen, 1);
        EXPECT_EQ(state.currentBundle()->folder(), c.opened);
        EXPECT_EQ(state.lastError(), std::nullopt);
    }
}

// Two files chosen together are imported in order.
TEST_F(FileDialogsTest, TheImportDialogTakesSeveralFiles)
{
    state.openProject(makeBundle("Dialog"));
    TempDir media;
    ASSERT_TRUE(makeColorMovie((media / "a.mp4").string(), {"red", "blue"}, "160x90", 1));
    ASSERT_TRUE(makeColorMovie((media / "b.tmp.mp4").string(), {"red", "blue"}, "160x90", 1));
    // The movie is written under an .mp4 name and renamed afterwards, so the import meets a second
    // extension.
    std::filesystem::rename(media / "b.tmp.mp4", media / "b.mov");
    // A file that is no movie lies beside the two, though it is not among those chosen.
    std::ofstream(media / "notes.txt") << "this is not a movie\n";

    QString title;
    QString button;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QString start;
    QTimer::singleShot(0, [&] {
        auto* panel = qobject_cast<ImportPanel*>(QApplication::activeModalWidget());
        // A failed assertion here leaves the lambda, not the test, which would go on to the checks
        // below.
        ASSERT_NE(panel, nullptr);
        title = panel->windowTitle();
        button = panel->labelText(QFileDialog::Accept);
        mode = panel->fileMode();
        start = panel->directory().absolutePath();
        panel->setDirectory(QString::fromStdString(media.path().string()));
        // Several names are given the way QFileDialog's name field takes them: each in quotes,
        // with a space between.
        panel->selectFile(QStringLiteral("\"a.mp4\" \"b.mov\""));
        panel->grab().save(QString::fromStdString((screenshotFolder() / "import-video-dialog.png").string()));
        // QFileDialog's accept is protected; through the QDialog base it can be called from here.
        static_cast<QDialog*>(panel)->accept();
    });
    state.presentImportVideoPanel();
    // The import carries on after the dialog has closed, so both clips are waited for before the
    // list is read.
    ASSERT_TRUE(waitUntil([&] { return state.currentBundle()->project().timeline.clips.size() == 2; }));

    EXPECT_EQ(title, "Import Video");
    EXPECT_EQ(button, "Import");
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    EXPECT_EQ(start, QDir(userFolder(UserFolder::videos)).absolutePath());
    EXPECT_NE(start, QDir::currentPath());
    const std::vector<Clip>& clips = state.currentBundle()->project().timeline.clips;
    // The clip names drop the extension, and their order is the order of choice.
    EXPECT_EQ(clips[0].name, "a");
    EXPECT_EQ(clips[1].name, "b");

    const QString music = QDir(userFolder(UserFolder::music)).absolutePath();
    // This panel is built but not shown; its title, filters and folder are set by the constructor.
    ImportPanel audio(MediaKind::audio, music);
    EXPECT_EQ(audio.windowTitle(), "Import Audio");
    EXPECT_EQ(audio.nameFilters(), QStringList{"Audio (*.aif *.aiff *.flac *.m4a *.mp3 *.wav)"});
    EXPECT_EQ(audio.directory().absolutePath(), music) << "the folder it is given";
}
