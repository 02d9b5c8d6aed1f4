/*
 * Posts requests to the clip routes over HTTP and checks the answer, the stored clip and the undo
 * stack against expected values. Most tests hand a table of cases to run(), which applies the
 * expected change to a copy of the clip, sends the request and compares whole clips, so a stray
 * change to another field fails too. The cases of a table share one clip, so their order matters:
 * a later case starts from what an earlier one stored. Tests that need a generated id, a foreign
 * id, a closed project or an edit made beforehand post directly instead.
 */
#include "TestSupport/ApiFixture.h"

#include "TestSupport/ProjectSamples.h"

#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <functional>

namespace {

using nlohmann::json;

// A request to one clip route, what it answers and what it does to the clip.
struct Case {
    // Joined with the route in the failure trace, so it needs to tell apart the cases of one
    // route.
    const char* title;
    std::string route;              // after /project/clip/{id}/
    std::string body;               // empty: no body
    int status;
    // Compared with the whole reply, so an extra or missing key fails the case as much as a wrong
    // value does.
    json reply;
    std::function<void(Clip&)> change = [](Clip&) {};   // nothing, unless given
};

// The refusal of an unknown kind quotes this list and is compared as a whole string, so the order,
// the commas and the spaces here are part of what is tested.
const std::string kTransitionKinds = "none, crossDissolve, fade, fadeToWhite, slideLeft, slideRight, slideUp, "
                                     "slideDown, wipeLeft, wipeRight, wipeUp, wipeDown, irisIn, irisOut, zoomIn, zoomOut";

// The full reply of the look routes, which do not report back what they stored.
const json ok{{"ok", true}};
json error(const std::string& text) { return json{{"error", text}}; }

// Wraps a gradient from the app's own preset list as a clip background, so the expected value
// follows the list and holds no second copy of it. The match here is case sensitive: the case that
// posts SUNSET still has to ask for Sunset.
BackgroundStyle presetNamed(const std::string& name)
{
    const auto& presets = BackgroundStyle::presetGradients();
    const auto found = std::find_if(presets.begin(), presets.end(), [&](const PresetGradient& p) { return p.name == name; });
    EXPECT_NE(found, presets.end());
    return BackgroundStyle{BackgroundStyle::Gradient{found->gradient}};
}

// Opens a project of two clips and offers run() for tables of requests against the first of them.
// The second clip is there to show how a change of the first one's length moves its neighbour.
class ClipRoutesTest : public ApiFixture {
protected:
    ClipRoutesTest()
    {
        // First goes in before Second, and the tests depend on that order: clip() takes the front
        // of the list as the clip under test, and run() takes the back as the neighbour that
        // ripples.
        Project project = sampleProject("Clips");
        project.timeline.add(sampleClip("First", 0, 0, 4));
        project.timeline.add(sampleClip("Second", 4, 0, 2));
        state->openProject(makeBundle("Clips", std::move(project)));
    }
    // Reads through the open bundle on each call and returns a reference into the live project.
    // Call it again after a request, copy the result to keep an earlier state, and do not call it
    // once the project is closed.
    const Clip& clip() const { return state->currentBundle()->project().timeline.clips.front(); }
    std::string clipId() const { return clip().id.uuidString(); }
    // Puts the id into the path unchecked, so a test can send a malformed or unknown one. An empty
    // body stands for a request without a body.
    RawHttpReply postClip(const std::string& id, const std::string& route, const std::string& body)
    {
        return post("/project/clip/" + id + "/" + route, body);
    }

    // Each case runs on the clip as the cases before it left it.
    // The undo step each route's change becomes: the window's name for the same change
    // where it has one.
    static std::string stepName(const std::string& route)
    {
        // at() throws for a route that is not listed, so a new route needs an entry here before a
        // case for it can answer 200. Refused cases never look their route up.
        static const std::map<std::string, std::string> names{
            {"background", "Background"},   {"frame", "Frame"},           {"color-grade", "Color"},
            {"transition", "Transition"},   {"text-overlay", "Add Text Overlay"}, {"speed", "Change Speed"},
            {"motion-blur", "Motion Blur"}, {"keystrokes", "Keystrokes"}, {"camera-layout", "Camera Layout"},
            {"perspective", "Perspective"}, {"zoom-keyframe", "Add Zoom Keyframe"}, {"clear-zoom", "Clear Zoom"},
        };
        return names.at(route);
    }

