/*
 * Checks that a clip setting ends up at the same limit whichever way it is written, and that each
 * write names its undo step. The rows of one table drive the first test: a row holds an oversized
 * number, the values expected back, and the route, tool and slider that can carry it. The fixture
 * opens a fresh one-clip project before each attempt, so a value left by one door can't satisfy
 * the check of the next. The second test covers the gap between the slider's end and the real
 * limit, where showing or touching a slider must not pull a stored value down.
 */
#include "Agent/ToolExecutor.h"
#include "Document/SettingLimits.h"
#include "TestSupport/ApiFixture.h"
#include "TestSupport/ProjectSamples.h"
#include "UI/Inspector/FineSlider.h"
#include "UI/Inspector/InspectorPanel.h"
#include "UI/Inspector/InspectorView.h"
#include "UI/Shell/ViewRequests.h"
#include "UI/Localization/LocalizedText.h"
#include "Strings/StringCatalog.h"

#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace {

using nlohmann::json;

// Where a clip keeps the setting a case is about.
using Field = double& (*)(Clip&);

// One number with a limit and every door that sets it: the project file, the local API's
// route, the assistant's tool and the inspector's slider.
struct SettingDoors {
    // Names the failure trace and the project, and is the key settingNamed() looks up.
    const char* name;
    Field field;
    double given;        // beyond what any door keeps
    // Compared exactly, without a tolerance, so a door must store the limit itself and not a value
    // near it.
    double kept;         // what the file, the route and the tool keep of it
    // May be lower than kept: padding stops at 0.25 on the slider while the other doors allow 0.3.
    // Not read when sliderLabel is null.
    double sliderEnd;    // what the inspector's slider gives at its upper end
    std::string route;   // after /project/clip/{id}/
    json extra;          // the rest of the route's body and the tool's input
    // Can differ from toolKey for the same field: the cursor blur is "cursor" in the route's body
    // and "cursorStrength" in the tool's input.
    std::string routeKey;
    const char* routeStep;
    std::string tool;    // empty: no tool sets it
    std::string toolKey;
    InspectorTab tab;
    // Matched against the slider's accessible name after localization. Null skips the slider
    // check, as for the cursor blur.
    const char* sliderLabel;
    const char* sliderStep;
    std::function<void(Clip&)> prepare = [](Clip&) {};   // what the panel needs to show the slider
};

double& padding(Clip& c) { return c.frame.paddingFraction; }
double& cornerRadius(Clip& c) { return c.frame.cornerRadius; }
double& exposure(Clip& c) { return c.colorGrade.exposure; }
double& contrast(Clip& c) { return c.colorGrade.contrast; }
double& cursorBlur(Clip& c) { return c.motionBlur.cursorStrength; }
double& tiltX(Clip& c) { return c.frame.perspective.tiltX; }
double& depth(Clip& c) { return c.frame.perspective.depth; }
double& speed(Clip& c) { return c.speed; }
double& systemVolume(Clip& c) { return c.audio.systemAudioVolume; }
double& micVolume(Clip& c) { return c.audio.micVolume; }
// Needs a transition to be present, which fadingIn provides before the field is first reached.
double& transitionDuration(Clip& c) { return c.transitionIn->duration.seconds; }
// std::get throws when the background holds another kind, so blurred has to run first.
double& blurRadius(Clip& c) { return std::get<BackgroundStyle::BlurredExtension>(c.background.value).blurRadius; }

void blurred(Clip& c) { c.background = {BackgroundStyle::BlurredExtension{60}}; }
void tilted(Clip& c) { c.frame.perspective.isEnabled = true; }
// Half a second lies below both the slider's end of 2 and the limit of 3, so either door has to
// move the value to reach its end.
void fadingIn(Clip& c) { c.transitionIn = Transition{TransitionKind::fade, ProjectTime{0.5}, EasingCurve::cinematic}; }

