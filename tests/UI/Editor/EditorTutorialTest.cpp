#include "UI/Shell/ShellFixtures.h"

#include "UI/Editor/EditorToolbar.h"
#include "UI/Editor/EditorWidget.h"
#include "UI/Inspector/InspectorView.h"
#include "UI/Tutorial/TutorialAnchors.h"
#include "UI/Tutorial/TutorialOverlay.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QString completedKey = QString::fromLatin1(TutorialOverlay::completedKey);

TEST(TutorialOverlay, TheHighlightIsTheAnchorGrownBy8ElseACentredBox)
{
    const std::map<TutorialStep, QRectF> anchors{
        {TutorialStep::importMedia, QRectF(100, 50, 300, 40)},
        {TutorialStep::timelineClip, QRectF(10, 10, 1, 80)},
        {TutorialStep::inspectorTabs, QRectF(10, 10, 80, 1)},
    };
    const struct {
        const char* name;
        TutorialStep step;
        QSizeF container;
        QRectF expected;
    } cases[] = {
        {"an anchor", TutorialStep::importMedia, QSizeF(1000, 600), QRectF(92, 42, 316, 56)},
        {"1 wide", TutorialStep::timelineClip, QSizeF(1000, 600), QRectF(380, 270, 240, 60)},
        {"1 high", TutorialStep::inspectorTabs, QSizeF(1000, 600), QRectF(380, 270, 240, 60)},
        {"no anchor", TutorialStep::exportButton, QSizeF(1000, 600), QRectF(380, 270, 240, 60)},
        {"a small container", TutorialStep::autoZoom, QSizeF(200, 50), QRectF(0, 0, 240, 60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TutorialOverlay::currentRect(anchors, c.step, c.container), c.expected);
    }
}

TEST(TutorialStep, FiveStepsInOrderMadeFromTheirRawValues)
{
    ASSERT_EQ(Tutorial::allSteps.size(), 5u);
    for (int raw = 0; raw < 5; ++raw) {
        ASSERT_TRUE(Tutorial::step(raw));
        EXPECT_EQ(Tutorial::rawValue(*Tutorial::step(raw)), raw);
        EXPECT_EQ(Tutorial::allSteps[static_cast<std::size_t>(raw)], *Tutorial::step(raw));
        EXPECT_FALSE(Tutorial::title(*Tutorial::step(raw)).startsWith(QStringLiteral("tutorial.")));
        EXPECT_FALSE(Tutorial::body(*Tutorial::step(raw)).startsWith(QStringLiteral("tutorial.")));
    }
    EXPECT_FALSE(Tutorial::step(-1));
    EXPECT_FALSE(Tutorial::step(5));
}

class EditorTutorialTest : public ::testing::Test, protected ShellFixture {
protected:
    EditorTutorialTest()
    {
        defaults.remove(completedKey);
        openSampleProject(state, "Tour");
    }

    std::unique_ptr<EditorWidget> showEditor()
    {
        auto editor = std::make_unique<EditorWidget>(state, requests);
        editor->resize(1280, 720);
        editor->show();
        editor->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(editor.get()));
        return editor;
    }
    // The tour as it is after its delay, its fade-in and the hole's spring have run.
    TutorialOverlay* startedTour(EditorWidget& editor)
    {
        timers.advance(EditorWidget::tutorialDelay);
        TutorialOverlay* tour = editor.tutorialOverlay();
        if (tour != nullptr)
            settle(*tour);
        return tour;
    }
    static void settle(TutorialOverlay& tour)
    {
        for (QVariantAnimation* animation : tour.findChildren<QVariantAnimation*>()) {
            if (animation->state() == QAbstractAnimation::Running)
                animation->setCurrentTime(animation->totalDuration());
        }
    }
    bool storedCompleted() const
    {
        UserSettings onDisk(defaults.filePath());
        return onDisk.boolValue(completedKey).value_or(false);
    }
    // A click as the window delivers it: to whatever lies on top at that point.
    static void clickOver(QWidget* widget)
    {
        QWindow* window = widget->window()->windowHandle();
        QTest::mouseClick(window, Qt::LeftButton, {}, widget->mapTo(widget->window(), widget->rect().center()));
    }

    AppState state{environmentValue};
};

