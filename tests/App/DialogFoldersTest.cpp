#include "TestSupport/AppFixtures.h"
#include "App/UserFolders.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

QString shown(const std::filesystem::path& folder) { return QString::fromStdString(folder.string()); }

// The home folder moved to a temporary one while it lives, with its Videos and Music.
struct TemporaryHome {
    TempDir home;
    QByteArray before = qgetenv("HOME");

    TemporaryHome()
    {
        std::filesystem::create_directories(home / "Videos");
        std::filesystem::create_directories(home / "Music");
        qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    }
    ~TemporaryHome() { qputenv("HOME", before); }
};

// The root state's open and import dialogs, as the fixture's dialog answers them.
class DialogFoldersTest : public ::testing::Test, protected AppFixture {
protected:
    TemporaryHome home;
    AppState state{environment()};
};

} // namespace

// Each dialog opens in the user's folder for what it picks, then where the user last chose
// something in it while that folder still exists; one dialog's folder is not another's.
TEST_F(DialogFoldersTest, EachDialogStartsInItsFolderAndThenWhereTheUserLastChose)
{
    const std::filesystem::path recordings = dir.path() / "Recordings";
    std::filesystem::create_directories(recordings);
    state.setRecordingsRootDirectory(recordings);
    state.openProject(makeBundle("Open"));
    ASSERT_NE(state.currentBundle(), nullptr);

    enum class Dialog { open, importVideo, importAudio };
    struct Case {
        const char* name;
        Dialog dialog;
        std::filesystem::path first;
    };
    const Case cases[] = {
        {"Open: the recordings folder", Dialog::open, recordings},
        {"Import Video: Videos", Dialog::importVideo, home.home / "Videos"},
        {"Import Audio: Music", Dialog::importAudio, home.home / "Music"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path elsewhere = dir.path() / ("Elsewhere " + std::to_string(&c - cases));
        std::filesystem::create_directories(elsewhere);
        // Asks the dialog once, answered with `chosen` (inside `elsewhere`) or cancelled;
        // gives the folder it was opened in.
        const auto ask = [&](bool choose) {
            projectDialogs = {};
            importDialogs = {};
            if (c.dialog == Dialog::open) {
                if (choose) {
                    const std::filesystem::path bundle = elsewhere / "Chosen.velnorscreen";
                    if (!std::filesystem::exists(bundle))
                        std::filesystem::rename(makeBundle("Chosen"), bundle);
                    projectDialogs.chosen = bundle;
                }
                EXPECT_TRUE(waitForFuture(state.openProject()));
                EXPECT_EQ(projectDialogs.startFolders.size(), 1u);
                return projectDialogs.startFolders.empty() ? QString() : projectDialogs.startFolders.front();
            }
            if (choose)
                importDialogs.files = {QUrl::fromLocalFile(shown(elsewhere / "missing.media"))};
            state.setLastError(std::nullopt);
            c.dialog == Dialog::importVideo ? state.presentImportVideoPanel() : state.presentImportAudioPanel(ProjectTime{0});
            if (choose) {
                EXPECT_TRUE(waitUntil([&] { return state.lastError().has_value(); })) << "the missing file is refused";
            }
            EXPECT_EQ(importDialogs.startFolders.size(), 1u);
            return importDialogs.startFolders.empty() ? QString() : importDialogs.startFolders.front();
        };
        EXPECT_EQ(ask(false), shown(c.first)) << "a cancelled dialog keeps nothing";
        EXPECT_EQ(ask(true), shown(c.first));
        EXPECT_EQ(ask(false), shown(elsewhere));
        std::filesystem::remove_all(elsewhere);
        EXPECT_EQ(ask(false), shown(c.first)) << "a folder that is gone is not offered";
    }
}

// Without the folder of its kind a dialog opens in the home folder, never in the folder the
// program was started in.
TEST_F(DialogFoldersTest, AMissingFolderFallsBackToHome)
{
    std::filesystem::remove_all(home.home / "Music");
    state.setRecordingsRootDirectory(dir.path() / "Not made yet");
    EXPECT_TRUE(waitForFuture(state.openProject()));
    state.presentImportAudioPanel(ProjectTime{0});
    const std::vector<QString> expected{QDir::homePath()};
    EXPECT_EQ(projectDialogs.startFolders, expected);
    EXPECT_EQ(importDialogs.startFolders, expected);
    EXPECT_NE(QDir::homePath(), QDir::currentPath());
}