// Corner radius as an example: 250 is sent, the file, route and tool store 100, and the End key on
// the slider stores 64. Rows that stop before the last field get the prepare that does nothing.
const SettingDoors kSettings[] = {
    {"blur radius", blurRadius, 500, 160, 160, "background", json{{"style", "blur"}}, "blurRadius",
     "inspector.tab.background", "set_background", "blurRadius", InspectorTab::background, "inspector.bg.blur.radius",
     "undo.changeBlurRadius", blurred},
    {"padding", padding, 0.5, 0.3, 0.25, "frame", json::object(), "padding", "inspector.tab.frame",
     "set_frame", "padding", InspectorTab::frame, "inspector.frame.padding", "undo.changePadding"},
    {"corner radius", cornerRadius, 250, 100, 64, "frame", json::object(), "cornerRadius", "inspector.tab.frame",
     "set_frame", "cornerRadius", InspectorTab::frame, "inspector.frame.cornerRadius", "undo.changeCornerRadius"},
    {"exposure", exposure, 7, 2, 2, "color-grade", json::object(), "exposure", "inspector.tab.color",
     "set_color_grade", "exposure", InspectorTab::color, "inspector.color.exposure", "inspector.tab.color"},
    {"contrast", contrast, 9, 2, 2, "color-grade", json::object(), "contrast", "inspector.tab.color",
     "set_color_grade", "contrast", InspectorTab::color, "inspector.color.contrast", "inspector.tab.color"},
    {"cursor blur", cursorBlur, 3, 1, 0, "motion-blur", json::object(), "cursor", "undo.motionBlur",
     "set_motion_blur", "cursorStrength", InspectorTab::background, nullptr, nullptr},
    {"forward tilt", tiltX, 4, 1, 1, "perspective", json::object(), "tiltX", "inspector.tab.perspective",
     "set_perspective", "tiltX", InspectorTab::perspective, "inspector.perspective.tiltX", "inspector.tab.perspective",
     tilted},
    {"depth", depth, 2, 1, 1, "perspective", json::object(), "depth", "inspector.tab.perspective",
     "set_perspective", "depth", InspectorTab::perspective, "inspector.perspective.depth", "inspector.tab.perspective",
     tilted},
    {"speed", speed, 100, 16, 4, "speed", json::object(), "speed", "undo.changeSpeed",
     "", "", InspectorTab::speed, "inspector.speed.header", "undo.changeSpeed"},
    {"transition", transitionDuration, 10, 3, 2, "transition", json{{"kind", "fade"}}, "duration",
     "inspector.tab.transition", "", "", InspectorTab::transition, "inspector.transition.transitionDuration",
     "inspector.tab.transition", fadingIn},
    {"system audio", systemVolume, 1e39, 1.5, 1.5, "", {}, "", nullptr,
     "", "", InspectorTab::audio, "inspector.audio.systemAudio", "undo.changeSystemAudio"},
    {"microphone", micVolume, 1e30, 1.5, 1.5, "", {}, "", nullptr,
     "", "", InspectorTab::audio, "inspector.audio.microphone", "undo.changeMicVolume"},
};

// Returns a reference into kSettings, which lives for the whole run, so a test case can hold it as
// a reference member.
const SettingDoors& settingNamed(std::string_view name)
{
    const auto found = std::find_if(std::begin(kSettings), std::end(kSettings),
                                    [name](const SettingDoors& s) { return s.name == name; });
    EXPECT_NE(found, std::end(kSettings));
    return *found;
}

// Expected step names are looked up by key, so rewording the catalogue does not break the tests.
std::string textOf(const char* key) { return std::string(localizedString(key)); }

// A root state with the local API on a free port and the editor's inspector over it.
class SettingDoorsTest : public ApiFixture {
protected:
    SettingDoorsTest()
    {
        view.resize(320, 900);
        view.show();
    }

    // A new project of one clip, read from its file, shown in the inspector.
    void open(const SettingDoors& setting, const std::function<void(Clip&)>& edit = [](Clip&) {})
    {
        // Order matters: prepare creates the transition or the blur that edit then reaches through
        // the setting's field.
        Clip clip = sampleClip("clip", 0, 0, 10);
        setting.prepare(clip);
        edit(clip);
        Project project = sampleProject(setting.name);
        project.timeline.clips = {clip};
        // The counter keeps the names apart when one test opens the same setting repeatedly:
        // "padding1", then "padding2".
        state->openProject(makeBundle(std::string(setting.name) + std::to_string(++opened_), std::move(project)));
        // Leaves only this helper on failure; the calling test carries on.
        ASSERT_NE(state->currentBundle(), nullptr);
        view.setBundle(state->currentBundle().get());
        view.setSelectedClipID(clip.id);
    }
    Clip stored() const { return state->currentBundle()->project().timeline.clips.front(); }
    double value(const SettingDoors& setting) const
    {
        // The accessors take a Clip they may change, so the value is read from a local copy and
        // the project stays untouched.
        Clip clip = stored();
        return setting.field(clip);
    }
    std::string lastStep() const { return state->undoStack().undoText().toStdString(); }

    // Chooses the tab first, because the search covers just the children of the panel now shown.
    // Gives null when no slider carries the label, which callers assert on.
    FineSlider* slider(const SettingDoors& setting)
    {
        view.setSelectedTab(setting.tab);
        const QString label = localizedText(setting.sliderLabel);
        for (FineSlider* found : view.panel()->findChildren<FineSlider*>())
            if (found->accessibleName() == label)
                return found;
        return nullptr;
    }

    // Declared before view, which is constructed with a reference to it.
    ViewRequests requests;
    InspectorView view{*state, requests};

private:
    int opened_ = 0;
};

