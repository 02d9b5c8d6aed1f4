#include "Platform/X11/OwnWindows.h"
#include "Platform/X11/ScreenGrabber.h"
#include "Platform/X11/ShareableContent.h"

#include "TestSupport/TestWindows.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const ClientWindow* findWindow(const ShareableContent& content, std::uint32_t id)
{
    auto it = std::find_if(content.windows.begin(), content.windows.end(),
                           [&](const ClientWindow& w) { return w.windowID == id; });
    return it == content.windows.end() ? nullptr : &*it;
}

const ApplicationInfo* findApplication(const ShareableContent& content, const std::string& id)
{
    auto it = std::find_if(content.applications.begin(), content.applications.end(),
                           [&](const ApplicationInfo& a) { return a.windowClass == id; });
    return it == content.applications.end() ? nullptr : &*it;
}

QImage grab(const GrabTarget& target)
{
    auto grabber = ScreenGrabber::open(target);
    EXPECT_TRUE(grabber) << (grabber ? "" : grabber.error().message);
    if (!grabber)
        return {};
    auto frame = (*grabber)->grab();
    EXPECT_TRUE(frame) << (frame ? "" : frame.error().message);
    return frame ? *frame : QImage();
}

const PixelRect kScreen{0, 0, 1920, 1080};

}   // namespace

// The same windows are found whether the window manager publishes an EWMH client list or
// only marks its clients with WM_STATE.
TEST(ShareableContent, FindsTheTestWindowsWithTitlesClassesAndLayers)
{
    for (const bool clientList : {false, true}) {
        SCOPED_TRACE(clientList ? "EWMH client list" : "WM_STATE");
        TestWindows windows;
        ASSERT_TRUE(windows.connected());
        const auto notes = windows.create({"Notes", "NotesApp", Qt::red, 100, 120, 400, 300});
        const auto untitled = windows.create({std::nullopt, "NotesApp", Qt::green, 600, 120, 200, 200});
        const auto dock = windows.create({"Panel", "PanelApp", Qt::blue, 0, 1040, 1920, 40, "_NET_WM_WINDOW_TYPE_DOCK"});
        const auto unicode = windows.create({"Café × 2", "Other", Qt::white, 900, 500, 150, 90});
        if (clientList)
            windows.publishClientList();

        const auto content = fetchShareableContent();
        ASSERT_TRUE(content) << content.error().message;
        ASSERT_EQ(content->displays.size(), 1u);
        EXPECT_EQ(content->displays[0].displayID, 1u);
        EXPECT_EQ(content->displays[0].frame, kScreen);
        EXPECT_EQ(content->displays[0].scaleFactor, 1.0);

        struct Expected { std::uint32_t id; std::optional<std::string> title; std::string app; PixelRect frame; WindowType type; };
        const Expected expected[] = {
            {notes, "Notes", "NotesApp", {100, 120, 400, 300}, WindowType::normal},
            {untitled, std::nullopt, "NotesApp", {600, 120, 200, 200}, WindowType::normal},
            {dock, "Panel", "PanelApp", {0, 1040, 1920, 40}, WindowType::panel},
            {unicode, "Café × 2", "Other", {900, 500, 150, 90}, WindowType::normal},
        };
        for (const Expected& e : expected) {
            const ClientWindow* found = findWindow(*content, e.id);
            ASSERT_NE(found, nullptr) << e.app;
            EXPECT_EQ(found->title, e.title);
            EXPECT_EQ(found->applicationID, e.app);
            EXPECT_EQ(found->frame, e.frame);
            EXPECT_EQ(found->type, e.type);
            EXPECT_TRUE(found->mapped);
        }
        ASSERT_NE(findApplication(*content, "NotesApp"), nullptr);
        EXPECT_EQ(findApplication(*content, "NotesApp")->kind, ApplicationKind::windowed);
        ASSERT_NE(findApplication(*content, "PanelApp"), nullptr);
        EXPECT_EQ(findApplication(*content, "PanelApp")->kind, ApplicationKind::panelsOnly);
        EXPECT_TRUE(content->ownApplicationID.empty());
    }
}

