/*
 * Posts numbers and texts at and beyond the edges of what the clip routes accept, then checks both
 * the reply and the clip that results. Some values are refused with status 400 and must leave the
 * clip alone; others are moved to the nearest bound and answered with 200. Each test walks a table
 * of cases against a running server and reads the outcome from the app object behind it. The cases
 * of one test share a clip, so accepted changes carry over to the next case.
 */
#include "RouteTestApp.h"

#include "TestSupport/ProjectSamples.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using nlohmann::json;

struct RouteValues : ::testing::Test {
    // The members, `running` included, are built before this body, so the server already exists
    // when the project is opened; no request is sent until a test posts one.
    RouteValues()
    {
        Project project = sampleProject("Values");
        project.timeline.add(sampleClip("one", 0, 0, 4));
        // Taken from the local project, so clip() and path() depend on open() keeping clip IDs.
        clipID = project.timeline.clips.front().id;
        app.open(project);
    }

    // Looks the clip up afresh on each call and returns a reference into the open project, so a
    // test that compares before and after must copy it. The project must be open and still contain
    // the clip.
    const Clip& clip() const { return *app.currentBundle()->project().timeline.clip(clipID); }
    std::string path(std::string_view route) const { return "/project/clip/" + clipID.uuidString() + "/" + std::string(route); }

    // Declared before `running`, so the server is destroyed before the app it calls into.
    RouteTestApp app;
    Uuid clipID;
    RunningServer running{WeakAutomationPort(&app)};
};

// The numbers a client can send for a route's number: JSON has no NaN and no infinities,
// so those arrive as bodies that are not JSON at all.
const char* const kUnwritable[] = {"NaN", "Infinity", "-Infinity", "1e999", "-1e999"};

TEST_F(RouteValues, NumbersNoClockOrAspectCanUseAreRefusedAndNothingChanges)
{
    struct Case { const char* route; const char* key; const char* value; };
    // 1e308 still fits in a double, so these bodies parse and the refusal comes from the range
    // check. 1e-308 is greater than zero, so checking the sign alone would let it through.
    const Case cases[] = {
        {"auto-recompose", "targetAspect", "0"},
        {"auto-recompose", "targetAspect", "-1"},
        {"auto-recompose", "targetAspect", "1e-308"},
        {"auto-recompose", "targetAspect", "1e308"},
        {"remove-silences", "threshold", "1"},
        {"remove-silences", "threshold", "1e308"},
        {"remove-silences", "threshold", "-1e308"},
        {"zoom-keyframe", "time", "1e308"},
        {"zoom-keyframe", "time", "-1e308"},
        {"text-overlay", "startTime", "1e308"},
        {"text-overlay", "duration", "-1e308"},
    };
    const Clip before = clip();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.route) + " " + c.key + " " + c.value);
        // Assembled as text so the number goes out exactly as written, for example
        // {"text":"t","time":1e308}. The text is there for text-overlay and is sent to the other
        // routes as well.
        const RawHttpReply reply =
            post(running.port, path(c.route), std::string(R"({"text":"t",")") + c.key + "\":" + c.value + "}");
        EXPECT_EQ(reply.status, 400);
        // Only the start of the message is compared; the bounds after it depend on the key.
        EXPECT_TRUE(reply.json()["error"].get<std::string>().starts_with("'" + std::string(c.key) + "' must be a number from"))
            << reply.body;
    }
    // Parsing fails before any key is looked at, so one body with the key "value" serves all six
    // routes. 1e999 is well formed but overflows a double, and gets the same answer as NaN.
    for (const char* route : {"auto-recompose", "remove-silences", "zoom-keyframe", "text-overlay", "speed", "transition"}) {
        for (const char* value : kUnwritable) {
            SCOPED_TRACE(std::string(route) + " " + value);
            const RawHttpReply reply = post(running.port, path(route), std::string(R"({"text":"t","value":)") + value + "}");
            EXPECT_EQ(reply.status, 400);
            EXPECT_EQ(reply.json(), (json{{"error", "Missing JSON body"}}));
        }
    }
    // Auto-recompose would have left an entry here, so an empty list shows that its refused
    // numbers never reached the app.
    EXPECT_TRUE(app.analyses.empty()) << "an analysis ran";
    EXPECT_EQ(clip(), before) << "the clip changed";
}