    // Works through the cases in order. For each it copies both clips, edits the copy of the first
    // as the case describes, posts the request, and then compares the reply, both clips and the
    // undo stack. The checks do not stop at a failure, so one wrong case can make later ones fail
    // as well.
    void run(const std::vector<Case>& cases)
    {
        // The count on entry is the base, so a test can make direct edits first or call run()
        // several times without clearing the undo stack.
        int steps = state->undoStack().count();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.route) + ": " + c.title);
            // A copy, because clip() refers to the live project: a reference would follow the
            // request's change, and the comparison below would then hold the clip against itself.
            Clip expected = clip();
            // Taken before the change is applied to the copy, since a new speed alters the length
            // and the neighbour's shift is measured from the old one.
            const ProjectTime lengthBefore = expected.timelineDuration();
            // Copied before the request for the same reason, then moved by hand below. When the
            // length stays the same the shift is zero, and the comparison shows that the neighbour
            // was left alone.
            Clip other = state->currentBundle()->project().timeline.clips.back();
            c.change(expected);
            const RawHttpReply reply = postClip(clipId(), c.route, c.body);
            EXPECT_EQ(reply.status, c.status);
            EXPECT_EQ(reply.json(), c.reply);
            EXPECT_EQ(clip(), expected);
            // Ripple is on, as it starts: the clip after it on its row moves by what its length changed.
            other.timelineStart += clip().timelineDuration() - lengthBefore;
            EXPECT_EQ(state->currentBundle()->project().timeline.clips.back(), other);
            // A change that was made is one step named for the route; a refused one is none.
            if (c.status == 200) {
                // A 200 counts as a step even where the clip ends up as it was, for example after
                // an unknown background preset.
                ++steps;
                EXPECT_EQ(state->undoStack().undoText().toStdString(), stepName(c.route));
            }
            // Checked for refusals too, so a 400 or 409 that still pushed a step would fail here.
            EXPECT_EQ(state->undoStack().count(), steps);
        }
    }
};

// The route is lenient: apart from the missing body, each case answers 200 with the style that was
// asked for, even when nothing could be applied. The reply alone therefore proves little, and it
// is the comparison of the clips that shows what was stored.
TEST_F(ClipRoutesTest, Background)
{
    // Cases without a change function expect the background of the case before to survive: the
    // unknown preset keeps Sunset, and "red" and "wallpaper" keep the solid colour. A radius of
    // 500 is stored as 160, while the string "9" is no number and gives the default of 30. The
    // last two hex digits of the colour carry its alpha.
    run({
        {"no body", "background", "", 400, error("Missing JSON body")},
        {"an empty object is a gradient without a preset", "background", "{}", 200, {{"ok", true}, {"style", "gradient"}}},
        {"a preset in capitals", "background", R"({"style":"gradient","preset":"SUNSET"})", 200,
         {{"ok", true}, {"style", "gradient"}}, [](Clip& c) { c.background = presetNamed("Sunset"); }},
        {"an unknown preset", "background", R"({"preset":"Nowhere"})", 200, {{"ok", true}, {"style", "gradient"}}},
        {"a blur radius clamped to the editor's range", "background", R"({"style":"blur","blurRadius":500})", 200,
         {{"ok", true}, {"style", "blur"}}, [](Clip& c) { c.background = {BackgroundStyle::BlurredExtension{160}}; }},
        {"a blur without radius", "background", R"({"style":"blur","blurRadius":"9"})", 200,
         {{"ok", true}, {"style", "blur"}}, [](Clip& c) { c.background = {BackgroundStyle::BlurredExtension{30}}; }},
        {"a solid colour", "background", R"({"style":"solid","color":"#FF000080"})", 200,
         {{"ok", true}, {"style", "solid"}},
         [](Clip& c) { c.background = {BackgroundStyle::Solid{*RGBAColor::fromHex("FF000080")}}; }},
        {"a colour that does not parse", "background", R"({"style":"solid","color":"red"})", 200,
         {{"ok", true}, {"style", "solid"}}},
        {"a style of no kind", "background", R"({"style":"wallpaper"})", 200, {{"ok", true}, {"style", "wallpaper"}}},
    });
}

