/*
 * Checks the perspective tab: a switch that shows or hides three sliders and a reset button, and
 * writes to the clip's perspective style. Tests open one clip with a given style, operate the real
 * controls and compare the stored style as a whole, so a control that wrote to a neighbouring
 * field would be noticed. Undo steps are counted to see that one gesture makes one step.
 */
#include "InspectorFixture.h"

#include "UI/Inspector/PerspectiveInspector.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Controls/ToggleSwitch.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>

namespace {

class PerspectiveInspectorTest : public ::testing::Test, protected InspectorFixture {
protected:
    // The style is put into the clip before it is opened, so it adds no undo step and the counts
    // below start from zero.
    void openWith(const PerspectiveStyle& perspective)
    {
        Clip clip = sampleClip("one", 0, 0, 10);
        clip.frame.perspective = perspective;
        openClips({clip});
        chooseTab(InspectorTab::perspective);
        ASSERT_NE(view.panel(), nullptr);
    }
    ToggleSwitch* tiltSwitch() const { return control<ToggleSwitch>(localizedText("inspector.perspective.enabled")); }
    QSlider* tilt(const char* key) const { return control<QSlider>(localizedText(key)); }
    // Found by its visible text, and also while hidden, because findChildren does not look at
    // visibility. Null means that no such button exists, which the callers here do not check.
    QPushButton* reset() const
    {
        for (QPushButton* button : shownPanel().findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Reset Tilt"))
                return button;
        }
        return nullptr;
    }
    // The readouts of the three sliders as screen readers and the eye get them.
    std::vector<QString> readouts() const
    {
        std::vector<QString> shown;
        for (const char* key : {"inspector.perspective.tiltX", "inspector.perspective.tiltY", "inspector.perspective.depth"}) {
            QSlider* slider = tilt(key);
            // The accessible value is taken as the reference and must also appear in some visible
            // label, so the sliders have to be shown before this is called.
            const QString value = QAccessible::queryAccessibleInterface(slider)->text(QAccessible::Value);
            bool drawn = false;
            for (QLabel* label : shownPanel().findChildren<QLabel*>())
                drawn = drawn || (label->isVisible() && label->text() == value);
            EXPECT_TRUE(drawn) << value.toStdString();
            shown.push_back(value);
        }
        return shown;
    }
    // One slider and the button stand for the whole group.
    bool slidersShown() const { return tilt("inspector.perspective.tiltX")->isVisible() && reset()->isVisible(); }
};

TEST_F(PerspectiveInspectorTest, TheDefaultShowsTheSwitchAloneAndOnShowsTheSliders)
{
    openWith(PerspectiveStyle::standard());
    ASSERT_NE(tiltSwitch(), nullptr);
    EXPECT_FALSE(tiltSwitch()->isChecked());
    EXPECT_FALSE(tilt("inspector.perspective.tiltX")->isVisible());
    EXPECT_FALSE(reset()->isVisible());

    QTest::mouseClick(tiltSwitch(), Qt::LeftButton);
    // The expected style differs from the default in the switch alone, so turning tilt on must
    // leave the angles and depth as they were.
    PerspectiveStyle on = PerspectiveStyle::standard();
    on.isEnabled = true;
    EXPECT_EQ(storedClip().frame.perspective, on);
    EXPECT_TRUE(slidersShown());
    EXPECT_EQ(readouts(), (std::vector<QString>{"+0.00", "+0.00", "+0.35"}));
    screenshot(view, "inspector-perspective.png");
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Perspective"}) << "the switch is a step";
}

TEST_F(PerspectiveInspectorTest, ReadoutsCarryASignAndADragWritesEveryValueAsOneStep)
{
    // The fields are the switch, tilt X, tilt Y and depth, in that order.
    openWith({true, -0.5, 0.25, 0});
    EXPECT_EQ(readouts(), (std::vector<QString>{"-0.50", "+0.25", "+0.00"}));
    // The sign is kept even when two decimals round the number to zero.
    EXPECT_EQ(PerspectiveInspector::readout(-0.004), QStringLiteral("-0.00"));

    QSlider& tiltX = *tilt("inspector.perspective.tiltX");
    // The drag passes through 0 on its way to 0.5, yet must count as one step. The tolerance of
    // 0.02 allows for the handle moving in whole pixels.
    drag(tiltX, {0, 0.5}, {-1, 1});
    EXPECT_NEAR(storedClip().frame.perspective.tiltX, 0.5, 0.02);
    QTest::keyClick(tilt("inspector.perspective.depth"), Qt::Key_End);
    EXPECT_EQ(storedClip().frame.perspective.depth, 1);
    EXPECT_EQ(storedClip().frame.perspective.tiltY, 0.25) << "each slider writes its own field";
    EXPECT_EQ(undoNames(), std::vector<std::string>(2, "Perspective")) << "one step for the drag, one for the key";
    // Two undos take back the key press and then the drag, returning to the exact opening values.
    state.undoStack().undo();
    state.undoStack().undo();
    EXPECT_EQ(storedClip().frame.perspective, (PerspectiveStyle{true, -0.5, 0.25, 0}));
}

TEST_F(PerspectiveInspectorTest, ResetWritesTheDefaultAndOffAndOnKeepTheValues)
{
    openWith({true, 0.4, 0, 0.8});
    QTest::mouseClick(tiltSwitch(), Qt::LeftButton);
    EXPECT_FALSE(storedClip().frame.perspective.isEnabled);
    EXPECT_FALSE(tilt("inspector.perspective.tiltX")->isVisible());
    QTest::mouseClick(tiltSwitch(), Qt::LeftButton);
    // Switching off hides the sliders but keeps their numbers, so switching on again restores 0.4
    // and 0.8 rather than defaults.
    EXPECT_EQ(storedClip().frame.perspective, (PerspectiveStyle{true, 0.4, 0, 0.8}));
    EXPECT_EQ(readouts(), (std::vector<QString>{"+0.40", "+0.00", "+0.80"}));

    QTest::mouseClick(reset(), Qt::LeftButton);
    // The default style is switched off, which is why a reset also hides the sliders and the
    // button that was just pressed.
    EXPECT_EQ(storedClip().frame.perspective, PerspectiveStyle::standard());
    EXPECT_FALSE(tilt("inspector.perspective.tiltX")->isVisible());
    EXPECT_FALSE(tiltSwitch()->isChecked());
    // Off, on and reset are one step apiece.
    EXPECT_EQ(undoNames(), std::vector<std::string>(3, "Perspective"));
}

} // namespace
