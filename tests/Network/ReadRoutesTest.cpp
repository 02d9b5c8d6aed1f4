/*
 * Checks what the server's GET routes for health, status, project and clips send back over a real
 * connection. A test fills a TestDelegate, starts a RunningServer on it, requests a path and
 * compares the status and body with values worked out from the same Project and Clip objects.
 * Parsed JSON is compared where only the values matter, raw text where spelling, key order or
 * number format does. The delegate is declared before the server, which holds a port made from its
 * address, so it is destroyed after the server. A project changed after open reaches a running
 * server through replaceProject. Clip cases come from one table, and a single test turns them into
 * one project.
 */
#include "ApiTestSupport.h"
#include "TestSupport/RawHttp.h"

#include "TestSupport/ProjectSamples.h"
#include "Support/Version.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <limits>

namespace {

using nlohmann::json;

// The notes are set here because the fresh project test expects "first cut" back in the /project
// answer. A caller that needs clips adds them to the returned copy before opening it.
Project emptyProject(std::string name = "Demo")
{
    Project project = sampleProject(std::move(name));
    project.notes = "first cut";
    return project;
}

TEST(ReadRoutes, HealthReportsUptimeFromTheServersClock)
{
    // The uptime text is hours, minutes and seconds with at least two digits each: 3725 = 1 * 3600
    // + 2 * 60 + 5 gives 01:02:05. The last case, 360001 seconds, shows that hours neither wrap
    // into days at 24 nor get cut to two digits.
    struct Case { const char* name; std::int64_t seconds; const char* uptime; };
    const Case cases[] = {
        {"just started", 0, "00:00:00"},
        {"one hour, two minutes, five seconds", 3725, "01:02:05"},
        {"a three-digit hour", 100 * 3600 + 1, "100:00:01"},
    };
    // Atomic because the health route can answer while the main thread is blocked, so the clock
    // may be read on another thread than the one that stores the seconds. The lambda shares
    // ownership, which keeps the counter alive for as long as a copy of the clock exists.
    auto elapsed = std::make_shared<std::atomic<std::int64_t>>(0);
    const auto start = std::chrono::steady_clock::now();
    LocalAPIServerOptions options;
    // The clock moves only when the test stores a new value, so no real time leaks into the
    // answers. The counter is still 0 while the server is built, which makes the stored seconds
    // equal to the time since it started.
    options.clock = [elapsed, start] { return start + std::chrono::seconds(elapsed->load()); };
    TestDelegate app;
    RunningServer running(WeakAutomationPort(&app), options);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        elapsed->store(c.seconds);
        const RawHttpReply reply = get(running.port, "/health");
        EXPECT_EQ(reply.status, 200);
        // The whole object is compared, so an extra or missing key fails as well as a wrong value.
        // The uptime appears twice, as text and as a plain number of seconds, and both must come
        // from the same clock reading.
        EXPECT_EQ(reply.json(), (json{{"service", "velnor-screen"},
                                      {"version", std::string(appVersion)},
                                      {"port", running.port},
                                      {"uptime", c.uptime},
                                      {"uptimeSeconds", c.seconds}}));
    }
    EXPECT_EQ(app.calls(), 0) << "the health route never touches the application";
}

// Shows that the health route does not need the main thread's event loop. If its handler were
// queued to that thread, the blocking read below would wait for an answer that cannot be produced
// until the read returns.
TEST(ReadRoutes, HealthAnswersWhileTheMainThreadIsBlocked)
{
    TestDelegate app;
    RunningServer running{WeakAutomationPort(&app)};
    RawClient client(running.port);
    // The request is written by hand so that sending and receiving are separate steps. The empty
    // line at its end closes the headers; without it the server would go on waiting for more.
    client.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // This thread is the main thread; it does not run its event loop until the answer is in.
    const RawHttpReply reply = parseReply(client.receiveAllBlocking());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json()["service"], "velnor-screen");
}