// Padding is kept between 0 and 0.3, and the corner radius stops at 100. A value of the wrong type
// is skipped on its own and does not refuse the request: with padding true and cornerRadius 250,
// the padding stays as it was and the radius still becomes 100.
TEST_F(ClipRoutesTest, Frame)
{
    using Theme = ChromeStyle::WindowTheme;
    using Browser = ChromeStyle::BrowserTheme;
    // The chrome cases replace one another, so each starts from the chrome set before it. Both
    // "macOS" and "macos" are accepted, but "MacOS" matches neither and leaves the dark, untitled
    // window in place, its light theme ignored as well. Without a theme the window is dark, and
    // "auto" also gives the dark Safari.
    run({
        {"no body", "frame", "", 400, error("Missing JSON body")},
        {"padding above", "frame", R"({"padding":0.5})", 200, ok, [](Clip& c) { c.frame.paddingFraction = 0.3; }},
        {"padding below", "frame", R"({"padding":-1})", 200, ok, [](Clip& c) { c.frame.paddingFraction = 0; }},
        {"a boolean is no number", "frame", R"({"padding":true,"cornerRadius":250})", 200, ok,
         [](Clip& c) { c.frame.cornerRadius = 100; }},
        {"a shadow preset", "frame", R"({"shadow":"dramatic"})", 200, ok, [](Clip& c) { c.frame.shadow = ShadowStyle::dramatic; }},
        {"an unknown shadow", "frame", R"({"shadow":"huge"})", 200, ok},
        {"macOS alone: no title, dark", "frame", R"({"chrome":"macOS"})", 200, ok,
         [](Clip& c) { c.frame.chrome = {ChromeStyle::MacOSWindow{"", Theme::dark}}; }},
        {"other capitals leave the chrome", "frame", R"({"chrome":"MacOS","chromeTheme":"light"})", 200, ok},
        {"macos with title and light theme", "frame", R"({"chrome":"macos","chromeTitle":"Notes","chromeTheme":"light"})",
         200, ok, [](Clip& c) { c.frame.chrome = {ChromeStyle::MacOSWindow{"Notes", Theme::light}}; }},
        {"theme auto is dark", "frame", R"({"chrome":"safari","chromeTheme":"auto","chromeUrl":"velnor.example"})", 200, ok,
         [](Clip& c) { c.frame.chrome = {ChromeStyle::Browser{Browser::safariDark, "velnor.example"}}; }},
        {"chrome light without an address", "frame", R"({"chrome":"chrome","chromeTheme":"light"})", 200, ok,
         [](Clip& c) { c.frame.chrome = {ChromeStyle::Browser{Browser::chromeLight, std::nullopt}}; }},
        {"arc has one theme", "frame", R"({"chrome":"arc","chromeTheme":"light"})", 200, ok,
         [](Clip& c) { c.frame.chrome = {ChromeStyle::Browser{Browser::arc, std::nullopt}}; }},
        {"iphone", "frame", R"({"chrome":"iphone"})", 200, ok,
         [](Clip& c) { c.frame.chrome = {ChromeStyle::Mobile{ChromeStyle::MobileDevice::iPhone15Pro}}; }},
        {"ipad", "frame", R"({"chrome":"ipad"})", 200, ok,
         [](Clip& c) { c.frame.chrome = {ChromeStyle::Mobile{ChromeStyle::MobileDevice::iPadPro}}; }},
        {"none", "frame", R"({"chrome":"none"})", 200, ok, [](Clip& c) { c.frame.chrome = {ChromeStyle::None{}}; }},
    });
}

