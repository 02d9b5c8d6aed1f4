/*
 * Checks what the application asks of the desktop: revealing an item in the file manager, starting
 * a settings program, and the recovery actions that errors offer for these. A fake file manager, a
 * catcher of opened URLs and a script that leaves a marker file receive the requests, so a test
 * sees exactly what was asked for. Requests arrive asynchronously, so tests wait for a signal or
 * the marker before they look. Error tests compare titles and action order, and some then call the
 * handlers.
 */
#include "App/AppErrors.h"
#include "TestSupport/AppFixtures.h"
#include "TestSupport/FakeFileManager.h"
#include "App/RevealInFileManager.h"
#include "App/SettingsProgram.h"

#include "Strings/StringCatalog.h"

#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Percent-encodes the path the way the file manager is expected to receive it, so a space becomes
// %20.
QString fileURL(const std::filesystem::path& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString(QUrl::FullyEncoded);
}

class DesktopActionsTest : public ::testing::Test, protected AppFixture {};

TEST_F(DesktopActionsTest, RevealAsksTheFileManagerToSelectTheItem)
{
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.isRegistered());
    // Catches the fallback of opening a folder; it must stay empty while a file manager answers.
    OpenedUrls opened;
    QSignalSpy shown(&fileManager, &FakeFileManager::itemsShown);
    const std::filesystem::path item = dir.path() / "My Project.velnorscreen";

    revealInFileManager(item / "");   // a trailing separator names the same folder
    ASSERT_TRUE(waitForSignal(shown));
    EXPECT_EQ(fileManager.shown.front(), QStringList{fileURL(item)});
    EXPECT_TRUE(fileURL(item).contains("My%20Project"));
    EXPECT_TRUE(opened.urls.empty());
}

// No fake file manager is created here, so the request has to fall back. The folder opened is the
// parent, Project.velnorscreen, and not the media item itself.
TEST_F(DesktopActionsTest, WithoutAFileManagerRevealOpensTheFolderThatHoldsTheItem)
{
    OpenedUrls opened;
    QSignalSpy openedSpy(&opened, &OpenedUrls::opened);
    const std::filesystem::path item = dir.path() / "Project.velnorscreen" / "media";

    revealInFileManager(item);
    ASSERT_TRUE(waitForSignal(openedSpy));
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls.front(), QUrl::fromLocalFile(QString::fromStdString((dir.path() / "Project.velnorscreen").string())));
}

// An executable script named `name` in `folder` that writes its arguments to `marker`.
void makeProgram(const std::filesystem::path& folder, const std::string& name, const std::filesystem::path& marker)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path program = folder / name;
    // The temporary stream closes at the end of this statement, so the script is complete before
    // anything runs it. The marker path sits in single quotes and must not contain one itself.
    std::ofstream(program) << "#!/bin/sh\necho started > '" << marker.string() << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

// The name decides, not the execute permission: a runnable script called unknown-settings is
// passed over, while systemsettings in the same folder is found. Handing find() the folder list
// keeps the machine's own programs out of the result.
TEST_F(DesktopActionsTest, OnlyAKnownSettingsProgramIsFoundAndStarted)
{
    const std::filesystem::path bin = dir.path() / "bin";
    const std::filesystem::path marker = dir.path() / "started.txt";
    makeProgram(bin, "unknown-settings", marker);
    EXPECT_EQ(SettingsProgram::find({QString::fromStdString(bin.string())}), std::nullopt);

    makeProgram(bin, "systemsettings", marker);
    const std::optional<SettingsProgram> found = SettingsProgram::find({QString::fromStdString(bin.string())});
    ASSERT_TRUE(found);
    // Both scripts write the same marker, so this check is what tells which of them the handler
    // will start.
    EXPECT_EQ(found->executable, QString::fromStdString((bin / "systemsettings").string()));

    AppError::RecoveryAction open = RecoveryActions::openSystemSettings(*found);
    EXPECT_EQ(open.title, "Open Settings");
    open.handler();
    // The program runs as a separate process, so its marker may appear some time after the handler
    // returns.
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(marker); }));
}

