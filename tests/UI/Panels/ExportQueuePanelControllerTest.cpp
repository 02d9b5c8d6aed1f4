/*
 * Checks when the export panel appears, stays and leaves, as a table of scenarios run by one test.
 * Each row drives a fresh controller through queue events, pin toggles, direct show and hide calls
 * and a manual clock, then its end state is compared on three points: on screen, pinned, auto-hide
 * pending. Two kinds of time are at work: the auto-hide delay follows the manual clock, while the
 * fades are Qt animations that the test jumps to their end. A scenario therefore advances the
 * clock first and ends the fade after it.
 */
#include "ExportPanelFixtures.h"

#include <QAbstractAnimation>
#include <QPropertyAnimation>
#include <QTest>

#include <functional>

using namespace std::chrono_literals;

namespace {

class ExportQueuePanelControllerTest : public PanelFixture {
public:
    // Null until the controller has made its panel. The animation is found by its object name, so
    // renaming that object breaks the lookup.
    QPropertyAnimation* fade() const
    {
        return controller.panel() ? controller.panel()->findChild<QPropertyAnimation*>(QStringLiteral("exportQueueFade"))
                                  : nullptr;
    }

    // Runs a fade to its end at once and lets its queued completion run.
    void endFade()
    {
        QPropertyAnimation* animation = fade();
        // Jumping to the total duration stops the animation and emits finished, just as if the
        // time had passed. With no fade running, the call comes down to handling pending events.
        if (animation && animation->state() == QAbstractAnimation::Running)
            animation->setCurrentTime(animation->totalDuration());
        QCoreApplication::processEvents();
    }

    // Tells whether the widget itself is visible, which stays true during a fade-out, when the
    // controller's isPanelVisible() is already false.
    bool onScreen() const { return controller.panel() && controller.panel()->isVisible(); }

    // The queue is dry: the only job has completed.
    void runOneJobToTheEnd()
    {
        const QUuid id = add("one.mp4");
        // Waiting for progress first makes sure the job really ran. A failed ASSERT leaves this
        // helper alone, and the calling scenario goes on.
        ASSERT_TRUE(waitForProgress(id));
        exports.finish("one.mp4", {});
        ASSERT_TRUE(waitForIdle());
    }
};

// Written in the table in this order, so {true, false, false} means on screen, unpinned and
// nothing pending.
struct Expected {
    bool onScreen;
    bool pinned;
    bool autoHidePending;
};

struct ControllerCase {
    const char* name;
    std::function<void(ExportQueuePanelControllerTest&)> act;
    Expected expected;
};

}   // namespace