// Three look routes share one table because they touch separate parts of the clip. Each request
// changes the fields it names and leaves the others, so the values build up from case to case.
TEST_F(ClipRoutesTest, ColorGradeMotionBlurAndPerspective)
{
    run({
        {"every grade clamped, a look-up table kept unchecked", "color-grade",
         R"({"exposure":5,"contrast":-1,"saturation":3,"vibrance":-2,"temperature":2,"tint":0.25,"highlights":-5,"shadows":5,"lut":"Teal"})",
         200, ok,
         [](Clip& c) {
             // The values sent lie outside their ranges, apart from the tint, and each lands on
             // the nearest bound: exposure 5 becomes 2, contrast -1 becomes 0, and saturation 3
             // becomes 2. Exposure is sent again below as -3 to reach its lower bound of -2.
             c.colorGrade.exposure = 2;
             c.colorGrade.contrast = 0;
             c.colorGrade.saturation = 2;
             c.colorGrade.vibrance = -1;
             c.colorGrade.temperature = 1;
             // Lies within its range and comes through unchanged, which shows that the route
             // clamps values and does not rescale them.
             c.colorGrade.tint = 0.25;
             c.colorGrade.highlights = -1;
             c.colorGrade.shadows = 1;
             // The name is stored as sent, with no check that such a table exists. An empty name
             // later resets the optional, so "no table" is held as an absent value and not as an
             // empty string.
             c.colorGrade.lutName = "Teal";
         }},
        {"an empty look-up table clears it", "color-grade", R"({"lut":""})", 200, ok,
         [](Clip& c) { c.colorGrade.lutName.reset(); }},
        {"exposure below", "color-grade", R"({"exposure":-3})", 200, ok, [](Clip& c) { c.colorGrade.exposure = -2; }},
        {"strengths clamped", "motion-blur", R"({"cursor":2,"zoom":-1,"pan":0.5})", 200, ok,
         [](Clip& c) { c.motionBlur = MotionBlurConfig{1, 0, 0.5}; }},
        {"the preset overrides the strengths", "motion-blur", R"({"cursor":1,"preset":"corvane"})", 200, ok,
         [](Clip& c) { c.motionBlur = MotionBlurConfig::corvane(); }},
        {"a preset in capitals is ignored", "motion-blur", R"({"preset":"Corvane","pan":0})", 200, ok,
         [](Clip& c) { c.motionBlur.panStrength = 0; }},
        {"a tilt alone turns perspective on", "perspective", R"({"tiltX":0.5})", 200, ok,
         [](Clip& c) {
             // The request holds no enabled key; sending a tilt is enough to switch the effect on.
             c.frame.perspective.isEnabled = true;
             c.frame.perspective.tiltX = 0.5;
         }},
        {"off keeps the tilts", "perspective", R"({"enabled":false})", 200, ok,
         [](Clip& c) { c.frame.perspective.isEnabled = false; }},
        {"tilt and depth clamped", "perspective", R"({"enabled":1,"tiltY":-3,"depth":2})", 200, ok,
         [](Clip& c) {
             // The case before switched perspective off, so this has to turn it on again. The
             // tiltX of 0.5 from the first perspective case is still expected, as switching off
             // kept it and this request does not name it.
             c.frame.perspective.isEnabled = true;
             c.frame.perspective.tiltY = -1;
             c.frame.perspective.depth = 1;
         }},
    });
}

