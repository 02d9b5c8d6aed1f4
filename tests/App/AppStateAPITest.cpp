/*
 * Checks the link between the API server, the automation port and the root state. Values set
 * through the port show up in the state, and the server reads the same state for its replies.
 * Opening and stopping return futures, which are waited for before their effect is checked.
 */
#include "TestSupport/ApiFixture.h"

#include "App/AppStateAPI.h"
#include "TestSupport/ProjectSamples.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

using AppStateAPITest = ApiFixture;

TEST_F(AppStateAPITest, TheServerReadsTheRootStateAndFindsItGoneWithIt)
{
    state->openProject(makeBundle("Wired"));
    state->setScreen(AppScreen::editor);
    const RawHttpReply status = get(port, "/status");
    ASSERT_EQ(status.status, 200);
    EXPECT_EQ(status.json()["hasProject"], true);
    EXPECT_EQ(status.json()["projectName"], "Wired");
    EXPECT_EQ(status.json()["screen"], "editor");

    // Destroys the root state while the server goes on listening, so requests must still be
    // answered, with a 503 instead of a read of a dead object.
    state.reset();
    const RawHttpReply gone = get(port, "/status");
    EXPECT_EQ(gone.status, 503);
    EXPECT_EQ(gone.json(), (json{{"error", "App not available"}}));
}

TEST_F(AppStateAPITest, SettingsAndReadsGoThroughToTheRootState)
{
    AutomationPort* app = state->automationPort().get();
    ASSERT_NE(app, nullptr);
    // No project is open yet, and the port reports that as null.
    EXPECT_EQ(app->currentBundle(), nullptr);
    app->setSelectedSourceID("display-1");
    app->setIncludesCamera(true);
    app->setRecordingsRootDirectory(dir.path() / "Elsewhere");
    EXPECT_EQ(state->selectedSourceID(), "display-1");
    EXPECT_TRUE(state->includesCamera());
    EXPECT_EQ(state->recordingsRootDirectory(), dir.path() / "Elsewhere");

    // The project file is read on a worker; the open ends on the main thread.
    QFuture<void> opened = app->openProject(makeBundle("Opened"));
    ASSERT_TRUE(waitUntil([&] { return opened.isFinished(); }));
    ASSERT_NE(state->currentBundle(), nullptr);
    // The very same bundle object, not a second copy of the project.
    EXPECT_EQ(app->currentBundle(), state->currentBundle().get());
    EXPECT_EQ(app->screen(), AppScreen::editor);

    // Without a recording the stop completes at once and changes nothing.
    QFuture<void> stopped = app->stopCapture();
    EXPECT_TRUE(waitUntil([&] { return stopped.isFinished(); }));
    EXPECT_EQ(state->screen(), AppScreen::editor);
}

} // namespace