// Every road of the panel's controller, one scenario per row, checked for where it ends.
TEST_F(ExportQueuePanelControllerTest, FollowsTheQueueThePinAndTheIndicator)
{
    using T = ExportQueuePanelControllerTest;
    const std::vector<ControllerCase> cases{
        {"enqueue while hidden: shown at the top right with a fade-in",
         [](T& t) {
             t.add("a.mp4");
             ASSERT_NE(t.controller.panel(), nullptr);
             // On the left screen, 1920 wide, a 360 wide panel with a 24 margin starts at 1920 -
             // 360 - 24 = 1536.
             EXPECT_EQ(t.controller.panel()->pos(), QPoint(1536, 24));
             EXPECT_EQ(t.controller.panel()->size(), QSize(360, 440));
             ASSERT_EQ(t.fade()->state(), QAbstractAnimation::Running);
             EXPECT_EQ(t.fade()->startValue().toDouble(), 0.0);
             EXPECT_EQ(t.fade()->endValue().toDouble(), 1.0);
             EXPECT_EQ(t.fade()->duration(), 180);
             t.endFade();
             EXPECT_EQ(t.controller.panel()->windowOpacity(), 1.0);
         },
         {true, false, false}},
        {"enqueue while visible: not moved, no auto-hide pending",
         [](T& t) {
             t.runOneJobToTheEnd();
             t.endFade();
             EXPECT_TRUE(t.controller.isAutoHidePending());
             t.controller.panel()->move(300, 200);   // dragged away by its header
             // A new job must drop the pending hide and leave the panel where the user put it.
             t.add("b.mp4");
             EXPECT_EQ(t.controller.panel()->pos(), QPoint(300, 200));
         },
         {true, false, false}},
        {"dry and unpinned: hidden 4 s later with a fade-out",
         [](T& t) {
             t.runOneJobToTheEnd();
             t.endFade();
             // Stops one millisecond short of the 4 s delay, so that the next step pins down the
             // exact limit.
             t.clock.advance(3999ms);
             EXPECT_TRUE(t.onScreen());
             t.clock.advance(1ms);
             ASSERT_EQ(t.fade()->state(), QAbstractAnimation::Running);
             EXPECT_EQ(t.fade()->endValue().toDouble(), 0.0);
             EXPECT_EQ(t.fade()->duration(), 160);
             EXPECT_FALSE(t.controller.isPanelVisible());   // leaving
             t.endFade();
         },
         {false, false, false}},
        {"dry and unpinned, a job in between keeps it",
         [](T& t) {
             t.runOneJobToTheEnd();
             t.clock.advance(2s);
             // Comes 2 s into the 4 s delay. The job is never finished by the test, so the queue
             // stays busy while the clock runs far past the old deadline.
             t.add("b.mp4");
             t.clock.advance(10s);
             t.endFade();
         },
         {true, false, false}},
        {"dry and pinned: nothing pending",
         [](T& t) {
             // The pin is set before the panel exists and has to hold once the first job brings it
             // up.
             t.controller.togglePin();
             t.runOneJobToTheEnd();
             t.clock.advance(10s);
             t.endFade();
         },
         {true, true, false}},
        {"unpinning when idle hides 4 s later",
         [](T& t) {
             t.controller.togglePin();
             t.runOneJobToTheEnd();
             t.endFade();
             t.controller.togglePin();
             EXPECT_TRUE(t.controller.isAutoHidePending());
             t.clock.advance(4s);
             t.endFade();
         },
         {false, false, false}},
        {"unpinning while a job runs waits for the dry queue",
         [](T& t) {
             t.controller.togglePin();
             const QUuid id = t.add("a.mp4");
             ASSERT_TRUE(t.waitForProgress(id));
             t.controller.togglePin();
             // The delay may start when the queue runs dry and not at the unpinning, so the 10 s
             // below must pass without effect.
             EXPECT_FALSE(t.controller.isAutoHidePending());
             t.clock.advance(10s);
             EXPECT_TRUE(t.onScreen());
             t.exports.finish("a.mp4", {});
             ASSERT_TRUE(t.waitForIdle());
             EXPECT_TRUE(t.controller.isAutoHidePending());
             t.clock.advance(4s);
             t.endFade();
         },
         {false, false, false}},
        {"pinning under a pending auto-hide: stays",
         [](T& t) {
             t.runOneJobToTheEnd();
             t.endFade();
             t.controller.togglePin();
             t.clock.advance(4s);
             t.endFade();
         },
         {true, true, false}},
        {"the close button's forced hide keeps the pin, and the next show ignores the auto-hide",
         [](T& t) {
             t.runOneJobToTheEnd();
             t.controller.togglePin();
             // The first argument asks for the fade, the second forces the hide past the pin.
             t.controller.hide(true, true);
             t.endFade();
             EXPECT_FALSE(t.onScreen());
             t.controller.show(t.queue, true);
             // The pin outlived the forced hide, so this request must leave nothing pending.
             t.controller.scheduleAutoHide();
             t.clock.advance(10s);
             t.endFade();
         },
         {true, true, false}},
        {"indicator on a visible pinned panel: hidden",
         [](T& t) {
             t.controller.togglePin();
             t.controller.show(t.queue, false);
             t.controller.indicatorClicked();
             t.endFade();
         },
         {false, true, false}},
        {"indicator on a hidden panel: shown without any job",
         [](T& t) {
             t.controller.indicatorClicked();
             ASSERT_EQ(t.fade()->state(), QAbstractAnimation::Running);
             t.endFade();
             EXPECT_TRUE(t.queue.jobs().empty());
         },
         {true, false, false}},
        {"indicator before the queue is linked: nothing",
         [](T& t) {
             // Undoes the link that the fixture's constructor made.
             t.controller.setQueue(nullptr);
             t.controller.indicatorClicked();
             EXPECT_EQ(t.controller.panel(), nullptr);
         },
         {false, false, false}},
        {"hide before the first show: nothing",
         [](T& t) {
             t.controller.hide(true, true);
             t.controller.hide(false, true);
             EXPECT_EQ(t.controller.panel(), nullptr);
         },
         {false, false, false}},
        {"a non-animated show after an animated hide: full opacity",
         [](T& t) {
             t.controller.show(t.queue, true);
             t.endFade();
             t.controller.hide(true, false);
             t.endFade();
             EXPECT_FALSE(t.onScreen());
             EXPECT_EQ(t.controller.panel()->windowOpacity(), 0.0);
             // The fade-out left the window at opacity 0. Without a reset here the panel would be
             // shown but could not be seen.
             t.controller.show(t.queue, false);
             EXPECT_EQ(t.controller.panel()->windowOpacity(), 1.0);
         },
         {true, false, false}},
        {"a job queued 0.1 s into a fade-out: the panel stays",
         [](T& t) {
             t.controller.show(t.queue, false);
             t.controller.hide(true, false);
             // 100 ms of the 160 ms fade-out, so the animation is still running when the job
             // arrives.
             t.fade()->setCurrentTime(100);
             t.add("a.mp4");
             EXPECT_TRUE(t.controller.isPanelVisible());
             t.endFade();
             EXPECT_EQ(t.controller.panel()->windowOpacity(), 1.0);
         },
         {true, false, false}},
        {"a job queued after the fade-out ended, before its hide ran: the panel stays",
         [](T& t) {
             t.controller.show(t.queue, false);
             t.controller.hide(true, false);
             // The job is added from inside the finished signal, in the gap before the queued hide
             // runs, and that hide must then no longer take effect. The single-shot connection
             // keeps a later end of this animation from adding another job.
             QObject::connect(
                 t.fade(), &QAbstractAnimation::finished, &t.controller, [&t] { t.add("a.mp4"); },
                 Qt::SingleShotConnection);
             t.endFade();   // the fade's end queues the hide; the job comes before it runs
             QCoreApplication::processEvents();
             t.endFade();
             EXPECT_EQ(t.controller.panel()->windowOpacity(), 1.0);
         },
         {true, false, false}},
    };

    for (const ControllerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh controller and queue for each row.
        struct Row : ExportQueuePanelControllerTest {
            // The test body is pure virtual in gtest, so the fixture needs an empty one before it
            // can be built by hand. Its constructor does the linking, which is why no SetUp call
            // is needed.
            void TestBody() override {}
        } row;
        c.act(row);
        // Settles a fade the scenario left running, so that visibility is read at rest.
        row.endFade();
        EXPECT_EQ(row.onScreen(), c.expected.onScreen);
        EXPECT_EQ(row.controller.isPinned(), c.expected.pinned);
        EXPECT_EQ(row.controller.isAutoHidePending(), c.expected.autoHidePending);
    }
}