TEST(ScreenGrabber, DisplayGrabShowsTheWindowsColors)
{
    TestWindows windows;
    ASSERT_TRUE(windows.connected());
    windows.create({"Red", "Colours", QColor(220, 30, 30), 100, 100, 300, 200});
    windows.create({"Blue", "Colours", QColor(30, 40, 220), 500, 100, 300, 200});
    const QImage frame = grab({GrabTarget::Kind::display, kScreen, 0, {}, 1920, 1080});
    ASSERT_EQ(frame.size(), QSize(1920, 1080));
    EXPECT_TRUE(nearColor(pixelColor(frame, 250, 200), QColor(220, 30, 30)));
    EXPECT_TRUE(nearColor(pixelColor(frame, 650, 200), QColor(30, 40, 220)));

    // A part of the screen: the frame is that part only.
    const QImage part = grab({GrabTarget::Kind::display, {500, 100, 300, 200}, 0, {}, 300, 200});
    ASSERT_EQ(part.size(), QSize(300, 200));
    EXPECT_TRUE(nearColor(pixelColor(part, 0, 0), QColor(30, 40, 220)));
    EXPECT_TRUE(nearColor(pixelColor(part, 299, 199), QColor(30, 40, 220)));
}

// A display frame may be the shared memory the server wrote: every frame still held keeps
// its own pixels while later grabs go on (more of them than the grabber keeps memory for),
// and memory taken again once its frame is released shows the screen of that grab.
TEST(ScreenGrabber, HeldDisplayFramesKeepTheirPixelsWhileLaterGrabsGoOn)
{
    TestWindows windows;
    ASSERT_TRUE(windows.connected());
    auto grabber = ScreenGrabber::open({GrabTarget::Kind::display, kScreen, 0, {}, 1920, 1080});
    ASSERT_TRUE(grabber) << grabber.error().message;
    const QColor colors[] = {QColor(220, 30, 30), QColor(30, 200, 40),  QColor(30, 40, 220), QColor(230, 220, 20),
                              QColor(20, 210, 210), QColor(200, 20, 200), QColor(120, 60, 10), QColor(250, 250, 250)};
    const auto showOnTop = [&](const QColor& color) { windows.create({"Layer", "Layers", color, 200, 200, 300, 200}); };

    std::vector<QImage> held;
    for (const QColor& color : colors) {
        showOnTop(color);
        auto frame = (*grabber)->grab();
        ASSERT_TRUE(frame) << frame.error().message;
        held.push_back(*frame);
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        ASSERT_EQ(held[i].size(), QSize(1920, 1080));
        EXPECT_TRUE(nearColor(pixelColor(held[i], 350, 300), colors[i])) << "frame " << i;
    }
    held.clear();

    for (const QColor& color : colors) {
        showOnTop(color);
        auto frame = (*grabber)->grab();
        ASSERT_TRUE(frame) << frame.error().message;
        EXPECT_TRUE(nearColor(pixelColor(*frame, 350, 300), color)) << color.name().toStdString();
    }
}

TEST(ScreenGrabber, CoveredWindowShowsItsOwnPixels)
{
    TestWindows windows;
    ASSERT_TRUE(windows.connected());
    const auto covered = windows.create({"Under", "Under", QColor(0, 200, 0), 300, 300, 400, 300});
    windows.create({"Over", "Over", QColor(200, 0, 200), 250, 250, 500, 400});
    const QImage frame = grab({GrabTarget::Kind::window, kScreen, covered, {}, 400, 300});
    ASSERT_EQ(frame.size(), QSize(400, 300));
    for (auto [x, y] : {std::pair{0, 0}, {200, 150}, {399, 299}}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(nearColor(pixelColor(frame, x, y), QColor(0, 200, 0)));
    }
    // The screen itself shows the covering window there.
    const QImage screen = grab({GrabTarget::Kind::display, kScreen, 0, {}, 1920, 1080});
    EXPECT_TRUE(nearColor(pixelColor(screen, 500, 450), QColor(200, 0, 200)));
}

// Only the application's own windows are composed, on black, at their screen positions,
// even where another application's window lies on top of them.
TEST(ScreenGrabber, ApplicationGrabShowsOnlyThatApplication)
{
    TestWindows windows;
    ASSERT_TRUE(windows.connected());
    windows.create({"One", "Alpha", QColor(250, 120, 0), 100, 100, 300, 300});
    windows.create({"Two", "Alpha", QColor(0, 180, 250), 1000, 600, 200, 150});
    windows.create({"Other", "Beta", QColor(250, 250, 0), 300, 200, 400, 400});
    windows.publishClientList();
    const QImage frame = grab({GrabTarget::Kind::application, kScreen, 0, "Alpha", 1920, 1080});
    ASSERT_EQ(frame.size(), QSize(1920, 1080));
    struct Probe { const char* name; int x; int y; QColor color; };
    const Probe probes[] = {
        {"first window", 150, 150, QColor(250, 120, 0)},
        {"first window under Beta", 350, 350, QColor(250, 120, 0)},
        {"second window", 1100, 700, QColor(0, 180, 250)},
        {"Beta alone is black", 600, 500, Qt::black},
        {"background is black", 1800, 50, Qt::black},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(nearColor(pixelColor(frame, p.x, p.y), p.color)) << pixelColor(frame, p.x, p.y).name().toStdString();
    }
}

