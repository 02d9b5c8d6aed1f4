/*
 * Builds the list of things to record from a snapshot of the X11 desktop: displays first, then
 * windows in the order given, then applications sorted by name. Windows and applications are
 * joined by window class, which gives a window its application's name and kind. The program's own
 * class is left out of both. The prefix in each id keeps a display and a window with the same
 * number apart.
 */
#include "Capture/SourceDiscovery.h"

#include "Platform/X11/OwnWindows.h"
#include "Platform/X11/ShareableContent.h"

#include <fmt/format.h>

#include <QCollator>
#include <QString>

#include <algorithm>
#include <map>

namespace {

// Both sides must exceed this many pixels for a window to be offered.
constexpr int kSmallestWindowSide = 80;

// The casts cut off any fraction and keep decimals out of the text: 1919.9 is shown as 1919.
std::string sizeText(double width, double height)
{
    return fmt::format("{} \u00d7 {}", static_cast<long long>(width), static_cast<long long>(height));
}

std::string trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

}   // namespace

namespace SourceDiscovery {

// Matched whole and with case, after trimming: "Window" is dropped, "Window 2" and "window" stay.
const std::set<std::string>& junkWindowTitles()
{
    static const std::set<std::string> titles{"Window", "Focus Proxy"};
    return titles;
}

std::vector<CaptureSource> captureSources(const ShareableContent& content)
{
    const std::string& ownID = content.ownApplicationID;
    std::map<std::string, ApplicationKind> kinds;
    std::map<std::string, std::string> names;
    for (const ApplicationInfo& app : content.applications) {
        if (app.windowClass.empty())
            continue;
        // When several entries share a class, the last one decides both kind and name.
        kinds[app.windowClass] = app.kind;
        names[app.windowClass] = app.applicationName;
    }

    std::vector<CaptureSource> sources;
    for (const DisplayInfo& display : content.displays) {
        const std::string number = std::to_string(display.displayID);
        sources.push_back(CaptureSource{"display-" + number, CaptureSource::Kind::display, "Display " + number,
                                        sizeText(display.frame.width, display.frame.height),
                                        Size{double(display.frame.width), double(display.frame.height)},
                                        display.displayID, std::nullopt, std::nullopt});
    }

    for (const ClientWindow& window : content.windows) {
        const std::string& owner = window.applicationID;
        if (owner.empty() || owner == ownID)
            continue;
        // Panels, menus, splashes, notifications and tooltips are nothing a user records alone.
        if (window.type != WindowType::normal && window.type != WindowType::desktop)
            continue;
        // Only a class known to be hidden is refused. A window whose class is not in the
        // application list passes, and shows that class as its subtitle.
        if (auto kind = kinds.find(owner); kind != kinds.end() && kind->second == ApplicationKind::hidden)
            continue;
        const std::string title = trimmed(window.title.value_or(""));
        if (title.empty() || junkWindowTitles().contains(title))
            continue;
        // One short side is enough to drop a window: 400 x 80 goes, 81 x 81 stays.
        if (window.frame.width <= kSmallestWindowSide || window.frame.height <= kSmallestWindowSide)
            continue;
        const auto name = names.find(owner);
        sources.push_back(CaptureSource{"window-" + std::to_string(window.windowID), CaptureSource::Kind::window, title,
                                        name == names.end() ? owner : name->second,
                                        Size{double(window.frame.width), double(window.frame.height)}, std::nullopt,
                                        window.windowID, std::nullopt});
    }

    // An application has no rectangle of its own here, so the first display's size stands in, or
    // 1920 x 1080 when there is no display.
    const Size appSize = content.displays.empty()
                             ? Size{1920, 1080}
                             : Size{double(content.displays.front().frame.width), double(content.displays.front().frame.height)};
    std::vector<ApplicationInfo> apps = content.applications;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Ignores case, so "firefox" sorts before "GIMP". Being stable, it leaves entries with equal
    // names in their original order.
    std::stable_sort(apps.begin(), apps.end(), [&](const ApplicationInfo& a, const ApplicationInfo& b) {
        return collator.compare(QString::fromStdString(a.applicationName), QString::fromStdString(b.applicationName)) < 0;
    });
    std::set<std::string> offered;
    for (const ApplicationInfo& app : apps) {
        const std::string& id = app.windowClass;
        if (id.empty() || id == ownID)
            continue;
        // Stricter than for windows: the kind has to be windowed, not merely something other than
        // hidden.
        if (auto kind = kinds.find(id); kind == kinds.end() || kind->second != ApplicationKind::windowed)
            continue;
        // One card per class. The first entry in sorted order gives the title, while the kind
        // checked above came from the last entry in the unsorted list.
        if (!offered.insert(id).second)
            continue;
        sources.push_back(CaptureSource{"app-" + id, CaptureSource::Kind::app, app.applicationName, id, appSize,
                                        std::nullopt, std::nullopt, id});
    }
    return sources;
}

}   // namespace SourceDiscovery

// Asks the X11 side on each call; no answer is stored here.
bool displayRecordingsLeaveOutOwnWindows() { return ownWindowsCanBeKeptOutOfDisplays(); }