TEST(ReadRoutes, StatusWithoutAProjectLacksTheProjectKeys)
{
    TestDelegate app;
    RunningServer running{WeakAutomationPort(&app)};
    const RawHttpReply reply = get(running.port, "/status");
    EXPECT_EQ(reply.status, 200);
    // Compared as text, which fixes the key order (alphabetical), the absence of spaces and the
    // absence of projectName, projectPath and clipCount. Without a project those keys are left out
    // rather than sent as null.
    EXPECT_EQ(reply.body, R"({"hasProject":false,"isExporting":false,"isImporting":false,"isRecording":false,)"
                          R"("screen":"welcome"})");
}

// The flags are set to a mixture, with exporting left false, so that an answer reading the wrong
// flag shows up. The two clips give clipCount a value other than zero.
TEST(ReadRoutes, StatusWithAProjectNamesItAndEscapesItsPath)
{
    TestDelegate app;
    Project project = emptyProject("Status");
    project.timeline.add(sampleClip("one", 0, 0, 2));
    project.timeline.add(sampleClip("two", 2, 0, 2));
    const ProjectBundle& bundle = app.open(project);
    app.screenValue = AppScreen::editor;
    app.recording = true;   // a countdown counts as recording
    app.importing = true;
    RunningServer running{WeakAutomationPort(&app)};

    const RawHttpReply reply = get(running.port, "/status");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json(), (json{{"screen", "editor"},
                                  {"isRecording", true},
                                  {"isExporting", false},
                                  {"isImporting", true},
                                  {"hasProject", true},
                                  {"projectName", "Status"},
                                  {"projectPath", bundle.folder().string()},
                                  {"clipCount", 2}}));
    // The body writes each slash of the path as \/, which JSON permits. Parsing turns it back into
    // a plain slash, so the comparison above cannot see the difference and the raw body is
    // searched: /tmp/a must appear as \/tmp\/a. Only slashes are converted here, so the folder
    // path must hold no other character that JSON escapes, such as a quote.
    std::string escapedPath;
    for (char c : bundle.folder().string())
        escapedPath += c == '/' ? std::string("\\/") : std::string(1, c);
    EXPECT_NE(reply.body.find("\"projectPath\":\"" + escapedPath + "\""), std::string::npos) << reply.body;
}

TEST(ReadRoutes, FreshProjectHasNoClipsAndTheThreeDefaultTracks)
{
    TestDelegate app;
    const Project project = emptyProject("Fresh");
    const ProjectBundle& bundle = app.open(project);
    RunningServer running{WeakAutomationPort(&app)};

    const RawHttpReply reply = get(running.port, "/project");
    ASSERT_EQ(reply.status, 200);
    const std::pair<const char*, const char*> defaultTracks[] = {{"Video 1", "video"}, {"Audio", "audio"},
                                                                 {"Music", "music"}};
    // Fatal on a mismatch, because the loop below indexes the project's tracks once for each of
    // the three expected names.
    ASSERT_EQ(project.timeline.tracks.size(), 3u);
    json tracks = json::array();
    for (const auto& [name, kind] : defaultTracks) {
        // The size of the JSON array built so far serves as the index: it is 0, 1 and 2 in turn,
        // growing with each push_back. Identifiers are taken from the opened project since they
        // are not fixed values; names and kinds are spelled out so that a changed default is
        // noticed.
        const Timeline::Track& track = project.timeline.tracks[tracks.size()];
        tracks.push_back({{"id", track.id.uuidString()}, {"name", name}, {"kind", kind},
                          {"muted", false}, {"locked", false}, {"visible", true}});
    }
    EXPECT_EQ(reply.json(), (json{{"id", project.id.uuidString()},
                                  {"name", "Fresh"},
                                  {"canvasSize", {{"width", 1920}, {"height", 1080}}},
                                  {"frameRate", 60},
                                  {"duration", 0},
                                  {"clipCount", 0},
                                  {"clips", json::array()},
                                  {"tracks", tracks},
                                  {"projectPath", bundle.folder().string()},
                                  {"notes", "first cut"}}));
    // The parsed comparison above treats 0 and 0.0 as equal, so the number's spelling is checked
    // in the raw text. The comma in the pattern matters: it rules out "duration":0.0.
    EXPECT_NE(reply.body.find(R"("duration":0,)"), std::string::npos) << "a whole number without a fraction";
    // An empty project gives an empty array, not null and not a missing key, so a client can loop
    // over the clips without a special case.
    EXPECT_EQ(get(running.port, "/project/clips").body, R"({"clips":[]})");
}