TEST(ScreenGrabber, FailsOnceTheWindowIsClosed)
{
    TestWindows windows;
    ASSERT_TRUE(windows.connected());
    const auto window = windows.create({"Short-lived", "Gone", Qt::gray, 10, 10, 200, 200});
    auto grabber = ScreenGrabber::open({GrabTarget::Kind::window, kScreen, window, {}, 200, 200});
    ASSERT_TRUE(grabber);
    ASSERT_TRUE((*grabber)->grab());
    windows.destroy(window);
    const auto after = (*grabber)->grab();
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().message, "the window was closed");
}

namespace {

// An Xvfb of the test's own on a display number it picks itself, without the Composite
// extension; stopped with the object. `display()` is empty when it did not start.
class XServerWithoutComposite {
public:
    // A server that took a number and then cannot be reached (its socket beside another
    // server's, seen in parallel runs) is replaced by another.
    XServerWithoutComposite()
    {
        for (int attempt = 0; attempt < 5 && display_.empty(); ++attempt) {
            start();
            if (display_.empty())
                continue;
            xcb_connection_t* probe = xcb_connect(display_.c_str(), nullptr);
            const bool reachable = !xcb_connection_has_error(probe);
            xcb_disconnect(probe);
            if (!reachable) {
                stop();
                display_.clear();
            }
        }
    }
    ~XServerWithoutComposite() { stop(); }
    const std::string& display() const { return display_; }

private:
    void start()
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // -noreset: without it the server resets when its last client leaves (the probe
        // above, a check of its extensions), and a client connecting meanwhile is refused.
        const char* arguments[] = {"Xvfb", "-displayfd", "1", "-extension", "Composite", "-screen", "0", "640x480x24",
                                   "-nolisten", "tcp", "-noreset", nullptr};
        const bool spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char* const*>(arguments), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (!spawned) {
            pid_ = 0;
            ::close(out[0]);
            return;
        }
        // The server writes its display number once it takes connections; end of file when it fails.
        char c = 0;
        std::string number;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(out[0]);
        if (!number.empty())
            display_ = ":" + number;
    }
    void stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = 0;
    }

    pid_t pid_ = 0;
    std::string display_;
};

// Points $DISPLAY at another server for the life of the object.
class DisplayOverride {
public:
    explicit DisplayOverride(const std::string& display)
    {
        if (const char* old = std::getenv("DISPLAY"))
            old_ = old;
        ::setenv("DISPLAY", display.c_str(), 1);
    }
    ~DisplayOverride()
    {
        if (old_)
            ::setenv("DISPLAY", old_->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }

private:
    std::optional<std::string> old_;
};

}   // namespace

// Our windows are kept out of a display's picture only where the server has Composite;
// a server without it still records the display (with our windows in it).
TEST(OwnWindows, KeptOutOfDisplaysOnlyWhereTheServerHasComposite)
{
    EXPECT_TRUE(ownWindowsCanBeKeptOutOfDisplays()) << "the test X server has Composite";

    XServerWithoutComposite server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    DisplayOverride onIt(server.display());
    EXPECT_FALSE(ownWindowsCanBeKeptOutOfDisplays());
    TestWindows windows;
    ASSERT_TRUE(windows.connected());
    windows.create({"Green", "Colours", QColor(40, 200, 60), 100, 100, 200, 150});
    const QImage frame = grab({GrabTarget::Kind::display, {0, 0, 640, 480}, 0, {}, 640, 480});
    ASSERT_EQ(frame.size(), QSize(640, 480));
    EXPECT_TRUE(nearColor(pixelColor(frame, 200, 170), QColor(40, 200, 60)));

    DisplayOverride noServer(":" + std::to_string(65000 + ::getpid() % 500));
    EXPECT_FALSE(ownWindowsCanBeKeptOutOfDisplays()) << "no X server";
}
