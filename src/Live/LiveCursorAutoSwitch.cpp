/*
 * Chains timers on one thread to turn pointer positions into scene switches: pollPointer reads the
 * pointer and rearms itself, checkDisplay maps the position to a display and arms the debounce
 * when that display changes, and attemptSwitch applies the last conditions before calling the
 * installed switcher. The constructor loads the settings, and each setter writes the whole set
 * back. The free functions above the class code supply the desktop environment: screens in device
 * pixels, a lazily opened X connection, and conversions between stored variants and standard
 * containers.
 */
#include "Live/LiveCursorAutoSwitch.h"

#include "Support/ObservedValue.h"
#include "Platform/Settings/UserSettings.h"
#include "Platform/X11/DesktopState.h"
#include "Support/Log.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>

namespace {

const Log liveCursorAutoSwitchLog{"LiveCursorAutoSwitch"};

// Without a QGuiApplication the list is empty, so checkDisplay finds the pointer on no display.
std::vector<DisplayArea> applicationScreens()
{
    std::vector<DisplayArea> displays;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return displays;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Qt keeps a screen's origin in device pixels and scales only its size; the X
        // pointer is in device pixels.
        const QRect geometry = screen->geometry();
        // With a ratio of 2, a 1920x1080 geometry at (3840, 0) becomes a 3840x2160 frame still at
        // (3840, 0).
        const QSize size = (QSizeF(geometry.size()) * screen->devicePixelRatio()).toSize();
        displays.push_back({screen->name().toStdString(), QRect(geometry.topLeft(), size)});
    }
    return displays;
}

// The X pointer, through one connection opened on first use on the main thread.
std::function<std::optional<QPoint>()> desktopPointer()
{
    struct Reader {
        std::unique_ptr<DesktopState> desktop;
        bool unavailable = false;
    };
    // std::function needs a copyable target and a unique_ptr is not one; sharing the reader also
    // gives all copies of the function one connection and one failure flag.
    auto reader = std::make_shared<Reader>();
    return [reader]() -> std::optional<QPoint> {
        if (reader->unavailable)
            return std::nullopt;
        if (!reader->desktop) {
            auto opened = DesktopState::open();
            if (!opened) {
                // A failed open is final for this reader, so the message is logged once and not at
                // every poll. That includes a failed reopening after a lost connection.
                reader->unavailable = true;
                liveCursorAutoSwitchLog.info("The pointer cannot be followed: {}", opened.error().message);
                return std::nullopt;
            }
            reader->desktop = std::move(*opened);
        }
        auto position = reader->desktop->pointer();
        if (!position) {
            reader->desktop.reset();   // the connection is gone: open a new one next time
            return std::nullopt;
        }
        return QPoint(position->x, position->y);
    };
}

// One entry that is not a string discards the whole map, and restoreSettings then starts from an
// empty one.
std::optional<std::map<std::string, std::string>> loadStringMap(const UserSettings& defaults, const char* key)
{
    const QVariant stored = defaults.value(key);
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    std::map<std::string, std::string> map;
    const QVariantMap entries = stored.toMap();
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        if (entry.value().typeId() != QMetaType::QString)
            return std::nullopt;
        map[entry.key().toStdString()] = entry.value().toString().toStdString();
    }
    return map;
}

// A stored string "DP-1" gives {"DP-1"}. Types other than string and string list give none, which
// restoreSettings turns into an empty list.
std::optional<std::vector<std::string>> loadStringList(const UserSettings& defaults, const char* key)
{
    const QVariant stored = defaults.value(key);
    // The INI format writes a one-entry list as a plain string.
    if (stored.typeId() == QMetaType::QString)
        return std::vector<std::string>{stored.toString().toStdString()};
    if (stored.typeId() != QMetaType::QStringList)
        return std::nullopt;
    std::vector<std::string> list;
    for (const QString& name : stored.toStringList())
        list.push_back(name.toStdString());
    return list;
}

QVariantMap toVariantMap(const std::map<std::string, std::string>& map)
{
    QVariantMap variant;
    for (const auto& [display, scene] : map)
        variant.insert(QString::fromStdString(display), QString::fromStdString(scene));
    return variant;
}