TEST(ReadRoutes, CanvasSizesAreTruncatedWholeNumbers)
{
    struct Case { const char* name; double width; json expected; };
    const double infinity = std::numeric_limits<double>::infinity();
    // 640.9 tells truncation from rounding, which would give 641, and -3.7 tells it from rounding
    // down, which would give -4. The largest signed 64-bit integer is about 9.22e18, so 1e19 does
    // not fit. Converting a NaN, an infinity or a number out of range to an integer is undefined
    // in C++, so these must be caught before the conversion and become 0.
    const Case cases[] = {
        {"fraction truncated", 640.9, 640},
        {"negative fraction toward zero", -3.7, -3},
        {"not a number", std::nan(""), 0},
        {"infinite", infinity, 0},
        {"beyond 64 bits", 1e19, 0},
    };
    TestDelegate app;
    Project project = emptyProject("Canvas");
    app.open(project);
    RunningServer running{WeakAutomationPort(&app)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The height stays at 480.5 in each case and must come out as 480, which shows that an
        // unusable width does not spoil the other dimension. Replacing the project lets one server
        // answer for all five sizes.
        project.canvasSize = Size{c.width, 480.5};
        app.replaceProject(project);
        const RawHttpReply reply = get(running.port, "/project");
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.json()["canvasSize"], (json{{"width", c.expected}, {"height", 480}}));
    }
}

TEST(ReadRoutes, WithoutAProjectTheProjectRoutesAnswerNotFound)
{
    TestDelegate app;
    RunningServer running{WeakAutomationPort(&app)};
    // A well-formed identifier is needed here: it passes the format test, so the 404 that follows
    // comes from the missing project. The malformed "abc" further down stops earlier, with a 400,
    // although no project is open then either.
    const std::string someId = Uuid::random().uuidString();
    for (const std::string& path : std::vector<std::string>{"/project", "/project/clips", "/project/clip/" + someId}) {
        SCOPED_TRACE(path);
        const RawHttpReply reply = get(running.port, path);
        EXPECT_EQ(reply.status, 404);
        EXPECT_EQ(reply.body, R"({"error":"No project open"})");
    }
    const RawHttpReply invalid = get(running.port, "/project/clip/abc");
    EXPECT_EQ(invalid.status, 400);
    EXPECT_EQ(invalid.body, R"({"error":"Invalid clip ID"})") << "the identifier is tested first";
}

TEST(ReadRoutes, ClipsAreFoundByIdentifierInEitherCase)
{
    TestDelegate app;
    Project project = emptyProject("Lookup");
    const Clip clip = sampleClip("Intro", 0, 0, 4);
    project.timeline.add(clip);
    app.open(project);
    RunningServer running{WeakAutomationPort(&app)};

    // The identifier is sent in lower case while the answer must carry the clip's own uuidString,
    // so the lookup has to compare identifiers by value and the reply has to come from the clip,
    // not from the path.
    std::string lower = clip.id.uuidString();
    // The cast to unsigned char is required because tolower is undefined for negative values,
    // which a plain char may hold.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const RawHttpReply found = get(running.port, "/project/clip/" + lower);
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(found.json()["id"], clip.id.uuidString());

    const std::string unknown = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    const RawHttpReply missing = get(running.port, "/project/clip/" + unknown);
    EXPECT_EQ(missing.status, 404);
    // The message repeats the text from the path. Formatting the parsed identifier again could
    // change its letter case and would then fail this comparison.
    EXPECT_EQ(missing.json(), (json{{"error", "Clip not found: " + unknown}})) << "echoed as sent";
}

// One clip changed from the sample, and what its summary and detail must then hold.
struct ClipCase {
    // Doubles as the clip's name in the project, so the summary's name is checked against it too.
    const char* name;
    // Applied to a sample clip that starts at 1, uses its source from 0 to 4 and has a neutral
    // colour grade; whatever the function leaves alone keeps the sample's values.
    std::function<void(Clip&)> change;
    json expectedSummary;   // members of the summary that must have these values
    json expectedDetail;    // members of the detail that must have these values
    // The expected members can only state values, so keys that must be left out altogether need a
    // list of their own.
    std::vector<std::string> absentFromDetail;
};