TEST_F(RouteValues, NumbersOfLooksAndTimingAreClampedIntoTheirRanges)
{
    using Read = std::function<double(const Clip&)>;
    // `read` fetches the stored field that the route sets, and `stored` is what it must hold
    // afterwards.
    struct Case { const char* route; std::string body; Read read; double stored; };
    const Read padding = [](const Clip& c) { return c.frame.paddingFraction; };
    const Read exposure = [](const Clip& c) { return c.colorGrade.exposure; };
    const Read speed = [](const Clip& c) { return c.speed; };
    // -1 stands for no transition at all; the expected durations are 3 and 0.1, so a missing one
    // fails the case. The blur reader uses -1 the same way for any other background.
    const Read transition = [](const Clip& c) { return c.transitionIn ? c.transitionIn->duration.seconds : -1; };
    const Read blur = [](const Clip& c) {
        const auto* extension = std::get_if<BackgroundStyle::BlurredExtension>(&c.background.value);
        return extension ? extension->blurRadius : -1;
    };
    const Read tilt = [](const Clip& c) { return c.frame.perspective.tiltX; };
    const Read cursorBlur = [](const Clip& c) { return c.motionBlur.cursorStrength; };
    // Zero is not treated alike everywhere: a speed of 0 is raised to 0.1 and a blur radius of 0
    // to 10, but a padding of 0 is within range and stays 0.
    const Case cases[] = {
        {"frame", R"({"padding": 1e308})", padding, 0.3},
        {"frame", R"({"padding": -1})", padding, 0},
        {"frame", R"({"padding": 0})", padding, 0},
        {"color-grade", R"({"exposure": 1e308})", exposure, 2},
        {"color-grade", R"({"exposure": -1e308})", exposure, -2},
        {"speed", R"({"speed": 1e308})", speed, 16},
        {"speed", R"({"speed": 0})", speed, 0.1},
        {"speed", R"({"speed": -1})", speed, 0.1},
        {"transition", R"({"duration": 1e308})", transition, 3},
        {"transition", R"({"duration": -1})", transition, 0.1},
        {"background", R"({"style": "blur", "blurRadius": 1e308})", blur, 160},
        {"background", R"({"style": "blur", "blurRadius": -1})", blur, 10},
        {"background", R"({"style": "blur", "blurRadius": 0})", blur, 10},
        {"perspective", R"({"tiltX": -1e308})", tilt, -1},
        {"motion-blur", R"({"cursor": 1e308})", cursorBlur, 1},
        {"motion-blur", R"({"cursor": -1})", cursorBlur, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.route) + " " + c.body);
        const RawHttpReply reply = post(running.port, path(c.route), c.body);
        EXPECT_EQ(reply.status, 200) << reply.body;
        // Compared exactly: a clamped value has to be the bound itself, not merely close to it.
        EXPECT_EQ(c.read(clip()), c.stored);
    }
}

// Negative times and a zero duration are in range here, so they must be neither refused nor raised
// to 0.
TEST_F(RouteValues, TimesWithinReachAreKeptAsSent)
{
    struct Case { const char* route; const char* body; };
    const Case cases[] = {
        {"zoom-keyframe", R"({"time": -1})"},
        {"zoom-keyframe", R"({"time": 0})"},
        {"text-overlay", R"({"text": "t", "startTime": -1, "duration": 0})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.route) + " " + c.body);
        EXPECT_EQ(post(running.port, path(c.route), c.body).status, 200);
    }
    // -1 was posted before 0 and is also the smaller, so it comes first whether keyframes are kept
    // by arrival or by time.
    EXPECT_EQ(clip().zoomTrack.keyframes().front().time.seconds, -1);
    EXPECT_EQ(clip().textOverlays.back().timeRange.start.seconds, -1);
}

// Free texts a route stores are bounded as the agent's tools bound them, counted in
// characters ("é" is two bytes, one character): one over is refused whole, the limit itself is kept.
TEST_F(RouteValues, TextsLongerThanTheirLimitsAreRefusedAndNothingChanges)
{
    // At a limit of 200 this makes 400 bytes, so a check that counted bytes would refuse a text
    // that should be kept.
    const auto repeated = [](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += "é";
        return text;
    };
    // `body` holds the other fields the request needs, such as the chrome style the title or URL
    // belongs to; the long text is added under `key`.
    struct Case { std::string route; const char* key; std::size_t limit; json body; };
    const Case cases[] = {
        {path("text-overlay"), "text", 1000, json::object()},
        {path("frame"), "chromeTitle", 200, json{{"chrome", "macOS"}}},
        {path("frame"), "chromeUrl", 200, json{{"chrome", "safari"}}},
        {"/project/create", "name", 200, json::object()},   // kept at the limit: the project routes' tests
    };
    // A create request that got through would open another project, which a changed folder would
    // reveal.
    const std::filesystem::path opened = app.currentBundle()->folder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route + " " + c.key);
        // Copied anew for each case, because the text accepted at the end of the previous one has
        // changed the clip.
        const Clip before = clip();
        json body = c.body;
        body[c.key] = repeated(c.limit + 1);
        const RawHttpReply refused = post(running.port, c.route, body.dump());
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.json(), (json{{"error", fmt::format("'{}' is too long: {} characters, at most {}", c.key,
                                                               c.limit + 1, c.limit)}}));
        EXPECT_EQ(app.currentBundle()->folder(), opened) << "another project was opened";
        EXPECT_EQ(clip(), before) << "the clip changed";
        // Only clip routes are also tried at the limit: a successful create would replace the open
        // project, whose clip is read after the loop.
        if (c.route.starts_with("/project/clip/")) {
            body[c.key] = repeated(c.limit);
            EXPECT_EQ(post(running.port, c.route, body.dump()).status, 200);
        }
    }
    EXPECT_EQ(clip().textOverlays.back().text, repeated(1000));
    // The safari case ran last, so its style has replaced the macOS one. get_if gives null for any
    // other style, and the assertion stops the test before the pointer is used.
    const auto* browser = std::get_if<ChromeStyle::Browser>(&clip().frame.chrome.value);
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->urlText, repeated(200));
}

} // namespace