TEST_F(ClipRoutesTest, TransitionSpeedKeystrokesAndCameraLayout)
{
    // Builds the expected transition with the cinematic easing, which no request names: the route
    // supplies it for whatever kind is sent.
    const auto transition = [](TransitionKind kind, double seconds) {
        return Transition{kind, ProjectTime{seconds}, EasingCurve::cinematic};
    };
    // The transition route answers with the duration as asked but stores it clamped to 0.1 to 3
    // seconds: 10 is answered as 10 and kept as 3. The speed route answers with the clamped value
    // instead, so 0 gives 0.1 in both places and 100 gives 16. For keystrokes, the number 0 is not
    // a boolean and falls back to true, the same as no body at all.
    run({
        {"no body", "transition", "", 400, error("Missing JSON body")},
        {"an empty object: a cinematic cross dissolve", "transition", "{}", 200,
         {{"ok", true}, {"kind", "crossDissolve"}, {"duration", 0.5}},
         [&](Clip& c) { c.transitionIn = transition(TransitionKind::crossDissolve, 0.5); }},
        {"too long: stored 3, answered as asked", "transition", R"({"kind":"irisIn","duration":10})", 200,
         {{"ok", true}, {"kind", "irisIn"}, {"duration", 10}},
         [&](Clip& c) { c.transitionIn = transition(TransitionKind::irisIn, 3); }},
        {"too short", "transition", R"({"duration":0.01})", 200, {{"ok", true}, {"kind", "crossDissolve"}, {"duration", 0.01}},
         [&](Clip& c) { c.transitionIn = transition(TransitionKind::crossDissolve, 0.1); }},
        {"none removes it", "transition", R"({"kind":"none","duration":2})", 200, {{"ok", true}, {"kind", "none"}, {"duration", 2}},
         [](Clip& c) { c.transitionIn.reset(); }},
        {"not a raw value", "transition", R"({"kind":"CrossDissolve"})", 400,
         error("Invalid transition kind 'CrossDissolve'. Valid: " + kTransitionKinds)},
        {"speed below", "speed", R"({"speed":0})", 200, {{"ok", true}, {"speed", 0.1}}, [](Clip& c) { c.speed = 0.1; }},
        {"speed above", "speed", R"({"speed":100})", 200, {{"ok", true}, {"speed", 16}}, [](Clip& c) { c.speed = 16; }},
        {"speed as a string", "speed", R"({"speed":"2"})", 400, error("Missing 'speed' (e.g. 0.5, 1.0, 2.0)")},
        {"speed without body", "speed", "", 400, error("Missing 'speed' (e.g. 0.5, 1.0, 2.0)")},
        {"keystrokes without body", "keystrokes", "", 200, {{"ok", true}, {"showKeystrokes", true}},
         [](Clip& c) { c.showKeystrokes = true; }},
        {"keystrokes off", "keystrokes", R"({"enabled":false})", 200, {{"ok", true}, {"showKeystrokes", false}},
         [](Clip& c) { c.showKeystrokes = false; }},
        {"keystrokes with a number", "keystrokes", R"({"enabled":0})", 200, {{"ok", true}, {"showKeystrokes", true}},
         [](Clip& c) { c.showKeystrokes = true; }},
        {"layout", "camera-layout", R"({"layout":"fullscreen"})", 200, {{"ok", true}, {"layout", "fullscreen"}},
         [](Clip& c) { c.cameraLayout = CameraLayout::fullscreen; }},
        {"layout without body", "camera-layout", "", 200, {{"ok", true}, {"layout", "pip"}},
         [](Clip& c) { c.cameraLayout = CameraLayout::pip; }},
        {"layout in capitals", "camera-layout", R"({"layout":"PIP"})", 400, error("Invalid layout. Use: pip, fullscreen, hidden")},
    });
}