// Fixed so that the overlay case can use the same identifier in the clip and in the expected JSON.
// The result of fromString is dereferenced without a test, so the literal must stay a well-formed
// identifier.
const Uuid kOverlayId = *Uuid::fromString("0A0B0C0D-1111-4222-8333-444455556666");

// Builds the table that ClipSummaryAndDetail walks through. A row holds the name, the change, the
// expected summary members, the expected detail members and the keys that must be absent; empty
// braces mean that nothing further is checked for that part. Rows check just the members they
// name, so a row can be added without repeating the rest of the clip, but a new summary key also
// needs the member count in the test raised.
std::vector<ClipCase> clipCases()
{
    // Duration is the source length divided by the speed: (6 - 1) / 2 = 2.5. A speed of 0 divides
    // by 0.01 instead, giving 500, yet is reported as 0. The start -0.125 lies exactly halfway and
    // becomes -0.13, not -0.12. A neutral grade is left out, while any departure from it, even
    // just a custom table, brings all eight numbers. Shadow presets follow the radius: 20 is
    // subtle, 60 still premium, 60.5 dramatic; with opacity 0 the preset is none, even at radius
    // 100. The chrome rows expect premium because they leave the sample's shadow alone.
    return {
        {"duration at speed 2", [](Clip& c) { c.sourceIn = {1}; c.sourceOut = {6}; c.speed = 2; },
         {{"duration", 2.5}, {"speed", 2}}, {{"sourceIn", 1}, {"sourceOut", 6}}, {}},
        {"speed 0 counts as 0.01", [](Clip& c) { c.sourceIn = {1}; c.sourceOut = {6}; c.speed = 0; },
         {{"duration", 500}, {"speed", 0}}, {}, {}},
        {"start to the hundredth, sources as stored",
         [](Clip& c) { c.timelineStart = {3.14159}; c.sourceIn = {0.123456}; c.sourceOut = {10.987654}; },
         {{"timelineStart", 3.14}}, {{"sourceIn", 0.123456}, {"sourceOut", 10.987654}}, {}},
        {"half a hundredth away from zero", [](Clip& c) { c.timelineStart = {-0.125}; },
         {{"timelineStart", -0.13}}, {}, {}},
        {"transition of kind none still counts",
         [](Clip& c) { c.transitionIn = Transition{TransitionKind::none, ProjectTime{0.75}, EasingCurve::linear}; },
         {{"hasTransition", true}}, {{"transition", {{"kind", "none"}, {"duration", 0.75}}}}, {}},
        {"no transition", [](Clip&) {}, {{"hasTransition", false}, {"textOverlayCount", 0}, {"hasCaptions", false}},
         {}, {"transition", "textOverlays", "captionCount", "colorGrade"}},
        {"empty captions track", [](Clip& c) { c.captions = CaptionsTrack{{}, CaptionsStyle::standard()}; },
         {{"hasCaptions", true}}, {{"captionCount", 0}}, {}},
        {"neutral grade", [](Clip& c) { c.colorGrade = ColorGrade::neutral(); }, {}, {}, {"colorGrade"}},
        {"contrast 1.01", [](Clip& c) { c.colorGrade.contrast = 1.01; }, {},
         {{"colorGrade", {{"exposure", 0}, {"contrast", 1.01}, {"saturation", 1}, {"vibrance", 0},
                          {"temperature", 0}, {"tint", 0}, {"highlights", 0}, {"shadows", 0}}}},
         {}},
        {"only a custom table", [](Clip& c) { c.colorGrade.customLUTBookmark = Bytes{1, 2, 3}; }, {},
         {{"colorGrade", {{"exposure", 0}, {"contrast", 1}, {"saturation", 1}, {"vibrance", 0},
                          {"temperature", 0}, {"tint", 0}, {"highlights", 0}, {"shadows", 0}}}},
         {}},
        {"named table", [](Clip& c) { c.colorGrade.lutName = "Teal Orange"; }, {},
         {{"colorGrade", {{"exposure", 0}, {"contrast", 1}, {"saturation", 1}, {"vibrance", 0}, {"temperature", 0},
                          {"tint", 0}, {"highlights", 0}, {"shadows", 0}, {"lut", "Teal Orange"}}}},
         {}},
        {"shadow radius 20", [](Clip& c) { c.frame.shadow = {RGBAColor::black, 20, 0, 0, 0.3}; }, {},
         {{"frame", {{"padding", 0.08}, {"cornerRadius", 16}, {"shadowPreset", "subtle"}, {"chrome", "none"}}}}, {}},
        {"shadow radius 60", [](Clip& c) { c.frame.shadow = {RGBAColor::black, 60, 0, 0, 0.3}; }, {},
         {{"frame", {{"padding", 0.08}, {"cornerRadius", 16}, {"shadowPreset", "premium"}, {"chrome", "none"}}}}, {}},
        {"shadow radius 60.5", [](Clip& c) { c.frame.shadow = {RGBAColor::black, 60.5, 0, 0, 0.3}; }, {},
         {{"frame", {{"padding", 0.08}, {"cornerRadius", 16}, {"shadowPreset", "dramatic"}, {"chrome", "none"}}}},
         {}},
        {"shadow without opacity", [](Clip& c) { c.frame.shadow = {RGBAColor::black, 100, 0, 0, 0}; }, {},
         {{"frame", {{"padding", 0.08}, {"cornerRadius", 16}, {"shadowPreset", "none"}, {"chrome", "none"}}}}, {}},
        {"window chrome",
         [](Clip& c) { c.frame.chrome.value = ChromeStyle::MacOSWindow{"Notes", ChromeStyle::WindowTheme::dark}; }, {},
         {{"frame", {{"padding", 0.08}, {"cornerRadius", 16}, {"shadowPreset", "premium"}, {"chrome", "macOS"}}}}, {}},
        {"browser chrome, dark chrome theme",
         [](Clip& c) { c.frame.chrome.value = ChromeStyle::Browser{ChromeStyle::BrowserTheme::chromeDark, {}}; }, {},
         {{"frame", {{"padding", 0.08}, {"cornerRadius", 16}, {"shadowPreset", "premium"}, {"chrome", "chrome"}}}},
         {}},
        {"browser chrome, light safari theme",
         [](Clip& c) { c.frame.chrome.value = ChromeStyle::Browser{ChromeStyle::BrowserTheme::safariLight, {}}; }, {},
         {{"frame", {{"padding", 0.08}, {"cornerRadius", 16}, {"shadowPreset", "premium"}, {"chrome", "safari"}}}},
         {}},
        {"browser chrome, arc",
         [](Clip& c) { c.frame.chrome.value = ChromeStyle::Browser{ChromeStyle::BrowserTheme::arc, {}}; }, {},
         {{"frame", {{"padding", 0.08}, {"cornerRadius", 16}, {"shadowPreset", "premium"}, {"chrome", "arc"}}}}, {}},
        {"phone chrome",
         [](Clip& c) { c.frame.chrome.value = ChromeStyle::Mobile{ChromeStyle::MobileDevice::iPhone15}; }, {},
         {{"frame", {{"padding", 0.08}, {"cornerRadius", 16}, {"shadowPreset", "premium"}, {"chrome", "iphone"}}}},
         {}},
        {"tablet chrome",
         [](Clip& c) { c.frame.chrome.value = ChromeStyle::Mobile{ChromeStyle::MobileDevice::iPadPro}; }, {},
         {{"frame", {{"padding", 0.08}, {"cornerRadius", 16}, {"shadowPreset", "premium"}, {"chrome", "ipad"}}}}, {}},
        {"pixel chrome",
         [](Clip& c) { c.frame.chrome.value = ChromeStyle::Mobile{ChromeStyle::MobileDevice::pixel8}; }, {},
         {{"frame", {{"padding", 0.08}, {"cornerRadius", 16}, {"shadowPreset", "premium"}, {"chrome", "pixel"}}}}, {}},
        {"solid background", [](Clip& c) { c.background.value = BackgroundStyle::Solid{{1, 0.5, 0.25, 1}}; }, {},
         {{"background", {{"style", "solid"}, {"r", 1}, {"g", 0.5}, {"b", 0.25}, {"a", 1}}}}, {}},
        {"gradient background", [](Clip& c) { c.background = BackgroundStyle::standard(); }, {},
         {{"background", {{"style", "gradient"}}}}, {}},
        {"wallpaper background", [](Clip& c) { c.background.value = BackgroundStyle::Wallpaper{"Dunes"}; }, {},
         {{"background", {{"style", "wallpaper"}, {"name", "Dunes"}}}}, {}},
        {"custom image background", [](Clip& c) { c.background.value = BackgroundStyle::CustomImage{{1}}; }, {},
         {{"background", {{"style", "customImage"}}}}, {}},
        {"blurred background", [](Clip& c) { c.background.value = BackgroundStyle::BlurredExtension{40}; }, {},
         {{"background", {{"style", "blur"}, {"blurRadius", 40}}}}, {}},
        {"imported audio clip",
         [](Clip& c) {
             // An empty video path together with an audio path is what makes isAudioOnly true. The
             // detail still sends the video path as an empty string, whereas the imported video
             // row below expects a missing audio path as null.
             c.sourceVideoPath.clear();
             c.sourceAudioPath = "media/voice.m4a";
             // A source size without dimensions is reported as 0 by 0 rather than omitted. The row
             // after this one shows that sizes are truncated: 1280.75 by 720.2 becomes 1280 by
             // 720.
             c.sourceSize = {};
         },
         {{"isAudioOnly", true}},
         {{"sourceVideoPath", ""}, {"sourceAudioPath", "media/voice.m4a"}, {"sourceSize", {{"width", 0}, {"height", 0}}}},
         {}},
        {"imported video clip", [](Clip& c) { c.sourceAudioPath.reset(); c.sourceSize = {1280.75, 720.2}; },
         {{"isAudioOnly", false}},
         {{"sourceAudioPath", nullptr}, {"sourceSize", {{"width", 1280}, {"height", 720}}}}, {}},
        {"one text overlay",
         [](Clip& c) {
             // The time range holds a start and a length, not a start and an end: 1.5 and 3 are
             // expected back as startTime 1.5 and duration 3.
             c.textOverlays.push_back(TextOverlay{kOverlayId, "Hello", TimeRange{ProjectTime{1.5}, ProjectTime{3}},
                                                  TextStyle::standard(), TextOverlay::Position::lowerThird,
                                                  TextOverlay::Animation::slideUp});
         },
         {{"textOverlayCount", 1}},
         {{"textOverlays", json::array({{{"id", kOverlayId.uuidString()}, {"text", "Hello"}, {"position", "lowerThird"},
                                         {"startTime", 1.5}, {"duration", 3}, {"animation", "slideUp"}}})}},
         {}},
        {"audio mix and zoom keyframes",
         [](Clip& c) {
             // The four values are positional: system volume, microphone volume, ducking, noise
             // suppression. The two volumes differ, as do the two switches, so a swap in the reply
             // is noticed. A volume above 1 is passed on without being capped.
             c.audio = AudioConfig{0.5, 1.25, true, false};
             // A single keyframe is enough for hasAutoZoom to be true; the rectangle it holds
             // plays no part in the check.
             c.zoomTrack = KeyframeTrack<NormalizedRect>({{ProjectTime{1}, NormalizedRect::unit, {}}});
         },
         {{"hasAutoZoom", true}},
         {{"audio", {{"systemVolume", 0.5}, {"micVolume", 1.25}, {"ducking", true}, {"noiseSuppression", false}}}},
         {}},
    };
}

