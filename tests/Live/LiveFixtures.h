#pragma once

#include "Live/LiveCursorAutoSwitch.h"
#include "Live/LiveState.h"
#include "TestSupport/ManualClock.h"
#include "TestSupport/WaitUntil.h"
#include "Platform/Settings/UserSettings.h"
#include "TestSupport/TempDir.h"

#include <memory>

// A switcher that sees no display, no pointer and no key: for tests of everything else.
inline LiveCursorAutoSwitch::Environment quietEnvironment(UserSettings& defaults, AppClock& clock)
{
    return {&defaults, &clock, [] { return std::vector<DisplayArea>{}; }, [] { return std::optional<QPoint>{}; },
            [](LockKeyWatcher::Handler) { return std::unique_ptr<LockKeyWatcher>{}; }};
}

struct GuiApplication {
    GuiApplication() { ensureGuiApplication(); }
};

// A live state with its settings in a temporary folder, on a clock the test moves.
struct LiveFixture {
    GuiApplication application;
    TempDir dir;
    UserSettings defaults{QString::fromStdString((dir.path() / "settings.ini").string())};
    ManualClock clock;
    LiveState state{std::make_unique<LiveCursorAutoSwitch>(quietEnvironment(defaults, clock)), dir.path() / "config"};
};
