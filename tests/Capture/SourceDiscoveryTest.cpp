/*
 * Checks how a description of the desktop's displays, windows and applications becomes the list of
 * sources a user can record. Each test fills a ShareableContent by hand and passes it to
 * SourceDiscovery::captureSources, so the windows at hand are the test's own and not those of the
 * running desktop. A window is tied to its application by identifier, which is how the owner's
 * kind decides whether the window is offered.
 */
#include "Capture/SourceDiscovery.h"

#include "Platform/X11/ShareableContent.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The defaults describe a window that passes the filters, so a case changes only the property it
// is about. A title of nullopt means the window has none, which is not the same as a blank one.
ClientWindow window(std::uint32_t id, std::optional<std::string> title, std::string app, int width = 400,
                    int height = 300, WindowType type = WindowType::normal)
{
    return ClientWindow{id, std::move(title), std::move(app), PixelRect{10, 20, width, height}, type, std::nullopt, true};
}

// Our own application is windowed just like "notes", so when its windows are dropped the reason
// can only be ownApplicationID.
ShareableContent contentWith(std::vector<ClientWindow> windows)
{
    ShareableContent content;
    content.displays = {DisplayInfo{1, PixelRect{0, 0, 1920, 1080}}};
    content.windows = std::move(windows);
    content.applications = {{"notes", "Notes", ApplicationKind::windowed},
                            {"panel", "Panel", ApplicationKind::panelsOnly},
                            {"locked", "Locked", ApplicationKind::hidden},
                            {"velnor", "VelnorScreen", ApplicationKind::windowed}};
    content.ownApplicationID = "velnor";
    return content;
}

// Needed because contentWith also brings a display and applications, which yield sources of their
// own. The order of the list is kept.
std::vector<CaptureSource> ofKind(const std::vector<CaptureSource>& sources, CaptureSource::Kind kind)
{
    std::vector<CaptureSource> picked;
    std::copy_if(sources.begin(), sources.end(), std::back_inserter(picked),
                 [&](const CaptureSource& s) { return s.kind == kind; });
    return picked;
}

}   // namespace

TEST(SourceDiscovery, OffersOnlyUsefulWindows)
{
    struct Case {
        const char* name;
        ClientWindow window;
        // No value means the window must not be offered at all.
        std::optional<std::string> offeredTitle;
    };
    // The size limit is exclusive and holds for each side: 81 x 81 is kept, while 80 x 500 and 500
    // x 80 are dropped. An empty application identifier drops the window, but one that is merely
    // not in the application list does not.
    const Case cases[] = {
        {"plain window", window(1, "Notes", "notes"), "Notes"},
        {"trims blanks and line breaks", window(2, "  Notes \n", "notes"), "Notes"},
        {"drops a blank title", window(3, "   ", "notes"), std::nullopt},
        {"drops a window without a title", window(4, std::nullopt, "notes"), std::nullopt},
        {"drops Window", window(5, "Window", "notes"), std::nullopt},
        {"keeps window in lower case", window(6, "window", "notes"), "window"},
        {"drops Focus Proxy", window(7, "Focus Proxy", "notes"), std::nullopt},
        {"keeps 81 x 81", window(8, "A", "notes", 81, 81), "A"},
        {"drops 80 wide", window(9, "A", "notes", 80, 500), std::nullopt},
        {"drops 80 high", window(10, "A", "notes", 500, 80), std::nullopt},
        {"drops a panel", window(11, "A", "notes", 400, 300, WindowType::panel), std::nullopt},
        {"drops a menu", window(12, "A", "notes", 400, 300, WindowType::menu), std::nullopt},
        {"keeps the desktop", window(13, "A", "notes", 400, 300, WindowType::desktop), "A"},
        {"drops a window without an application", window(14, "A", ""), std::nullopt},
        {"drops our own windows", window(15, "Recorder", "velnor"), std::nullopt},
        {"drops a hidden owner", window(17, "A", "locked"), std::nullopt},
        {"keeps a panels-only owner", window(18, "Panel window", "panel"), "Panel window"},
        {"keeps an unlisted owner", window(19, "Stray", "unlisted"), "Stray"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The content holds a single window, so the result has either none or one.
        const auto windows = ofKind(SourceDiscovery::captureSources(contentWith({c.window})), CaptureSource::Kind::window);
        if (!c.offeredTitle) {
            EXPECT_TRUE(windows.empty());
            continue;
        }
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0].title, *c.offeredTitle);
        EXPECT_EQ(windows[0].id, "window-" + std::to_string(c.window.windowID));
        EXPECT_EQ(windows[0].windowID, c.window.windowID);
        // The application identifier stays unset on a window source even though the window has an
        // owner.
        EXPECT_EQ(windows[0].appBundleID, std::nullopt);
        EXPECT_EQ(windows[0].pixelSize, (Size{double(c.window.frame.width), double(c.window.frame.height)}));
    }
}