// Puts the clips of all cases into one project, so one server and one list request cover the whole
// table. The list must keep the order in which the clips were added, since case, clip and summary
// are matched by index.
TEST(ReadRoutes, ClipSummaryAndDetail)
{
    TestDelegate app;
    Project project = emptyProject("Looks");
    const std::vector<ClipCase> cases = clipCases();
    std::vector<Clip> clips;
    for (const ClipCase& c : cases) {
        Clip clip = sampleClip(c.name, 1, 0, 4);
        // Must come before the change: the grade cases alter this neutral grade, and resetting it
        // afterwards would undo them. Starting from neutral also means that a case that leaves the
        // grade alone has no colorGrade in its detail.
        clip.colorGrade = ColorGrade::neutral();
        c.change(clip);
        // The copy keeps the clip's identifier, which is needed later both to check the summary
        // and to request the detail.
        clips.push_back(clip);
        project.timeline.add(clip);
    }
    app.open(project);
    RunningServer running{WeakAutomationPort(&app)};

    const RawHttpReply list = get(running.port, "/project/clips");
    ASSERT_EQ(list.status, 200);
    const json summaries = list.json()["clips"];
    // Fatal on a mismatch, as the loop below reads one summary for each case by index.
    ASSERT_EQ(summaries.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ClipCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const json& summary = summaries[i];
        // The exact count catches a member that belongs in the detail but slipped into the
        // summary, which the checks by key would miss. It holds for each case, so summary members
        // are sent even when false or zero.
        EXPECT_EQ(summary.size(), 11u) << summary;
        EXPECT_EQ(summary["id"], clips[i].id.uuidString());
        EXPECT_EQ(summary["name"], c.name);
        for (const auto& [key, value] : c.expectedSummary.items())
            EXPECT_EQ(summary[key], value) << key;

        const RawHttpReply detailReply = get(running.port, "/project/clip/" + clips[i].id.uuidString());
        ASSERT_EQ(detailReply.status, 200);
        const json detail = detailReply.json();
        // Every member of the summary must come back in the detail with the same value, so both
        // have to be derived from the clip by the same rules, rounding included.
        for (const auto& [key, value] : summary.items())
            EXPECT_EQ(detail[key], value) << "the detail begins with the summary: " << key;
        for (const auto& [key, value] : c.expectedDetail.items())
            EXPECT_EQ(detail[key], value) << key;
        for (const std::string& key : c.absentFromDetail)
            EXPECT_FALSE(detail.contains(key)) << key;
    }
}

