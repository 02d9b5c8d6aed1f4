#pragma once

#include "Support/AppClock.h"
#include "Live/LockKeyWatcher.h"

#include <QObject>
#include <QPoint>
#include <QRect>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UserSettings;

// One display as the switcher sees it: its name and its frame in the pointer's
// coordinates.
struct DisplayArea {
    std::string name;
    QRect frame;
};

// Follows the display under the pointer and, once the pointer has rested on a new display
// for `debounceMs`, hands the scene mapped to that display to the installed switcher, at
// most once per `throttleMs`, unless the display is ignored, switching is off or locked.
// F12 toggles the lock from anywhere. The six settings are kept in UserSettings. Main
// thread only; each property signals only a change of its value.
class LiveCursorAutoSwitch : public QObject {
    Q_OBJECT
public:
    // What the switcher watches and where it keeps its settings.
    struct Environment {
        UserSettings* defaults = nullptr;
        AppClock* clock = nullptr;
        // The displays in the platform's order; the first one containing the pointer wins.
        std::function<std::vector<DisplayArea>()> displays;
        // None when the position cannot be read now.
        std::function<std::optional<QPoint>()> pointer;
        std::function<std::unique_ptr<LockKeyWatcher>(LockKeyWatcher::Handler)> watchLockKey;

        // The user's settings, the system clock, QGuiApplication's screens (by
        // QScreen::name()), the X pointer and the desktop's F12.
        static Environment desktop();
    };

    // Called with a scene name; returns at once.
    using SceneSwitcher = std::function<void(const std::string& sceneName)>;

    // The user-default keys.
    static constexpr const char* enabledKey = "cursorAutoSwitchEnabled";
    static constexpr const char* sceneMappingsKey = "cursorSceneMappings";
    static constexpr const char* ignoredDisplaysKey = "cursorIgnoredDisplays";
    static constexpr const char* debounceKey = "cursorDebounceMs";
    static constexpr const char* throttleKey = "cursorThrottleMs";
    static constexpr const char* lockedKey = "cursorAutoSwitchLocked";

    // How often the pointer is read while tracking: X reports no motion to a listener
    // that does not grab the pointer.
    static constexpr std::chrono::milliseconds pointerPollInterval{50};

    // Restores the six settings (writing them back), starts watching F12 and, when
    // enabled, starts tracking.
    explicit LiveCursorAutoSwitch(Environment environment);
    LiveCursorAutoSwitch();   // Environment::desktop()
    ~LiveCursorAutoSwitch() override;

    // The settings. Every assignment, even of the same value, saves all six.
    bool isEnabled() const { return isEnabled_; }
    void setIsEnabled(bool enabled);   // then starts (true) or stops (false) tracking
    const std::map<std::string, std::string>& sceneMappings() const { return sceneMappings_; }
    void setSceneMappings(std::map<std::string, std::string> mappings);
    const std::vector<std::string>& ignoredDisplayNames() const { return ignoredDisplayNames_; }
    void setIgnoredDisplayNames(std::vector<std::string> names);
    std::int64_t debounceMs() const { return debounceMs_; }
    void setDebounceMs(std::int64_t milliseconds);
    std::int64_t throttleMs() const { return throttleMs_; }
    void setThrottleMs(std::int64_t milliseconds);
    bool isLocked() const { return isLocked_; }
    void setIsLocked(bool locked);

    // The displays as the switcher sees them now, in the platform's order (the settings
    // sheet offers their names).
    std::vector<DisplayArea> displays() const;

    // The display under the pointer when last looked at; none when it was on no display.
    const std::optional<std::string>& currentDisplay() const { return currentDisplay_; }

    // Set by the root state.
    void setCurrentSceneSwitcher(SceneSwitcher switcher) { currentSceneSwitcher_ = std::move(switcher); }

    void saveSettings();
    // Restarts tracking; the display already under the pointer is not a change.
    void startTracking();
    // Stops reading the pointer and cancels a pending switch.
    void stopTracking();

signals:
    void isEnabledChanged();
    void sceneMappingsChanged();
    void ignoredDisplayNamesChanged();
    void debounceMsChanged();
    void throttleMsChanged();
    void isLockedChanged();
    void currentDisplayChanged();

private:
    void restoreSettings();
    void pollPointer();
    void checkDisplay(QPoint position);
    void attemptSwitch();
    void lockKey(bool isDown);

    Environment environment_;
    bool isEnabled_ = false;
    std::map<std::string, std::string> sceneMappings_;
    std::vector<std::string> ignoredDisplayNames_;
    std::int64_t debounceMs_ = 200;
    std::int64_t throttleMs_ = 1000;
    bool isLocked_ = false;
    std::optional<std::string> currentDisplay_;
    std::optional<std::chrono::steady_clock::time_point> lastSwitchTime_;   // none: never switched
    std::unique_ptr<AppClock::Scheduled> debounce_;
    std::unique_ptr<AppClock::Scheduled> nextPoll_;   // set while tracking
    bool lockKeyHeld_ = false;                         // a press while held is the key repeating
    SceneSwitcher currentSceneSwitcher_;
    std::unique_ptr<LockKeyWatcher> lockKeyWatcher_;
};