// Accepted overlays cannot go through run(), because each reply carries an id generated by the app
// that no table could foresee. The refusals can, and run() also checks that they add neither an
// overlay nor an undo step.
TEST_F(ClipRoutesTest, TextOverlaysAreAppendedInOrder)
{
    run({
        {"no body", "text-overlay", "", 400, error("Missing 'text'")},
        {"an empty object", "text-overlay", "{}", 400, error("Missing 'text'")},
        {"empty text", "text-overlay", R"({"text":""})", 400, error("Missing 'text'")},
        {"a number as text", "text-overlay", R"({"text":5})", 400, error("Missing 'text'")},
    });

    // Sends the text alone, so the position, times, style and animation that are stored show the
    // defaults.
    const RawHttpReply first = postClip(clipId(), "text-overlay", R"({"text":"Hello"})");
    ASSERT_EQ(first.status, 200);
    // "middle" is not a position the route knows: the reply repeats it, while the overlay falls
    // back to the lower third. The start of -1 and the duration of 0 are stored as they are,
    // without clamping.
    const RawHttpReply second = postClip(
        clipId(), "text-overlay",
        R"({"text":"Bye","position":"middle","startTime":-1,"duration":0,"style":"titleCard","animation":"typewriter"})");
    ASSERT_EQ(second.status, 200);
    // Here the position is known and the animation is not, so "spin" falls back to the fade in.
    // The style "default" means the standard one.
    const RawHttpReply third = postClip(clipId(), "text-overlay", R"({"text":"Top","position":"topLeft","style":"default","animation":"spin"})");
    ASSERT_EQ(third.status, 200);

    // Taken after the last of the three requests, since it refers into the live clip, which each
    // of them changes.
    const std::vector<TextOverlay>& overlays = clip().textOverlays;
    ASSERT_EQ(overlays.size(), 3u);
    // Keeps the position twice, because the reply repeats the text that was sent while the overlay
    // holds the value the route settled on.
    struct Expected {
        const RawHttpReply& reply;
        std::string text;
        std::string positionReply;
        TimeRange range;
        const TextStyle& style;
        TextOverlay::Position position;
        TextOverlay::Animation animation;
    };
    const Expected expected[] = {
        {first, "Hello", "lowerThird", {ProjectTime{0}, ProjectTime{3}}, TextStyle::standard(),
         TextOverlay::Position::lowerThird, TextOverlay::Animation::fadeIn},
        {second, "Bye", "middle", {ProjectTime{-1}, ProjectTime{0}}, TextStyle::titleCard(),
         TextOverlay::Position::lowerThird, TextOverlay::Animation::typewriter},
        {third, "Top", "topLeft", {ProjectTime{0}, ProjectTime{3}}, TextStyle::standard(), TextOverlay::Position::topLeft,
         TextOverlay::Animation::fadeIn},
    };
    // The size was asserted above, which stops the test before this loop could index past the
    // three expected entries.
    for (std::size_t i = 0; i < overlays.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(expected[i].reply.json(), (json{{"ok", true},
                                                  {"overlayId", overlays[i].id.uuidString()},
                                                  {"text", expected[i].text},
                                                  {"position", expected[i].positionReply}}));
        EXPECT_EQ(overlays[i].text, expected[i].text);
        EXPECT_EQ(overlays[i].timeRange, expected[i].range);
        EXPECT_EQ(overlays[i].style, expected[i].style);
        EXPECT_EQ(overlays[i].position, expected[i].position);
        EXPECT_EQ(overlays[i].animation, expected[i].animation);
    }
    EXPECT_NE(overlays[0].id, overlays[1].id);
}

