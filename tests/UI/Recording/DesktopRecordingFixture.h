#pragma once

#include "Capture/CaptureEngine.h"
#include "Capture/InputTrackers.h"
#include "Capture/ScreenStream.h"
#include "UI/Shell/ShellFixtures.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/WindowManager.h"
#include "UI/Shell/ContentView.h"
#include "UI/Recording/RecordingHUDPanelController.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

// The real xcb platform on the test X server.
inline void ensureX11Application()
{
    if (QCoreApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        ensureWidgetApplication();
    }
}

inline std::string xwininfo(WId window) { return commandOutput("xwininfo -id " + std::to_string(window)).value_or(""); }
inline bool isViewable(WId window) { return xwininfo(window).find("Map State: IsViewable") != std::string::npos; }

// Where the X server has the window: absolute top-left corner and size.
inline QRect serverGeometry(WId window)
{
    const QString info = QString::fromStdString(xwininfo(window));
    const auto field = [&info](const char* name) {
        const QRegularExpression pattern(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name)));
        return pattern.match(info).captured(1).toInt();
    };
    return {field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")};
}

// A root state recording for real (capture engine, input trackers, discovery) on the test
// X server under a window manager that the fixture starts and stops itself (so it holds
// the X server alone), with the recording panel handed the main window by the test.
struct DesktopRecordingFixture : ShellFixture {
    DesktopRecordingFixture()
    {
        ensureX11Application();
        environmentValue.makeCaptureEngine = [] {
            return std::make_unique<CaptureEngine>(inputTrackersFactory(), screenStreamFactory());
        };
        environmentValue.discoverSources = [] { return CaptureEngine::discoverSources(); };
        PermissionsState granted;
        granted.screenRecording = PermissionsState::Status::granted;
        environmentValue.refreshPermissions = [granted] { return QtFuture::makeReadyFuture(granted); };
        environmentValue.recordingHUD = &hud;
        defaults.setValue(ContentView::hasCompletedOnboardingKey, true);
    }

    WindowManager windowManager;
    RecordingHUDPanelController hud;
};