QStringList toStringList(const std::vector<std::string>& list)
{
    QStringList strings;
    for (const std::string& name : list)
        strings.append(QString::fromStdString(name));
    return strings;
}

}   // namespace

// applicationScreens is passed as a function, so the screens are read afresh at each call;
// desktopPointer() is called here once, and the function it returns keeps the connection between
// polls.
LiveCursorAutoSwitch::Environment LiveCursorAutoSwitch::Environment::desktop()
{
    return {&UserSettings::shared(), &AppClock::system(), applicationScreens, desktopPointer(),
            LockKeyWatcher::watchDesktop};
}

LiveCursorAutoSwitch::LiveCursorAutoSwitch() : LiveCursorAutoSwitch(Environment::desktop()) {}

// The settings come first because a lock key report toggles isLocked_ and saves all six settings:
// before the restore it would overwrite the stored values with the member defaults.
LiveCursorAutoSwitch::LiveCursorAutoSwitch(Environment environment) : environment_(std::move(environment))
{
    restoreSettings();
    lockKeyWatcher_ = environment_.watchLockKey([this](bool isDown) { lockKey(isDown); });
    if (isEnabled_)
        startTracking();
}

// Members go in reverse order of declaration: lockKeyWatcher_ first, so no key report reaches a
// half-destroyed object, then the two scheduled calls, and environment_ last.
LiveCursorAutoSwitch::~LiveCursorAutoSwitch() = default;

// Reads every key before saveSettings overwrites them, and puts a default where a value is absent.
// The members are assigned directly, so no change signal is emitted.
void LiveCursorAutoSwitch::restoreSettings()
{
    const UserSettings& defaults = *environment_.defaults;
    const std::optional<bool> enabled = defaults.boolValue(enabledKey);
    const auto mappings = loadStringMap(defaults, sceneMappingsKey);
    const auto ignored = loadStringList(defaults, ignoredDisplaysKey);
    const std::optional<qint64> debounce = defaults.integerValue(debounceKey);
    const std::optional<qint64> throttle = defaults.integerValue(throttleKey);
    const std::optional<bool> locked = defaults.boolValue(lockedKey);
    isEnabled_ = enabled.value_or(false);
    sceneMappings_ = mappings.value_or(std::map<std::string, std::string>{});
    ignoredDisplayNames_ = ignored.value_or(std::vector<std::string>{});
    debounceMs_ = debounce.value_or(200);
    throttleMs_ = throttle.value_or(1000);
    isLocked_ = locked.value_or(false);
    saveSettings();
}

void LiveCursorAutoSwitch::saveSettings()
{
    UserSettings& defaults = *environment_.defaults;
    defaults.setValue(enabledKey, isEnabled_);
    defaults.setValue(sceneMappingsKey, toVariantMap(sceneMappings_));
    defaults.setValue(ignoredDisplaysKey, toStringList(ignoredDisplayNames_));
    // std::int64_t is long on 64-bit Linux, a type QVariant has no constructor for; naming qint64
    // avoids an ambiguous conversion.
    defaults.setValue(debounceKey, QVariant::fromValue<qint64>(debounceMs_));
    defaults.setValue(throttleKey, QVariant::fromValue<qint64>(throttleMs_));
    defaults.setValue(lockedKey, isLocked_);
}

// Assigning true while already enabled still restarts tracking, which drops a pending switch.
void LiveCursorAutoSwitch::setIsEnabled(bool enabled)
{
    assignAndAnnounce(*this, isEnabled_, enabled, &LiveCursorAutoSwitch::isEnabledChanged);
    saveSettings();
    if (enabled)
        startTracking();
    else
        stopTracking();
}

void LiveCursorAutoSwitch::setSceneMappings(std::map<std::string, std::string> mappings)
{
    assignAndAnnounce(*this, sceneMappings_, std::move(mappings), &LiveCursorAutoSwitch::sceneMappingsChanged);
    saveSettings();
}

void LiveCursorAutoSwitch::setIgnoredDisplayNames(std::vector<std::string> names)
{
    assignAndAnnounce(*this, ignoredDisplayNames_, std::move(names), &LiveCursorAutoSwitch::ignoredDisplayNamesChanged);
    saveSettings();
}