TEST_F(EditorTutorialTest, StartsAfterItsDelayOnTip1AndReturnFiveTimesFinishesIt)
{
    auto editor = showEditor();
    timers.advance(EditorWidget::tutorialDelay - 1ms);
    EXPECT_EQ(editor->tutorialOverlay(), nullptr);
    timers.advance(1ms);
    TutorialOverlay* tour = editor->tutorialOverlay();
    ASSERT_NE(tour, nullptr);
    EXPECT_EQ(tour->fade()->state(), QAbstractAnimation::Running);   // fading in
    settle(*tour);
    EXPECT_EQ(tour->geometry(), editor->rect());
    EXPECT_EQ(tour->counterText(), "Tip 1 of 5");
    EXPECT_EQ(tour->nextButton()->text(), "Next");
    EXPECT_EQ(tour->nextButton()->accessibleName(), "Next tip");
    // The hole around the import menu, in the editor's coordinates.
    const QRectF menu(editor->toolbar()->importMenu()->mapTo(editor.get(), QPoint(0, 0)),
                      QSizeF(editor->toolbar()->importMenu()->size()));
    EXPECT_EQ(tour->holeRect(), menu.adjusted(-8, -8, 8, 8));
    // The card: centred at the bottom, 420 wide, 36 above the edge.
    EXPECT_EQ(tour->card()->width(), 420);
    EXPECT_EQ(tour->card()->geometry().center().x(), editor->rect().center().x());
    EXPECT_EQ(tour->card()->geometry().bottom() + 1, editor->height() - 36);
    screenshot(*editor, "tutorial-tip-1.png");

    for (int tip = 2; tip <= 5; ++tip) {
        QTest::keyClick(editor.get(), Qt::Key_Return);
        EXPECT_EQ(tour->counterText(), QStringLiteral("Tip %1 of 5").arg(tip));
    }
    settle(*tour);
    EXPECT_EQ(tour->currentStep(), TutorialStep::exportButton);
    EXPECT_EQ(tour->nextButton()->text(), "Got it");
    EXPECT_EQ(tour->nextButton()->accessibleName(), "Finish tour");
    EXPECT_EQ(tour->holeRect(), tour->targetRect());
    EXPECT_EQ(tour->card()->geometry().bottom() + 1, editor->height() - 36);
    EXPECT_GT(tour->card()->height(), 100);
    screenshot(*editor, "tutorial-tip-5.png");

    QPointer<TutorialOverlay> ending(tour);
    QTest::keyClick(editor.get(), Qt::Key_Return);
    EXPECT_FALSE(tour->isShown());
    EXPECT_TRUE(storedCompleted());
    EXPECT_EQ(tour->fade()->duration(), 250);
    EXPECT_EQ(tour->fade()->endValue().toDouble(), 0.0);
    settle(*tour);   // the fade's end
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ending, nullptr);
    EXPECT_EQ(editor->tutorialOverlay(), nullptr);
}

