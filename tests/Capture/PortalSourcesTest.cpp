/*
 * Tests how a Wayland desktop's screen-sharing portal stands in for direct capture: the choice
 * between the two paths, the cards on offer, and the start of a session. The fixture runs a
 * private D-Bus with a fake portal on one connection and the code under test on another. Calls
 * that ask the portal run on a worker thread while the test thread waits, because the fake answers
 * there. Restore tokens live in the fixture's settings, and the tests read them back through a new
 * RestoreTokens on those same settings.
 */
#include "Capture/CaptureEngine.h"
#include "Capture/CapturePath.h"
#include "Capture/PortalScreenStream.h"
#include "Capture/PortalSources.h"
#include "TestSupport/CaptureFakes.h"
#include "Document/ProjectBundle.h"
#include "Platform/Settings/UserSettings.h"
#include "Platform/Wayland/ScreenCastPortal.h"
#include "TestSupport/FakeScreenCastPortal.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrentRun>

#include <map>

namespace {

// Takes the card from the real list, with an offer that has both kinds, so the tests resolve a
// source just as it would be offered. A kind without a card gives a default-constructed source.
CaptureSource cardOf(CaptureSource::Kind kind)
{
    for (const CaptureSource& card : PortalSources::cards(ScreenCastOffer{3, 3}))
        if (card.kind == kind)
            return card;
    return {};
}

class PortalSourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        // A fatal failure in SetUp keeps the test body from running, so a missing bus is reported
        // here and not as a failed portal call later.
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        ASSERT_TRUE(portal.isServing());
        ASSERT_TRUE(client.isConnected());
    }
    // The resolver blocks while the portal answers, and the fake answers on this thread.
    Result<ResolvedSource, CaptureEngineError> resolve(CaptureSource::Kind kind)
    {
        // The tokens are made anew from the settings on each call, so a token can reach the next
        // start only by having been kept there. The worker gets its own copy of the resolver.
        const auto resolve = PortalSources::resolver(PortalSources::RestoreTokens(defaults), client);
        return waitFor(QtConcurrent::run([resolve, kind] { return resolve(cardOf(kind)); }));
    }

    // The order of these members matters: the settings path needs the folder, and both connections
    // come from the bus. Destruction runs in reverse, so the client and the fake go before the bus
    // they are connected to.
    TempDir folder;
    UserSettings defaults{QString::fromStdString((folder / "settings.ini").string())};
    PrivateSessionBus bus;
    FakeScreenCastPortal portal{bus.connect(QStringLiteral("fake-portal"))};
    QDBusConnection client = bus.connect(QStringLiteral("recorder"));
};

}   // namespace

// The override variable wins over what the session says when it is "x11" or "portal"; with another
// value, such as "other", the session decides. An empty WAYLAND_DISPLAY counts as no Wayland
// session.
TEST(CapturePathTest, AWaylandSessionRecordsThroughThePortalUnlessForced)
{
    using Environment = std::map<std::string, std::string>;
    const struct {
        Environment environment;
        CapturePath expected;
    } cases[] = {
        {{}, CapturePath::x11Grab},
        {{{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, CapturePath::x11Grab},
        {{{"XDG_SESSION_TYPE", "wayland"}}, CapturePath::screenCastPortal},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, CapturePath::screenCastPortal},
        {{{"WAYLAND_DISPLAY", ""}}, CapturePath::x11Grab},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"VELNOR_CAPTURE_PATH", "x11"}}, CapturePath::x11Grab},
        {{{"XDG_SESSION_TYPE", "x11"}, {"VELNOR_CAPTURE_PATH", "portal"}}, CapturePath::screenCastPortal},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"VELNOR_CAPTURE_PATH", "other"}}, CapturePath::screenCastPortal},
    };
    for (const auto& c : cases) {
        // The lookup is handed in, so the test never changes the process environment. It tells an
        // unset variable (nullopt) from one set to an empty string, which the WAYLAND_DISPLAY ""
        // case relies on.
        const auto path = capturePathFor([&](const char* name) -> std::optional<std::string> {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? std::nullopt : std::optional(found->second);
        });
        // The map is sorted by name, so "first" means first in the alphabet: the last case is
        // reported with VELNOR_CAPTURE_PATH, not WAYLAND_DISPLAY.
        EXPECT_EQ(path, c.expected) << "case with " << c.environment.size() << " variables, first "
                                    << (c.environment.empty() ? "none" : c.environment.begin()->first);
    }
}

