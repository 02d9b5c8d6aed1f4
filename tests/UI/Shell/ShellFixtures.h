#pragma once

#include "TestSupport/AppFixtures.h"
#include "UI/Design/DarkAppearance.h"
#include "UI/Shell/ViewRequests.h"

#include <QImage>
#include <QWidget>

#include <filesystem>

// A root state over temporary settings and bundles, with the clock the shell's delays run
// on, dressed as the application dresses itself, and the requests a window would make of
// the views it holds.
struct ShellFixture : AppFixture {
    ShellFixture()
    {
        applyDarkAppearance(*qApp);
        environmentValue = environment();
        // Update checks go to a closed port on this machine, never to the maker's server.
        environmentValue.updateChecker.updateURL = QUrl(QStringLiteral("http://127.0.0.1:9/api/screen-version.json"));
        // A user who has taken the editor tour: its overlay would take every click. The
        // tour's own tests remove this.
        defaults.setValue(QStringLiteral("velnor.screen.editorTutorialCompleted"), true);
    }

    // Opens a bundle with one clip and returns its folder.
    std::filesystem::path openSampleProject(AppState& state, const std::string& name = "Shell")
    {
        Project project = sampleProject(name);
        project.timeline.clips.push_back(sampleClip("one", 0, 0, 5));
        const std::filesystem::path folder = makeBundle(name, project);
        state.openProject(folder);
        return folder;
    }

    static void screenshot(QWidget& widget, const char* name)
    {
        const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(widget.grab().save(QString::fromStdString((folder / name).string()), "PNG"));
    }

    AppEnvironment environmentValue;
    ManualClock shellClock;

    ViewRequests requests;
};