// The times count from the clip's first shown frame at its speed, and the clip's detail
// gives them back the same way.
TEST_F(ClipRoutesTest, OverlayTimesCountFromTheClipsFirstShownFrame)
{
    // Edits the project directly to trim the clip to source seconds 20 to 40 at double speed. With
    // an in point of 0 and a speed of 1, clip time and source time would be equal and a missing
    // conversion would go unnoticed.
    state->currentBundle()->update([](Project& project) {
        Clip& first = project.timeline.clips.front();
        first.sourceIn = ProjectTime{20};
        first.sourceOut = ProjectTime{40};
        first.speed = 2;
    });
    ASSERT_EQ(postClip(clipId(), "text-overlay", R"({"text":"Start"})").status, 200);
    ASSERT_EQ(postClip(clipId(), "text-overlay", R"({"text":"Later","startTime":2,"duration":1.5})").status, 200);
    const std::vector<TextOverlay>& overlays = clip().textOverlays;
    ASSERT_EQ(overlays.size(), 2u);
    // Overlays are stored in source time: start 0 becomes 20 + 0 × 2 = 20, and the default length
    // of 3 becomes 3 × 2 = 6.
    EXPECT_EQ(overlays[0].timeRange, (TimeRange{ProjectTime{20}, ProjectTime{6}})) << "0 is the in point";
    // Start 2 becomes 20 + 2 × 2 = 24, and the length 1.5 becomes 3.
    EXPECT_EQ(overlays[1].timeRange, (TimeRange{ProjectTime{24}, ProjectTime{3}}));

    // Reads the clip back through the detail route, which has to undo the conversion: (24 - 20) /
    // 2 = 2 for the start and 3 / 2 = 1.5 for the length. A client can then send back the times it
    // was given.
    const RawHttpReply detail = sendRequest(port, "GET /project/clip/" + clipId() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_EQ(detail.status, 200);
    const json listed = detail.json()["textOverlays"];
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["startTime"], 0.0);
    EXPECT_EQ(listed[0]["duration"], 3.0);
    EXPECT_EQ(listed[1]["startTime"], 2.0);
    EXPECT_EQ(listed[1]["duration"], 1.5);
}

// Fixes the order of the checks: the id's form comes first, then the body, then whether a project
// is open, and last whether the clip exists. The error a client sees for a request with several
// faults depends on this order.
TEST_F(ClipRoutesTest, TheIdIsCheckedFirstAndFoundInEitherCase)
{
    std::string lower = clipId();
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which a plain char may hold.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Well formed but not in the project. It is sent in lower case and expected in upper case in
    // the error, so the message shows the parsed id and not the text from the path.
    const std::string unknown = "0d4c1f7e-1a2b-4c3d-8e9f-0a1b2c3d4e5f";
    // Unlike Case it carries its own id, and it has no change function, as the clip is checked
    // once after the loop.
    struct IdCase {
        const char* title;
        std::string id;
        std::string route;
        std::string body;
        int status;
        json reply;
    };
    const IdCase cases[] = {
        {"not an id, before a missing body", "not-a-uuid", "background", "", 400, error("Invalid clip ID")},
        {"not an id, clip-and-body shape", "1234", "frame", "", 400, error("Invalid clip ID")},
        {"not an id, before the text", "1234", "text-overlay", "", 400, error("Invalid clip ID")},
        {"lower case finds the clip", lower, "speed", R"({"speed":2})", 200, {{"ok", true}, {"speed", 2}}},
        {"an unknown id, in upper case", unknown, "keystrokes", "", 400,
         error("Clip not found: 0D4C1F7E-1A2B-4C3D-8E9F-0A1B2C3D4E5F")},
        {"an unknown id, look route", unknown, "perspective", "{}", 400,
         error("Clip not found: 0D4C1F7E-1A2B-4C3D-8E9F-0A1B2C3D4E5F")},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.title);
        const RawHttpReply reply = postClip(c.id, c.route, c.body);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.json(), c.reply);
    }
    // Shows that the lower-case id reached this clip and did not merely get a friendly answer.
    EXPECT_EQ(clip().speed, 2);

    // With no project open: the checks before the main thread still answer first.
    state->setCurrentBundle(nullptr);
    // The id used here is unknown as well, yet the answer is "No project open" and not "Clip not
    // found", which puts the project check before the lookup. The loop below must not use clip(),
    // as there is no bundle left to read from.
    const IdCase closed[] = {
        {"a valid request", unknown, "speed", R"({"speed":2})", 400, error("No project open")},
        {"a look", unknown, "color-grade", "{}", 400, error("No project open")},
        {"an invalid id first", "x", "speed", R"({"speed":2})", 400, error("Invalid clip ID")},
        {"the kind list without a project", unknown, "transition", R"({"kind":"dissolve"})", 400,
         error("Invalid transition kind 'dissolve'. Valid: " + kTransitionKinds)},
    };
    for (const IdCase& c : closed) {
        SCOPED_TRACE(c.title);
        const RawHttpReply reply = postClip(c.id, c.route, c.body);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.json(), c.reply);
    }
}