TEST(PortalCardsTest, OneCardPerKindThePortalShares)
{
    // The kinds are a bit mask: 1 gives the screen card, 2 the window card, 3 both with the screen
    // first, and 0 an empty list.
    const struct {
        std::uint32_t kinds;
        std::vector<std::string> ids;
        std::vector<std::string> titles;
    } cases[] = {
        {0, {}, {}},
        {1, {"portal-screen"}, {"Entire screen"}},
        {2, {"portal-window"}, {"A window"}},
        {3, {"portal-screen", "portal-window"}, {"Entire screen", "A window"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> ids;
        std::vector<std::string> titles;
        for (const CaptureSource& card : PortalSources::cards(ScreenCastOffer{c.kinds, 3})) {
            ids.push_back(card.id);
            titles.push_back(card.title);
        }
        EXPECT_EQ(ids, c.ids) << "kinds " << c.kinds;
        EXPECT_EQ(titles, c.titles) << "kinds " << c.kinds;
    }
}

TEST_F(PortalSourcesTest, TheCardsComeFromThePortalsOffer)
{
    const auto sources = waitFor(QtConcurrent::run([this] { return PortalSources::discover(client); }));
    ASSERT_TRUE(sources) << sources.error().message();
    ASSERT_EQ(sources->size(), 2u);
    EXPECT_EQ((*sources)[0].kind, CaptureSource::Kind::display);
    EXPECT_EQ((*sources)[1].kind, CaptureSource::Kind::window);
}

TEST_F(PortalSourcesTest, TheRestoreTokenOfEachKindIsKeptAndGivenOnTheNextStart)
{
    {
        // The result holds the session, so the end of this block drops it; the check after the
        // block waits for the close to arrive at the fake over the bus.
        const auto first = resolve(CaptureSource::Kind::display);
        ASSERT_TRUE(first) << first.error().message();
        ASSERT_TRUE(first->screenCast);
        EXPECT_EQ(first->frameSize, (Size{640, 360}));
        EXPECT_EQ(first->screenCast->nodeID(), 42u);
        EXPECT_GE(first->screenCast->pipeWireFd(), 0);
    }
    EXPECT_TRUE(runEventsUntil([&] { return portal.sessionsClosed == 1; })) << "the dropped session was not closed";
    ASSERT_TRUE(resolve(CaptureSource::Kind::display));
    ASSERT_TRUE(resolve(CaptureSource::Kind::window));
    ASSERT_TRUE(resolve(CaptureSource::Kind::window));
    // The second start of each kind hands back what the first one was given; kinds do not mix.
    EXPECT_EQ(portal.restoreTokensGiven,
              (QStringList{QString(), QStringLiteral("fake-token-1"), QString(), QStringLiteral("fake-token-3")}));
    // The fake numbers its tokens by start. The display starts receive 1 and 2 and the window
    // starts 3 and 4, and a new token replaces the one just used, so 2 and 4 are left.
    PortalSources::RestoreTokens tokens(defaults);
    EXPECT_EQ(tokens.token(CaptureSource::Kind::display), "fake-token-2");
    EXPECT_EQ(tokens.token(CaptureSource::Kind::window), "fake-token-4");
}

// The pointer as metadata where the portal sends it (it becomes the cursor track), else drawn
// into the picture where it can be, else hidden.
TEST_F(PortalSourcesTest, SelectSourcesAsksForThePointerAsMetadataWhereOffered)
{
    // The offer is a bit mask of 1 for hidden, 2 for embedded and 4 for metadata. Both 7 and 5
    // contain 4, so metadata wins; 3 is 1 + 2, so embedded is the best left.
    const struct {
        uint offered;
        ScreenCastCursor asked;
    } cases[] = {
        {7, ScreenCastCursor::metadata},
        {5, ScreenCastCursor::metadata},
        {3, ScreenCastCursor::embedded},
        {1, ScreenCastCursor::hidden},
    };
    for (const auto& c : cases) {
        // Must be set before the resolve, which picks the mode from the offer. The fake's list of
        // requests grows over the cases, so the last entry is this one's.
        portal.cursorModes = c.offered;
        const auto resolved = resolve(CaptureSource::Kind::display);
        ASSERT_TRUE(resolved) << resolved.error().message();
        EXPECT_EQ(portal.cursorModesAsked.constLast(), static_cast<uint>(c.asked)) << "offered " << c.offered;
        EXPECT_EQ(resolved->screenCast->cursor(), c.asked) << "offered " << c.offered;
    }
}

// The chooser cancelled (1) or refused (2): a clear message, no clip, and the kind's token,
// which the portal did not honour, is forgotten.
TEST_F(PortalSourcesTest, ACancelledOrRefusedChooserEndsTheStartWithoutAClip)
{
    for (const uint answer : {1u, 2u}) {
        portal.startAnswer = answer;
        // Kept again in each round, since the round before ended with the token forgotten.
        PortalSources::RestoreTokens(defaults).keep(CaptureSource::Kind::display, "stale-token");
        TempDir project;
        const ClipMediaPaths paths = ProjectBundle(project.path(), Project{}).newClipMediaPaths(Uuid::random());
        CaptureEngine engine(nullptr, portalScreenStreamFactory());
        engine.setSourceResolver(PortalSources::resolver(PortalSources::RestoreTokens(defaults), client));

        const auto started = waitFor(engine.start(cardOf(CaptureSource::Kind::display), paths, {.includesMicrophone = true, .includesSystemAudio = true}));
        ASSERT_FALSE(started) << "answer " << answer;
        EXPECT_EQ(started.error().code, CaptureEngineError::Code::sharingCancelled);
        EXPECT_EQ(started.error().message(), "Screen sharing was cancelled on the desktop, so nothing was recorded.");
        EXPECT_EQ(engine.state(), CaptureEngine::State::idle);
        // Checks the folder and not just the movie, so an empty clip folder left behind fails too.
        EXPECT_FALSE(std::filesystem::exists(paths.videoPath.parent_path())) << "answer " << answer;
        EXPECT_EQ(portal.restoreTokensGiven.constLast(), QStringLiteral("stale-token"));
        EXPECT_EQ(PortalSources::RestoreTokens(defaults).token(CaptureSource::Kind::display), "");
    }
}

TEST(PortalUnavailableTest, NoPortalOnTheBusFailsTheStartAsAStreamThatDidNotStart)
{
    ensureApplication();
    // A bus of its own, on which no fake portal is registered.
    PrivateSessionBus empty;
    ASSERT_TRUE(empty.isRunning());
    const QDBusConnection client = empty.connect(QStringLiteral("alone"));
    TempDir folder;
    UserSettings defaults(QString::fromStdString((folder / "settings.ini").string()));
    const auto resolve = PortalSources::resolver(PortalSources::RestoreTokens(defaults), client);
    const auto resolved = waitFor(QtConcurrent::run([resolve] { return resolve(cardOf(CaptureSource::Kind::display)); }));
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error().code, CaptureEngineError::Code::streamFailedToStart);
    // A search for the text at position 0 only is a prefix test; the rest of the message may vary.
    EXPECT_EQ(resolved.error().message().rfind("Capture stream failed to start: The screen-sharing portal is not available", 0), 0u)
        << resolved.error().message();
}