// The project's duration is the latest end among its clips, rounded to hundredths. The clips end
// at 2, 3.5025 and 8.0025, so the answer is 8, set by the music although it starts before the
// second clip.
TEST(ReadRoutes, ProjectListsSummariesAndRoundsItsDuration)
{
    TestDelegate app;
    Project project = emptyProject("Timeline");
    project.timeline.add(sampleClip("a", 0, 0, 2));
    project.timeline.add(sampleClip("b", 2, 1, 4.005, 2));   // ends at 3.5025
    // Music that runs on past the picture plays on over black: the file ends with it.
    Clip music = sampleClip("music", 1, 0, 7.0025, 1);   // ends at 8.0025
    music.sourceVideoPath.clear();
    music.sourceAudioPath = "media/music.m4a";
    project.timeline.add(music);
    app.open(project);
    RunningServer running{WeakAutomationPort(&app)};
    const json reply = get(running.port, "/project").json();
    EXPECT_EQ(reply["duration"], 8);
    // Audio counts as a clip like the others, so the music is included in both the count and the
    // list.
    EXPECT_EQ(reply["clipCount"], 3);
    ASSERT_EQ(reply["clips"].size(), 3u);
    EXPECT_EQ(reply["clips"][0]["name"], "a");
    // Clip durations are rounded in the same way: (4.005 - 1) / 2 = 1.5025 becomes 1.5.
    EXPECT_EQ(reply["clips"][1]["duration"], 1.5);
}

// JSON has no spelling for NaN. A clip time that is NaN empties the whole body while the status
// stays 200, unlike a NaN canvas width, which is turned into 0 before writing. The JSON library by
// itself would write null, so the empty body is a behaviour of the server that clients can meet.
TEST(ReadRoutes, ANumberJsonCannotWriteLeavesTheBodyEmpty)
{
    TestDelegate app;
    Project project = emptyProject("Broken");
    app.open(project);
    // The clip joins the project after open and arrives through replaceProject, so open gets a
    // project without the NaN.
    Clip clip = sampleClip("nan", 0, 0, 2);
    clip.timelineStart = ProjectTime{std::nan("")};
    project.timeline.add(clip);
    app.replaceProject(project);
    RunningServer running{WeakAutomationPort(&app)};
    const RawHttpReply reply = get(running.port, "/project/clips");
    EXPECT_EQ(reply.status, 200);
    // The length header is still sent and says 0, so a client knows that the answer is complete
    // and does not wait for a body.
    EXPECT_EQ(reply.header("Content-Length"), "0");
    EXPECT_EQ(reply.body, "");
}

} // namespace
