/*
 * Checks the export queue indicator first as a plain model worked out from a list of jobs, then as
 * a widget over a live queue. The model test is a table of job lists with the count, help text and
 * ring angle they should give. The widget tests steer the exports through the fixture's progress
 * values and finish calls, and wait for the queue to catch up before they read the indicator.
 * Presses are judged by whether the controller's panel is visible.
 */
#include "UI/Panels/ExportPanelFixtures.h"

#include "UI/Design/Brand.h"
#include "UI/Editor/ExportQueueIndicator.h"

#include <QAccessible>
#include <QTest>

namespace {

using JobState = ExportQueue::JobState;

// One overload for each job state lets a table row name just the state, as in
// job(JobState::Running{0.5}). Each call makes a new id, so two jobs in the same state are still
// two jobs.
ExportQueue::Job job(JobState::Running state) { return ExportQueue::Job{QUuid::createUuid(), "r", {}, {state}, "P", {}}; }
ExportQueue::Job job(JobState::Pending state) { return ExportQueue::Job{QUuid::createUuid(), "p", {}, {state}, "P", {}}; }
ExportQueue::Job job(JobState::Completed state) { return ExportQueue::Job{QUuid::createUuid(), "c", {}, {state}, "P", {}}; }
ExportQueue::Job job(JobState::Failed state) { return ExportQueue::Job{QUuid::createUuid(), "f", {}, {state}, "P", {}}; }
ExportQueue::Job job(JobState::Cancelled state) { return ExportQueue::Job{QUuid::createUuid(), "x", {}, {state}, "P", {}}; }

TEST(ExportQueueIndicatorModel, CountsWaitingAndRunningJobsAndDrawsTheRunningOnesProgress)
{
    const struct {
        const char* name;
        std::vector<ExportQueue::Job> jobs;
        int count;
        const char* help;
        // No value means that nothing is running, which differs from 0.0, a running job that has
        // just begun.
        std::optional<double> arc;
    } cases[] = {
        {"empty", {}, 0, "Export queue (empty)", std::nullopt},
        {"finished only",
         {job(JobState::Completed{"/tmp/a.mp4"}), job(JobState::Failed{"disk full"}), job(JobState::Cancelled{})},
         0,
         "Export queue (empty)",
         std::nullopt},
        {"two pending", {job(JobState::Pending{}), job(JobState::Pending{})}, 2, "Export queue (2 active)", std::nullopt},
        {"running half way and one pending",
         {job(JobState::Completed{"/tmp/a.mp4"}), job(JobState::Running{0.5}), job(JobState::Pending{})},
         2,
         "Export queue (2 active)",
         180.0},
        {"running at the start", {job(JobState::Running{0})}, 1, "Export queue (1 active)", 0.0},
        {"running at the end", {job(JobState::Running{1})}, 1, "Export queue (1 active)", 360.0},
        {"the first running job counts once",
         {job(JobState::Running{0.25}), job(JobState::Running{0.75})},
         1,
         "Export queue (1 active)",
         90.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExportQueueIndicatorModel model = ExportQueueIndicatorModel::of(c.jobs);
        EXPECT_EQ(model.activeCount, c.count);
        EXPECT_EQ(model.helpText().toStdString(), c.help);
        // Exact comparison works because 0, 0.25, 0.5 and 1 have exact binary forms, and so do
        // their products with 360.
        EXPECT_EQ(model.arcDegrees(), c.arc);
    }
}

class ExportQueueIndicatorTest : public PanelFixture {
protected:
    static QString accessible(QWidget* widget, QAccessible::Text kind)
    {
        // Asks through Qt's accessibility layer, so the tests read what a screen reader would be
        // given. The interface stays in Qt's hands and must not be deleted here.
        return QAccessible::queryAccessibleInterface(widget)->text(kind);
    }
    void screenshot(const char* name)
    {
        QWidget frame;
        frame.setAutoFillBackground(true);
        QPalette palette = frame.palette();
        palette.setColor(QPalette::Window, Brand::surface());
        frame.setPalette(palette);
        frame.resize(ExportQueueIndicator::frameSize * 1);
        // The second indicator lives on the stack as a child of the frame, so it must be declared
        // after it: it is then destroyed first and leaves its parent, and the frame never tries to
        // delete it.
        ExportQueueIndicator shown(queue, &controller, &frame);
        frame.show();
        const QImage image = frame.grab().toImage().scaled(ExportQueueIndicator::frameSize * 4);
        EXPECT_TRUE(image.save(QString::fromStdString(screenshotPath(name).string()), "PNG"));
    }

    // Built after the PanelFixture base, whose queue and controller it needs.
    ExportQueueIndicator indicator{queue, &controller};
};

TEST_F(ExportQueueIndicatorTest, FollowsTheQueueInItsTooltipAndAccessibleValue)
{
    EXPECT_EQ(indicator.size(), QSize(40, 28));
    EXPECT_EQ(indicator.toolTip(), "Export queue (empty)");
    EXPECT_EQ(accessible(&indicator, QAccessible::Name), "Export queue");
    EXPECT_EQ(accessible(&indicator, QAccessible::Value), "Export queue (empty)");
    screenshot("export-indicator-empty.png");

    // Set before the job is added, so the value is there as soon as the export runs.
    exports.progress["a.mp4"] = 0.5;
    const QUuid running = add("a.mp4");
    add("b.mp4");
    ASSERT_TRUE(waitForProgress(running));
    EXPECT_EQ(indicator.model().activeCount, 2);
    EXPECT_EQ(indicator.model().arcDegrees(), 180.0);
    EXPECT_EQ(indicator.toolTip(), "Export queue (2 active)");
    EXPECT_EQ(accessible(&indicator, QAccessible::Value), "Export queue (2 active)");
    screenshot("export-indicator-running.png");

    // The first one ends and the next starts: the ring restarts and the badge drops.
    exports.progress["b.mp4"] = 0.1;
    // Ending a.mp4 lets b.mp4 start, which is why b's progress is set beforehand. A reading of 0.1
    // then proves that the ring has moved on to b.
    exports.finish("a.mp4", {});
    ASSERT_TRUE(waitUntil([&] { return indicator.model().runningProgress == 0.1; }));
    EXPECT_EQ(indicator.model().activeCount, 1);
    exports.finish("b.mp4", {});
    ASSERT_TRUE(waitForIdle());
    // An idle queue must give the same model as a default one, with no count and no progress left
    // over.
    EXPECT_EQ(indicator.model(), ExportQueueIndicatorModel{});
}

TEST_F(ExportQueueIndicatorTest, ACountOfTenOrMoreWidensTheBadge)
{
    exports.progress["job0.mp4"] = 0.8;
    const QUuid first = add("job0.mp4");
    for (int i = 1; i < 12; ++i)
        add("job" + std::to_string(i) + ".mp4");
    // One job runs and eleven wait, which makes the twelve in the tooltip. The widened badge
    // itself is seen in the saved image.
    ASSERT_TRUE(waitForProgress(first));
    EXPECT_EQ(indicator.toolTip(), "Export queue (12 active)");
    screenshot("export-indicator-twelve.png");
    // Clears the eleven waiting jobs along with the running one, so nothing is left at work when
    // the fixture goes.
    queue.cancelAll();
    ASSERT_TRUE(waitForIdle());
}

TEST_F(ExportQueueIndicatorTest, APressHidesAVisiblePanelEvenPinnedAndTheNextShowsIt)
{
    controller.show(queue, false);
    controller.togglePin();
    ASSERT_TRUE(controller.isPanelVisible());
    QTest::mouseClick(&indicator, Qt::LeftButton);
    EXPECT_FALSE(controller.isPanelVisible());
    QTest::mouseClick(&indicator, Qt::LeftButton);
    EXPECT_TRUE(controller.isPanelVisible());
    EXPECT_TRUE(queue.jobs().empty());   // the queue itself is left alone

    // Before the root state links its queue, a press does nothing.
    ExportQueuePanelController unlinked{clock, &announcer};
    ExportQueueIndicator other(queue, &unlinked);
    QTest::mouseClick(&other, Qt::LeftButton);
    // A null panel shows that the press did not even create one.
    EXPECT_EQ(unlinked.panel(), nullptr);
}

} // namespace
