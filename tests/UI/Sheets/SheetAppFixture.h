#pragma once

#include "TestSupport/Workers.h"
#include "App/AppState.h"
#include "App/RecentProjectsStore.h"
#include "App/ExportQueueController.h"
#include "Live/LiveState.h"
#include "Platform/Settings/UserSettings.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/WidgetApplication.h"

#include <QThreadPool>

#include <memory>

// A root state over settings, recent projects and bundles in a temporary folder, with
// nothing of the desktop: the sheets only read and edit projects and settings.
struct SheetAppFixture {
    struct QuietExportPanel final : ExportQueueController {
        void notifyJobEnqueued(ExportQueue&) override {}
        void scheduleAutoHide() override {}
        void show(ExportQueue&, bool) override {}
        void hide(bool, bool) override {}
        bool isPanelVisible() const override { return false; }
    };

    SheetAppFixture() { ensureDarkWidgetApplication(); }
    ~SheetAppFixture() { waitForWorkers(); }

    AppEnvironment environment()
    {
        AppEnvironment environment;
        environment.defaults = &defaults;
        environment.recentProjects = &recents;
        environment.exportQueueController = &exportPanel;
        environment.makeLiveState = [] { return std::make_unique<LiveState>(); };
        return environment;
    }

    TempDir dir;
    UserSettings defaults{QString::fromStdString((dir.path() / "settings.ini").string())};
    RecentProjectsStore recents{defaults, [] { return Date{}; }};
    QuietExportPanel exportPanel;
};