TEST_F(EditorTutorialTest, EscapeAndSkipEndTheTourAtOnceFromAnyTip)
{
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape at tip 3" : "Skip at tip 1");
        defaults.remove(completedKey);
        auto editor = showEditor();
        TutorialOverlay* tour = startedTour(*editor);
        ASSERT_NE(tour, nullptr);
        if (escape) {
            tour->advance();
            tour->advance();
            EXPECT_EQ(tour->currentStep(), TutorialStep::inspectorTabs);
            QTest::keyClick(editor.get(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(tour->skipButton(), Qt::LeftButton);
        }
        EXPECT_FALSE(tour->isShown());
        EXPECT_TRUE(storedCompleted());
    }
}

TEST_F(EditorTutorialTest, AClickInTheHoleAdvancesAndTheDimmedAreaTakesClicksWithoutActing)
{
    auto editor = showEditor();
    TutorialOverlay* tour = startedTour(*editor);
    ASSERT_NE(tour, nullptr);
    // On the dimmed area over the projects button: nothing moves on, nothing is pressed.
    QSignalSpy projects(editor->toolbar()->projectsButton(), &QPushButton::clicked);
    clickOver(editor->toolbar()->projectsButton());
    clickOver(editor->preview());
    EXPECT_EQ(tour->currentStep(), TutorialStep::importMedia);
    EXPECT_EQ(projects.count(), 0);
    EXPECT_EQ(state.screen(), AppScreen::editor);

    for (int i = 0; i < 4; ++i)
        tour->advance();
    settle(*tour);
    ASSERT_EQ(tour->currentStep(), TutorialStep::exportButton);
    // The hole lies over Export: a click there finishes the tour and exports nothing.
    QSignalSpy exported(editor->toolbar()->exportButton(), &QPushButton::clicked);
    clickOver(editor->toolbar()->exportButton());
    EXPECT_FALSE(tour->isShown());
    EXPECT_TRUE(storedCompleted());
    EXPECT_EQ(exported.count(), 0);
    EXPECT_FALSE(editor->editorState().showingExportSheet());
}

TEST_F(EditorTutorialTest, TheLaterMarkOfAStepWinsAndAnchorsFollowTheLayout)
{
    auto editor = showEditor();
    TutorialAnchors& anchors = editor->tutorialAnchors();
    QSignalSpy changed(&anchors, &TutorialAnchors::changed);
    auto* first = new QWidget(editor->inspector());
    first->setGeometry(10, 10, 50, 30);
    auto* second = new QWidget(editor->inspector());
    second->setGeometry(20, 100, 80, 40);
    first->show();
    second->show();
    anchors.mark(TutorialStep::inspectorTabs, first);
    anchors.mark(TutorialStep::inspectorTabs, second);
    const QPoint inspector = editor->inspector()->mapTo(editor.get(), QPoint(0, 0));
    EXPECT_EQ(anchors.rects().at(TutorialStep::inspectorTabs), QRectF(inspector + QPoint(20, 100), QSizeF(80, 40)));
    const int before = changed.count();
    first->move(200, 200);   // no longer marked: no change
    EXPECT_EQ(changed.count(), before);

    // A wider editor moves the export button, and its anchor with it.
    const QRectF exportBefore = anchors.rects().at(TutorialStep::exportButton);
    editor->resize(1400, 720);
    EXPECT_EQ(anchors.rects().at(TutorialStep::exportButton), exportBefore.translated(120, 0));
    EXPECT_GT(changed.count(), before);

    TutorialOverlay* tour = startedTour(*editor);
    ASSERT_NE(tour, nullptr);
    tour->advance();
    tour->advance();
    settle(*tour);
    EXPECT_EQ(tour->holeRect(), anchors.rects().at(TutorialStep::inspectorTabs).adjusted(-8, -8, 8, 8));
}

TEST_F(EditorTutorialTest, OnceTakenTheTourNeverShowsAndKeysReachTheEditor)
{
    defaults.setValue(completedKey, true);
    auto editor = showEditor();
    timers.advance(10s);
    EXPECT_EQ(editor->tutorialOverlay(), nullptr);
    EXPECT_TRUE(editor->findChildren<TutorialOverlay*>().isEmpty());
    auto* field = new QLineEdit(editor->inspector());
    field->show();
    field->setFocus();
    QSignalSpy returned(field, &QLineEdit::returnPressed);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(returned.count(), 1);
}

TEST_F(EditorTutorialTest, StoredElsewhereWhileShownTheTourGoesAtOnce)
{
    auto editor = showEditor();
    QPointer<TutorialOverlay> tour = startedTour(*editor);
    ASSERT_NE(tour, nullptr);
    defaults.setValue(completedKey, true);
    EXPECT_FALSE(tour->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tour, nullptr);
}

TEST_F(EditorTutorialTest, LeavingTheEditorMidTourStartsItAgainAtTip1)
{
    {
        auto editor = showEditor();
        TutorialOverlay* tour = startedTour(*editor);
        ASSERT_NE(tour, nullptr);
        tour->advance();
        EXPECT_EQ(tour->counterText(), "Tip 2 of 5");
    }
    EXPECT_FALSE(storedCompleted());
    auto editor = showEditor();
    TutorialOverlay* tour = startedTour(*editor);
    ASSERT_NE(tour, nullptr);
    EXPECT_EQ(tour->currentStep(), TutorialStep::importMedia);
    EXPECT_EQ(tour->counterText(), "Tip 1 of 5");
}

} // namespace