TEST(SourceDiscovery, DescribesDisplaysWindowsAndApplications)
{
    // Two displays of different sizes show which one an application takes its size from: the
    // first, 1512 x 982.
    ShareableContent content = contentWith({window(42, "Notes", "notes")});
    content.displays = {DisplayInfo{2, PixelRect{0, 0, 1512, 982}}, DisplayInfo{3, PixelRect{1512, 0, 800, 600}}};
    const auto sources = SourceDiscovery::captureSources(content);
    // The comparison covers the order too: displays, then windows, then applications. Of the four
    // applications only "notes" is left, as the others are panels-only, hidden or our own.
    const std::vector<CaptureSource> expected = {
        {"display-2", CaptureSource::Kind::display, "Display 2", "1512 \u00d7 982", {1512, 982}, 2u, std::nullopt, std::nullopt},
        {"display-3", CaptureSource::Kind::display, "Display 3", "800 \u00d7 600", {800, 600}, 3u, std::nullopt, std::nullopt},
        {"window-42", CaptureSource::Kind::window, "Notes", "Notes", {400, 300}, std::nullopt, 42u, std::nullopt},
        {"app-notes", CaptureSource::Kind::app, "Notes", "notes", {1512, 982}, std::nullopt, std::nullopt, "notes"},
    };
    EXPECT_EQ(sources, expected);
    EXPECT_EQ(rawValue(CaptureSource::Kind::app), "app");
    EXPECT_EQ(fromRawValue<CaptureSource::Kind>("window"), CaptureSource::Kind::window);
    // An unknown name gives no value instead of falling back to some kind.
    EXPECT_EQ(fromRawValue<CaptureSource::Kind>("screen"), std::nullopt);
}

TEST(SourceDiscovery, ListsRegularApplicationsSortedWithoutDuplicates)
{
    // Six entries give three sources: the second "a.alpha" is a duplicate by identifier, so the
    // first title stays, and the panels-only entry and the one with an empty identifier are
    // dropped. No display is set, which brings in the default size checked at the end.
    ShareableContent content;
    content.applications = {{"z.zoom", "zoom", ApplicationKind::windowed},
                            {"a.alpha", "Alpha", ApplicationKind::windowed},
                            {"b.beta", "beta", ApplicationKind::windowed},
                            {"a.alpha", "Alpha again", ApplicationKind::windowed},
                            {"p.panel", "Panel", ApplicationKind::panelsOnly},
                            {"", "Nameless", ApplicationKind::windowed}};
    const auto apps = SourceDiscovery::captureSources(content);
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[0].title, "Alpha");
    EXPECT_EQ(apps[1].title, "beta");
    EXPECT_EQ(apps[2].title, "zoom");
    for (const CaptureSource& app : apps)
        EXPECT_EQ(app.pixelSize, (Size{1920, 1080})) << "no display: the default size";
}