// The description alone marks a permission problem, in either letter case, as "Permission" and
// "DENIED" show. The last row has fitting words but no program, and then no settings action is
// offered.
TEST_F(DesktopActionsTest, StartFailureOffersSettingsOnlyForAPermissionWithAProgram)
{
    // Never started here, since only the titles of the actions are compared.
    const SettingsProgram program{QStringLiteral("/usr/bin/true")};
    struct Case {
        const char* name;
        std::string description;
        bool hasProgram;
        bool offersSettings;
    };
    const Case cases[] = {
        {"permission", "Screen recording Permission is missing", true, true},
        {"denied", "Access DENIED by the X server", true, true},
        {"not authorized", "Client is not authorized to connect", true, true},
        {"tcc", "TCC refused", true, true},
        {"other failure", "The display went away", true, false},
        {"no settings program", "permission missing", false, false},
    };
    AppState state(environment());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AppError error = AppErrors::startRecording(c.description, state, [](AppState&) {},
                                                         c.hasProgram ? std::optional(program) : std::nullopt);
        EXPECT_EQ(error.title, localizedString("app.error.startRecording"));
        EXPECT_EQ(error.message, c.description);
        // Compared in order: the two fixed actions come first and the settings action, when
        // offered, goes last.
        std::vector<std::string> expected{"Try again", "Change source"};
        if (c.offersSettings)
            expected.push_back("Open Settings");
        EXPECT_EQ(actionTitles(error), expected);
    }
}

TEST_F(DesktopActionsTest, RecordingErrorsCarryTheirActions)
{
    AppState state(environment());
    int retries = 0;
    const auto retry = [&retries](AppState&) { ++retries; };
    const std::filesystem::path media = dir.path() / "P.velnorscreen" / "media";
    struct Case {
        const char* name;
        AppError error;
        std::string title;
        std::vector<std::string> actions;
    };
    // The handlers below are called by position in this table, so a new row belongs at the end.
    const Case cases[] = {
        {"no source", AppErrors::noSource(state), "No Source Selected", {"Pick a source"}},
        {"no file", AppErrors::recordingFailed(state, retry), "Recording Failed", {"Try again"}},
        {"stop failed, project open", AppErrors::stopRecording("Writer failed", media), "Couldn't Stop Recording",
         {"Open Recording in File Manager"}},
        {"stop failed, no project", AppErrors::stopRecording("Writer failed", std::nullopt), "Couldn't Stop Recording", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.title, c.title);
        EXPECT_EQ(actionTitles(c.error), c.actions);
    }

    cases[0].error.recoveryActions[0].handler();
    EXPECT_EQ(state.screen(), AppScreen::sourcePicker);
    cases[1].error.recoveryActions[0].handler();
    EXPECT_EQ(retries, 1);

    // Created only now, because the third handler is the one that reveals a folder.
    FakeFileManager fileManager;
    QSignalSpy shown(&fileManager, &FakeFileManager::itemsShown);
    cases[2].error.recoveryActions[0].handler();
    ASSERT_TRUE(waitForSignal(shown));
    EXPECT_EQ(fileManager.shown.front(), QStringList{fileURL(media)});
}

TEST_F(DesktopActionsTest, HandlersDoNothingOnceTheRootStateIsGone)
{
    int retries = 0;
    // Declared outside the inner scope so that the error and its handlers outlive the root state,
    // as an error still on show might.
    AppError error;
    {
        AppState state(environment());
        error = AppErrors::startRecording("denied", state, [&retries](AppState&) { ++retries; }, std::nullopt);
    }
    // Calling each handler must neither retry nor touch the destroyed state.
    for (const AppError::RecoveryAction& action : error.recoveryActions)
        action.handler();
    EXPECT_EQ(retries, 0);
}

} // namespace