TEST_F(ClipRoutesTest, AChangeIsSavedAsItsOwnStepThatAnEarlierEditsUndoKeeps)
{
    const std::string notesBefore = state->currentBundle()->project().notes;
    // Comes first so that the stack holds two steps, this one below the route's. The undo steps
    // further down can then tell them apart.
    ASSERT_TRUE(state->session().edit("Rename", [](Project& p) { p.notes = "edited"; }));
    ASSERT_EQ(postClip(clipId(), "speed", R"({"speed":4})").status, 200);
    EXPECT_EQ(clip().speed, 4);
    EXPECT_EQ(state->undoStack().count(), 2);
    EXPECT_EQ(state->undoStack().undoText(), "Change Speed");
    // The save reaches the disk some time after the reply, so the file is opened and read afresh
    // on each poll until the new speed shows up.
    ASSERT_TRUE(waitUntil([&] {
        std::ifstream file(state->currentBundle()->folder() / "project.json");
        const std::string text((std::istreambuf_iterator<char>(file)), {});
        // Accepts the key with or without a space before the colon, so the test does not depend on
        // how the JSON is laid out.
        return text.find("\"speed\" : 4") != std::string::npos || text.find("\"speed\": 4") != std::string::npos;
    }));
    state->undoStack().undo();
    EXPECT_EQ(clip().speed, 1) << "the route's own step takes it back";
    EXPECT_EQ(state->currentBundle()->project().notes, "edited") << "and leaves the earlier edit";
    state->undoStack().undo();
    EXPECT_EQ(state->currentBundle()->project().notes, notesBefore);
    // Redo runs in the order the edits were made, so it takes both calls to get back to the speed
    // of 4.
    state->undoStack().redo();
    state->undoStack().redo();
    EXPECT_EQ(clip().speed, 4);
}

// The row's switches through the routes: a locked row refuses a new speed (its clip's
// length) with 409 and a sentence, and takes looks and transitions; a hidden row refuses nothing.
TEST_F(ClipRoutesTest, ALockedRowRefusesASpeedWith409AndTakesLooks)
{
    // Names the row, so it depends on the first track of the sample project being called Video 1.
    const std::string refusal = "The track \"Video 1\" is locked. Unlock it to move, trim, split or delete its clips.";
    for (const RowFlags& f : rowFlagCases) {
        SCOPED_TRACE(f.name);
        state->currentBundle()->update([&](Project& project) { setRowFlags(project.timeline.tracks[0], f); });
        // Remembered so that it can be put back after the round.
        const double speed = clip().speed;
        // Built anew for each set of flags, because the speed case added below depends on whether
        // the row is locked. The two look cases expect the same answer for all flags.
        std::vector<Case> cases = {
            {"a transition", "transition", R"({"kind":"fade","duration":1})", 200,
             {{"ok", true}, {"kind", "fade"}, {"duration", 1}},
             [](Clip& c) { c.transitionIn = Transition{TransitionKind::fade, ProjectTime{1}, EasingCurve::cinematic}; }},
            {"keystrokes", "keystrokes", R"({"enabled":false})", 200, {{"ok", true}, {"showKeystrokes", false}},
             [](Clip& c) { c.showKeystrokes = false; }},
        };
        // The locked flag alone decides; a hidden row takes the speed like a plain one. For the
        // refusal no change is given, so run() expects the clip, its neighbour and the undo count
        // to stay as they were.
        if (f.locked)
            cases.push_back({"speed", "speed", R"({"speed":3})", 409, error(refusal)});
        else
            cases.push_back({"speed", "speed", R"({"speed":3})", 200, {{"ok", true}, {"speed", 3}},
                             [](Clip& c) { c.speed = 3; }});
        run(cases);
        // Without this, a later round would start at speed 3 already, and the request for speed 3
        // would pass even if it had no effect.
        state->currentBundle()->update([&](Project& project) { project.timeline.clips.front().speed = speed; });
    }
}

} // namespace