TEST_F(SettingDoorsTest, EveryDoorKeepsASettingWithinTheOneTableAndNamesItsStep)
{
    for (const SettingDoors& s : kSettings) {
        SCOPED_TRACE(s.name);

        // The project file.
        open(s, [&s](Clip& clip) { s.field(clip) = s.given; });
        // The two volumes use extreme numbers: 1e39 is beyond the range of a float, 1e30 is within
        // it, and both must come back as 1.5.
        EXPECT_EQ(value(s), s.kept) << "read from project.json";

        if (!s.route.empty()) {
            open(s);
            json body = s.extra;
            // For the blur radius the body becomes {"style":"blur","blurRadius":500}; extra
            // supplies the part that is not the number.
            body[s.routeKey] = s.given;
            const std::string id = stored().id.uuidString();
            // An oversized number is accepted and limited, not refused, hence status 200.
            EXPECT_EQ(post("/project/clip/" + id + "/" + s.route, body.dump()).status, 200);
            EXPECT_EQ(value(s), s.kept) << "through the route";
            EXPECT_EQ(lastStep(), textOf(s.routeStep));
        }

        if (!s.tool.empty()) {
            open(s);
            ToolExecutor turn(state->automationPort(), liveClock);
            json input = s.extra;
            input["clipId"] = stored().id.uuidString();
            input[s.toolKey] = s.given;
            // Runs the event loop until the coroutine has finished, so the project can be checked
            // on the next lines.
            const ToolCallResult answer = QCoro::waitFor(turn.execute(s.tool, input));
            EXPECT_TRUE(answer.success) << answer.summary;
            EXPECT_EQ(value(s), s.kept) << "through the tool";
            // Tool calls share one step name whatever they change, while a route names its own.
            EXPECT_EQ(lastStep(), textOf("undo.aiEdit"));
        }

        if (s.sliderLabel) {
            open(s);
            FineSlider* end = slider(s);
            ASSERT_NE(end, nullptr);
            end->setFocus();
            QTest::keyClick(end, Qt::Key_End);
            EXPECT_EQ(value(s), s.sliderEnd) << "through the inspector's slider";
            EXPECT_EQ(lastStep(), textOf(s.sliderStep));
        }
    }
}

TEST_F(SettingDoorsTest, AValueBeyondTheSliderSurvivesShowingAndTouchingIt)
{
    struct Case { const char* name; const SettingDoors& setting; std::string body; double stored; };
    // Each value lies past its slider's end but within the limit: corner radius 90 is between 64
    // and 100, speed 10 between 4 and 16. Padding and transition sit on the limit itself.
    const Case cases[] = {
        {"padding", settingNamed("padding"), R"({"padding":0.3})", 0.3},
        {"corner radius", settingNamed("corner radius"), R"({"cornerRadius":90})", 90},
        {"speed", settingNamed("speed"), R"({"speed":10})", 10},
        {"transition", settingNamed("transition"), R"({"kind":"fade","duration":3})", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.setting);
        const std::string id = stored().id.uuidString();
        ASSERT_EQ(post("/project/clip/" + id + "/" + c.setting.route, c.body).status, 200);
        ASSERT_EQ(value(c.setting), c.stored);
        // Counted after the route's own step, so the later comparison sees only steps added by
        // touching the slider.
        const int steps = state->undoStack().count();

        FineSlider* touched = slider(c.setting);
        ASSERT_NE(touched, nullptr);
        EXPECT_EQ(touched->value(), touched->maximum()) << "the handle stands at the end";
        // A click on the handle, focus, a wheel turn over another slider, a key that is no step.
        const QPoint handle = touched->rect().center();
        // Four pixels from the right edge, where the handle stands when the slider is at its
        // maximum.
        QTest::mouseClick(touched, Qt::LeftButton, {}, QPoint(touched->width() - 4, handle.y()));
        touched->setFocus();
        QTest::keyClick(touched, Qt::Key_Shift);
        QTest::keyClick(touched, Qt::Key_End);   // already at its end: moves nothing
        touched->clearFocus();
        // An angle delta of -120 is one notch of an ordinary wheel turned towards the user. It is
        // sent once the slider has lost focus.
        QWheelEvent wheel(QPointF(handle), touched->mapToGlobal(QPointF(handle)), {}, {0, -120}, Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(touched, &wheel);
        // Leaving the tab and coming back makes the inspector show the stored value again, which
        // must not write it either.
        view.setSelectedTab(InspectorTab::audio);
        view.setSelectedTab(c.setting.tab);

        EXPECT_EQ(value(c.setting), c.stored) << "kept as the route set it";
        EXPECT_EQ(state->undoStack().count(), steps) << "no step";
    }
}

} // namespace
