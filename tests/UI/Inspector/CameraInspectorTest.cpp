/*
 * Drives the camera tab of the inspector by mouse and checks what each control writes to the
 * stored clip. A test opens one clip through openAt, takes a copy of it as the expected state,
 * clicks a control, changes the same field in the copy and compares the two whole clips. A control
 * that wrote a second field would therefore fail as well. The undo history is checked beside the
 * clip, as each change must be a named step. The copy has to be taken after the clip is open, and
 * a test with several clicks keeps changing the same copy.
 */
#include "InspectorFixture.h"

#include "UI/Inspector/CameraInspector.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Controls/ColorWell.h"
#include "UI/Controls/SegmentedControl.h"
#include "UI/Controls/ToggleSwitch.h"

#include <QColorDialog>
#include <QLabel>
#include <QSignalSpy>

namespace {

class CameraInspectorTest : public ::testing::Test, protected InspectorFixture {
protected:
    // A clip recorded with a camera.
    void openAt(NormalizedPoint position, std::optional<std::string> camera = "media/camera.mov")
    {
        // Runs once per case in the looping tests, so the bundle of the case before is let go
        // before the next clip opens. The assertion at the end leaves this helper alone: the
        // calling test goes on even when it fails.
        Clip clip = sampleClip("one", 0, 0, 10);
        clip.camera.position = position;
        clip.sourceCameraPath = std::move(camera);
        state.setCurrentBundle(nullptr);
        openClips({clip});
        chooseTab(InspectorTab::camera);
        ASSERT_NE(view.panel(), nullptr);
    }
    QAbstractButton* cell(const char* code) const
    {
        // Finds the cell by the label shown for its code, so "ML" is looked up by whatever
        // positionLabel makes of it. An unknown code keeps its own text as the label, and the
        // search then runs on that text.
        return control<QAbstractButton>(CameraInspector::positionLabel(QString::fromLatin1(code)));
    }
    // The codes of the selected cells.
    std::vector<std::string> selectedCells() const
    {
        // Collects codes in the order of gridPositions, which is the order a comparison has to use
        // if more than one cell were checked. A missing cell is reported and passed over, so the
        // others are still read.
        std::vector<std::string> codes;
        for (const CameraInspector::GridPosition& position : CameraInspector::gridPositions()) {
            // The code is taken by pointer and length, with no reliance on a closing null. The
            // Latin-1 copy made for cell() on the next line lives until that call returns.
            const QString code = QString::fromUtf8(position.code.data(), static_cast<qsizetype>(position.code.size()));
            QAbstractButton* found = cell(code.toLatin1().constData());
            EXPECT_NE(found, nullptr) << code.toStdString();
            if (found && found->isChecked())
                codes.push_back(code.toStdString());
        }
        return codes;
    }
};

TEST(CameraPositions, LabelsOfTheNineCodesAndNoOther)
{
    EXPECT_EQ(CameraInspector::positionLabel("MC"), QStringLiteral("Middle Center"));
    EXPECT_EQ(CameraInspector::positionLabel("TL"), QStringLiteral("Top Left"));
    EXPECT_EQ(CameraInspector::positionLabel("BR"), QStringLiteral("Bottom Right"));
    // A text that is not one of the codes comes back unchanged. Case counts, so "mc" stays "mc",
    // and a finished label is not translated a second time.
    for (const char* other : {"XY", "mc", "", "Middle Center"})
        EXPECT_EQ(CameraInspector::positionLabel(other), QString::fromLatin1(other));
}

TEST_F(CameraInspectorTest, ACellIsSelectedOnlyWithinAHundredthOnBothAxes)
{
    struct Case {
        NormalizedPoint stored;
        std::vector<std::string> selected;
    };
    // BR sits at 0.92 on both axes. The point 0.925, 0.915 is 0.005 away on each and still selects
    // it, while 0.94, 0.92 is 0.02 away on one axis and selects nothing, though the other axis
    // matches exactly.
    const Case cases[] = {
        {{0.92, 0.92}, {"BR"}},
        {{0.925, 0.915}, {"BR"}},
        {{0.94, 0.92}, {}},
        {{0.3, 0.7}, {}},
        {{0.5, 0.08}, {"TC"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored.x << ", " << c.stored.y);
        openAt(c.stored);
        EXPECT_EQ(selectedCells(), c.selected);
    }
}

TEST_F(CameraInspectorTest, AClickWritesTheCellsExactPointAlsoWhenItIsSelected)
{
    // Starts between the cells, so no cell is selected and the first click has to move the camera:
    // from 0.3, 0.7 to the exact point of ML, 0.08, 0.5.
    openAt({0.3, 0.7});
    Clip expected = storedClip();
    QTest::mouseClick(cell("ML"), Qt::LeftButton);
    expected.camera.position = {0.08, 0.5};
    EXPECT_EQ(storedClip(), expected);
    EXPECT_EQ(selectedCells(), std::vector<std::string>{"ML"});

    // The spy is made after the first click and so counts the second one alone. The clip ends up
    // equal either way; the change signal is what shows that the click on a selected cell wrote
    // again.
    QSignalSpy changes(&bundle(), &ProjectBundle::projectDidChange);
    QTest::mouseClick(cell("ML"), Qt::LeftButton);
    EXPECT_GE(changes.count(), 1) << "written again";
    EXPECT_EQ(storedClip(), expected);
    EXPECT_EQ(selectedCells(), std::vector<std::string>{"ML"});
    EXPECT_TRUE(everyStepNamed("Camera")) << "each change is a step of the tab";
}

TEST_F(CameraInspectorTest, TheShapeAndTheSwitchesWriteOneFieldAsAStepEach)
{
    openAt({0.92, 0.92});
    Clip expected = storedClip();
    auto* shapes = control<SegmentedControl>(localizedText("inspector.camera.shape"));
    ASSERT_NE(shapes, nullptr);
    // Segments stand in the order of the Shape values, so a shape's number serves as its segment
    // index both here and in the click below.
    EXPECT_EQ(shapes->currentIndex(), static_cast<int>(CameraOverlay::Shape::circle));
    QTest::mouseClick(shapes->segment(static_cast<int>(CameraOverlay::Shape::hexagon)), Qt::LeftButton);
    expected.camera.shape = CameraOverlay::Shape::hexagon;
    EXPECT_EQ(storedClip(), expected);

    // The sample camera starts mirrored, so one click turns the flag off.
    QTest::mouseClick(control<ToggleSwitch>(localizedText("inspector.camera.mirror")), Qt::LeftButton);
    expected.camera.mirror = false;
    EXPECT_EQ(storedClip(), expected);

    // Off: only the flag; every other control stays shown and usable.
    expected.camera.isEnabled = true;
    // The sample camera starts switched off: the first click turns it on and the second off again.
    // The rows below are therefore checked while the camera is off.
    QTest::mouseClick(control<ToggleSwitch>(localizedText("inspector.camera.enable")), Qt::LeftButton);
    EXPECT_EQ(storedClip(), expected);
    QTest::mouseClick(control<ToggleSwitch>(localizedText("inspector.camera.enable")), Qt::LeftButton);
    expected.camera.isEnabled = false;
    EXPECT_EQ(storedClip(), expected);
    for (QWidget* other : std::initializer_list<QWidget*>{row(localizedText("inspector.camera.size")),
                                                          row(localizedText("inspector.camera.border")), shapes, cell("TL"),
                                                          control<ToggleSwitch>(localizedText("inspector.camera.mirror"))}) {
        ASSERT_NE(other, nullptr);
        EXPECT_TRUE(other->isVisible());
        EXPECT_TRUE(other->isEnabled());
    }
    EXPECT_TRUE(everyStepNamed("Camera")) << "each change is a step of the tab";
    screenshot(view, "inspector-camera.png");
}

// A clip recorded without a camera (none was found) has no camera to show: Show Camera is
// off and greyed, and the tab says why, instead of a switch that shows nothing.
TEST_F(CameraInspectorTest, AClipRecordedWithoutACameraSaysSo)
{
    // Pairs a camera path with whether the tab should treat the clip as recorded with a camera.
    // The last pair is the counter-case that keeps the switch usable.
    for (const auto& [camera, recorded] : {std::pair{std::optional<std::string>{}, false},
                                           std::pair{std::optional<std::string>{""}, false},
                                           std::pair{std::optional<std::string>{"media/camera.mov"}, true}}) {
        SCOPED_TRACE(camera.value_or("none"));
        openAt({0.92, 0.92}, camera);
        auto* panel = dynamic_cast<CameraInspector*>(view.panel());
        ASSERT_NE(panel, nullptr);
        ToggleSwitch* show = panel->showSwitch();
        EXPECT_EQ(show->isEnabled(), recorded);
        // The switch is on when a camera was recorded and the stored flag is set too. The flag
        // alone must not light a greyed switch.
        EXPECT_EQ(show->isChecked(), recorded && storedClip().camera.isEnabled);
        auto* note = panel->findChild<QLabel*>(QStringLiteral("noCameraNote"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->isVisible(), !recorded);
        EXPECT_EQ(note->text(), localizedText("inspector.camera.none"));
        // The click is sent in every case, but its effect is checked for the greyed switch, where
        // the clip must equal this copy.
        const Clip before = storedClip();
        QTest::mouseClick(show, Qt::LeftButton);
        if (!recorded) {
            EXPECT_EQ(storedClip(), before) << "a greyed switch changes nothing";
            screenshot(view, "inspector-camera-none.png");
        }
    }
}

TEST_F(CameraInspectorTest, TheBorderColorAndTheShadowWriteTheirFields)
{
    openAt({0.92, 0.92});
    auto* panel = dynamic_cast<CameraInspector*>(view.panel());
    ASSERT_NE(panel, nullptr);
    Clip expected = storedClip();
    // The shadow counts as on while its opacity is above zero. Without this start the first click
    // below would turn it on instead of off.
    ASSERT_GT(expected.camera.shadow.opacity, 0);
    EXPECT_EQ(panel->borderColorWell()->color(), expected.camera.borderColor);
    EXPECT_TRUE(panel->shadowSwitch()->isChecked());

    ColorWell* well = panel->borderColorWell();
    QTest::mouseClick(well, Qt::LeftButton);
    ASSERT_NE(well->dialog(), nullptr);
    // The color is checked before the dialog closes, so it has to reach the clip as soon as it is
    // picked. The green part 0.4 is 102/255 and survives a color kept in 255 steps.
    well->dialog()->setCurrentColor(QColor::fromRgbF(1.0f, 0.4f, 0.0f, 1.0f));
    expected.camera.borderColor = RGBAColor{1, 0.4, 0, 1};
    EXPECT_EQ(storedClip(), expected);
    well->dialog()->close();

    // Off keeps the shadow's radius and offset; on brings back the standard strength.
    QTest::mouseClick(panel->shadowSwitch(), Qt::LeftButton);
    expected.camera.shadow.opacity = 0;
    EXPECT_EQ(storedClip(), expected);
    EXPECT_FALSE(panel->shadowSwitch()->isChecked());
    QTest::mouseClick(panel->shadowSwitch(), Qt::LeftButton);
    expected.camera.shadow.opacity = CameraOverlay::standard().shadow.opacity;
    EXPECT_EQ(storedClip(), expected);
    EXPECT_TRUE(everyStepNamed("Camera"));
}

TEST_F(CameraInspectorTest, ASizeDragIsOneChangeCameraSizeStep)
{
    openAt({0.92, 0.92});
    SliderRow* size = row(localizedText("inspector.camera.size"));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->readout(), QStringLiteral("18%"));
    // The drag passes 0.25 on its way to 0.3, yet must leave one step in the history. The
    // tolerance of 0.01 allows for a handle that cannot stand at exactly 0.3.
    drag(*size->slider(), {0.25, 0.3}, {0.08, 0.45});
    EXPECT_NEAR(storedClip().camera.sizeFraction, 0.3, 0.01);
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Change Camera Size"});
    state.undoStack().undo();
    // One undo goes back to the size before the drag, not to 0.25 on the way, which proves that
    // the moves were merged.
    EXPECT_EQ(storedClip().camera.sizeFraction, 0.18);
}

} // namespace
