#pragma once

#include "App/AppState.h"
#include "App/ExportQueueController.h"
#include "TestSupport/FakeObsServer.h"
#include "Live/LiveCursorAutoSwitch.h"
#include "Live/LiveState.h"
#include "TestSupport/ManualClock.h"
#include "Live/ObsLiveClient.h"
#include "TestSupport/WaitUntil.h"
#include "Platform/Settings/UserSettings.h"
#include "TestSupport/TempDir.h"
#include "UI/Live/LiveView.h"
#include "TestSupport/WidgetApplication.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct IdleExportPanel final : ExportQueueController {
    void notifyJobEnqueued(ExportQueue&) override {}
    void scheduleAutoHide() override {}
    void show(ExportQueue&, bool) override {}
    void hide(bool, bool) override {}
    bool isPanelVisible() const override { return false; }
};

// GetSceneList's reply for scenes in display order (OBS lists the bottom scene first).
inline nlohmann::json sceneList(const std::vector<std::string>& names, std::optional<std::string> current = std::nullopt)
{
    nlohmann::json scenes = nlohmann::json::array();
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        scenes.push_back({{"sceneName", *name}});
    nlohmann::json data = {{"scenes", scenes}};
    if (current)
        data["currentProgramSceneName"] = *current;
    return data;
}

// A root state over settings in a temporary folder, whose cursor switcher sees the
// displays "Left" and "Right" and a pointer the test moves, and the live screen over it
// on a clock the test moves. OBS's own settings are read from obsConfigFolder when the
// root state is made.
class LiveScreenTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ensureDarkWidgetApplication(); }

    LiveScreenTest() { open(); }

    // The root state and the screen, made anew.
    void open()
    {
        view.reset();
        app.reset();
        AppEnvironment environment;
        environment.defaults = &defaults;
        environment.exportQueueController = &exportPanel;
        environment.makeLiveState = [this] {
            LiveCursorAutoSwitch::Environment desk{&defaults, &clock, [this] { return displays; }, [this] { return pointer; },
                                                   [](LockKeyWatcher::Handler) { return std::unique_ptr<LockKeyWatcher>{}; }};
            return std::make_unique<LiveState>(std::make_unique<LiveCursorAutoSwitch>(std::move(desk)), obsConfigFolder);
        };
        app = std::make_unique<AppState>(std::move(environment));
        view = std::make_unique<LiveView>(*app, clock);
        view->resize(1000, 760);
    }

    LiveState& state() const { return app->liveState(); }
    LiveCursorAutoSwitch& switcher() const { return state().cursorTracker(); }

    // Shown and active, so that its keys reach it.
    void showView()
    {
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    void pointAt(const FakeObsServer& peer, std::string password = {}, bool authRequired = false)
    {
        state().setConfig({"127.0.0.1", peer.port(), std::move(password), authRequired});
    }

    // Shows the screen and connects through its button; returns once the peer has answered
    // what the client asks on connecting, so that later events of the peer come after those
    // answers.
    bool connectTo(const FakeObsServer& peer)
    {
        if (!view->isVisible())
            showView();
        pointAt(peer);
        view->connectionButton()->click();
        return waitUntil([this] { return state().connectionState().is<LiveState::ConnectionState::Connected>(); })
               && syncWith(peer);
    }

    // Returns once `peer` has received everything the client sent before this call (one
    // connection keeps its order): a mute request for an input no test uses is the mark.
    bool syncWith(const FakeObsServer& peer)
    {
        const auto marks = [&peer] {
            std::size_t count = 0;
            for (const nlohmann::json& request : peer.requests("ToggleInputMute"))
                count += request["requestData"]["inputName"] == kSyncMark ? 1 : 0;
            return count;
        };
        const std::size_t before = marks();
        app->ensureLiveClient().toggleMute(kSyncMark);
        return waitUntil([&] { return marks() == before + 1; });
    }

    static std::size_t requestCount(const FakeObsServer& peer, const std::string& type) { return peer.requests(type).size(); }

    static void screenshot(QWidget& widget, const std::string& name)
    {
        const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
        std::filesystem::create_directories(folder);
        QCoreApplication::processEvents();   // pending layout requests
        ASSERT_TRUE(widget.grab().save(QString::fromStdString((folder / name).string()), "PNG"));
    }

    static constexpr const char* kSyncMark = "velnor-test-sync";

    TempDir dir;
    std::filesystem::path obsConfigFolder = dir.path() / "obs-config";
    UserSettings defaults{QString::fromStdString((dir.path() / "settings.ini").string())};
    ManualClock clock;
    std::vector<DisplayArea> displays{{"Left", QRect(0, 0, 1920, 1080)}, {"Right", QRect(1920, 0, 1280, 1024)}};
    std::optional<QPoint> pointer = QPoint(100, 100);
    IdleExportPanel exportPanel;
    std::unique_ptr<AppState> app;
    std::unique_ptr<LiveView> view;
};

// A widget of `type` below `root` by object name.
template <class Widget>
Widget* part(const QWidget& root, const char* name)
{
    return root.findChild<Widget*>(QString::fromLatin1(name));
}
