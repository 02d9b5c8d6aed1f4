/*
 * Checks how F12 presses reach a watcher's callback and whether they still arrive at the window. A
 * window that counts the key presses it receives stands at the end of the delivery path, so a
 * consumed key shows up in the reports but not in the window's list.
 */
#include "Live/LiveFixtures.h"
#include "Live/LockKeyWatcher.h"

#include "Support/Log.h"

#include <QKeyEvent>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

class KeyCountingWindow : public QWindow {
public:
    std::vector<int> keysPressed;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keysPressed.push_back(static_cast<QKeyEvent*>(event)->key());
        return QWindow::event(event);
    }
};

// Delivery is synchronous, so reports can be checked without waiting. Unlike QTest::keyClick, this
// can mark an event as auto-repeat.
void sendKey(QWindow& window, QEvent::Type type, Qt::Key key, bool autoRepeat = false)
{
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(&window, &event);
}

TEST(LockKeyWatcher, TheApplicationsF12IsConsumedAndEachPressReportedOnce)
{
    ensureGuiApplication();
    std::vector<bool> reports;
    auto watcher = LockKeyWatcher::watchApplication([&](bool isDown) { reports.push_back(isDown); });
    KeyCountingWindow window;
    QTest::keyClick(&window, Qt::Key_F12);             // through the platform's delivery
    sendKey(window, QEvent::KeyPress, Qt::Key_F12);
    sendKey(window, QEvent::KeyRelease, Qt::Key_F12, true);   // the key repeating
    sendKey(window, QEvent::KeyPress, Qt::Key_F12, true);
    sendKey(window, QEvent::KeyRelease, Qt::Key_F12);
    QTest::keyClick(&window, Qt::Key_F11);
    // The click gives down and up, the manual press and release give the second pair, and the
    // repeat events between them add nothing.
    EXPECT_EQ(reports, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(window.keysPressed, std::vector<int>{Qt::Key_F11});

    // Destroying the watcher ends the watch: F12 reaches the window again and the reports stay at
    // four.
    watcher.reset();
    QTest::keyClick(&window, Qt::Key_F12);
    EXPECT_EQ(window.keysPressed, (std::vector<int>{Qt::Key_F11, Qt::Key_F12}));
    EXPECT_EQ(reports.size(), 4u);
}

TEST(LockKeyWatcher, WithoutAnXServerOnlyTheApplicationIsWatchedWhichIsLoggedOnce)
{
    ensureGuiApplication();
    qunsetenv("DISPLAY");
    // Static, so that the sink, a lambda without captures, can reach it.
    static std::vector<std::string> lines;
    Log::setSink([](std::string_view line) { lines.emplace_back(line); });
    std::vector<bool> reports;
    auto first = LockKeyWatcher::watchDesktop([&](bool isDown) { reports.push_back(isDown); });
    // A second watcher falls back in the same way but must not log the line again.
    LockKeyWatcher::watchDesktop([](bool) {}).reset();
    Log::setSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("[LiveCursorAutoSwitch] F12 works only in this application's windows")) << lines[0];

    KeyCountingWindow window;
    QTest::keyClick(&window, Qt::Key_F12);
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    EXPECT_TRUE(window.keysPressed.empty());
}

}   // namespace