// A debounce already running keeps the delay it was armed with; the new value counts from the next
// display change.
void LiveCursorAutoSwitch::setDebounceMs(std::int64_t milliseconds)
{
    assignAndAnnounce(*this, debounceMs_, milliseconds, &LiveCursorAutoSwitch::debounceMsChanged);
    saveSettings();
}

// Read only when a switch is attempted, so a new value also applies to the time since the last
// switch.
void LiveCursorAutoSwitch::setThrottleMs(std::int64_t milliseconds)
{
    assignAndAnnounce(*this, throttleMs_, milliseconds, &LiveCursorAutoSwitch::throttleMsChanged);
    saveSettings();
}

// Locking does not cancel a pending debounce. attemptSwitch checks the lock when it fires, so
// unlocking before then lets the switch through.
void LiveCursorAutoSwitch::setIsLocked(bool locked)
{
    assignAndAnnounce(*this, isLocked_, locked, &LiveCursorAutoSwitch::isLockedChanged);
    saveSettings();
}

std::vector<DisplayArea> LiveCursorAutoSwitch::displays() const
{
    return environment_.displays();
}

// The first poll runs at once instead of after an interval. On the very first start
// currentDisplay_ is none, so the display under the pointer counts as a change and arms the
// debounce.
void LiveCursorAutoSwitch::startTracking()
{
    stopTracking();
    pollPointer();
}

// Resetting a handle cancels its call. currentDisplay_ and lastSwitchTime_ are kept, so the
// throttle carries on across a restart.
void LiveCursorAutoSwitch::stopTracking()
{
    nextPoll_.reset();
    debounce_.reset();
}

void LiveCursorAutoSwitch::pollPointer()
{
    // Armed before the pointer is read: a listener to currentDisplayChanged may call stopTracking,
    // and rearming afterwards would undo that.
    nextPoll_ = environment_.clock->schedule(pointerPollInterval, [this] { pollPointer(); });
    // An unreadable position leaves the current display and a running debounce as they are.
    if (const std::optional<QPoint> position = environment_.pointer())
        checkDisplay(*position);
}

void LiveCursorAutoSwitch::checkDisplay(QPoint position)
{
    std::optional<std::string> display;
    for (const DisplayArea& area : environment_.displays()) {
        if (area.frame.contains(position)) {
            display = area.name;
            break;
        }
    }
    // Moving within one display returns here without touching the debounce, so the delay runs from
    // arrival on the display, not from the last motion.
    if (display == currentDisplay_)
        return;
    assignAndAnnounce(*this, currentDisplay_, display, &LiveCursorAutoSwitch::currentDisplayChanged);
    // With a 200 ms debounce, reaching one display at 0 ms and another at 150 ms gives a single
    // attempt at 350 ms, for the second. Moving onto no display only cancels.
    debounce_.reset();
    if (display)
        debounce_ = environment_.clock->schedule(std::chrono::milliseconds(debounceMs_), [this] { attemptSwitch(); });
}

void LiveCursorAutoSwitch::attemptSwitch()
{
    debounce_.reset();
    if (!currentDisplay_ || isLocked_ || !isEnabled_)
        return;
    const std::string& display = *currentDisplay_;
    if (std::find(ignoredDisplayNames_.begin(), ignoredDisplayNames_.end(), display) != ignoredDisplayNames_.end())
        return;
    const auto now = environment_.clock->now();
    // With a throttle of 1000 ms and a switch at 5000, an attempt at 5900 is dropped and one at
    // 6000 passes. A dropped attempt is not queued for later.
    if (lastSwitchTime_ && now - *lastSwitchTime_ < std::chrono::milliseconds(throttleMs_))
        return;
    const auto mapping = sceneMappings_.find(display);
    if (mapping == sceneMappings_.end())
        return;
    // Recorded only once a mapping is found, so resting on an unmapped display does not use up the
    // throttle.
    lastSwitchTime_ = now;
    if (currentSceneSwitcher_)
        currentSceneSwitcher_(mapping->second);
}

// Toggles on the change from released to held: press, press, release toggles once, and the release
// readies the next press.
void LiveCursorAutoSwitch::lockKey(bool isDown)
{
    const bool repeat = isDown && lockKeyHeld_;
    lockKeyHeld_ = isDown;
    if (isDown && !repeat)
        setIsLocked(!isLocked_);
}
