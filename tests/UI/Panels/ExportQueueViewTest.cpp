/*
 * Checks what the export queue view shows and what its buttons do, against a real queue with
 * scripted exports. A test adds jobs, waits until the queue reports the wanted state, then reads
 * the widgets by object name into plain RowView values and compares texts, symbols and buttons.
 * Clicks go the other way, from a button to the queue or the controller, and the result is read
 * back from there. Because exports block until they are finished or cancelled, the state being
 * checked holds still. Some tests also save a screenshot.
 */
#include "ExportPanelFixtures.h"

#include "UI/Design/Brand.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Panels/ExportQueueView.h"

#include <QAbstractAnimation>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

#include <cmath>

namespace {

using JobState = ExportQueue::JobState;

class ExportQueueViewTest : public PanelFixture {
protected:
    // Adding a job already brings the panel up through the controller, so the explicit show serves
    // tests that look at the view with no job queued. It skips the fade, which leaves the panel at
    // full opacity at once.
    ExportQueueView& view()
    {
        if (!controller.panel())
            controller.show(queue, false);
        return *controller.panel()->findChild<ExportQueueView*>();
    }

    QWidget* header(const char* name) { return view().findChild<QWidget*>(QLatin1String(name)); }
    QToolButton* button(const char* name) { return view().findChild<QToolButton*>(QLatin1String(name)); }
    // The cast is unchecked and relies on this object name belonging to a QLabel.
    QString count() { return static_cast<QLabel*>(header("exportQueueCount"))->text(); }
    // isHidden() asks whether the widget itself was hidden, so the answer does not depend on its
    // parents being on screen.
    bool countShown() { return !header("exportQueueCount")->isHidden(); }
    bool emptyShown() { return !header("exportQueueEmpty")->isHidden(); }

    // A copy of what one row shows at the time of the call. It does not follow later changes, so
    // tests call rows() again after each action.
    struct RowView {
        QString name;
        QStringList shownName;
        QString status;
        // In thousandths: a progress of 0.42 gives 420.
        std::optional<int> progress;   // when the bar is shown
        QString button;                // "jobCancel", "jobReveal" or empty
        QStringList error;             // the lines shown
        QString symbol;
    };

    std::vector<RowView> rows()
    {
        std::vector<RowView> result;
        for (QWidget* row : view().rows()) {
            RowView shown;
            const auto* name = row->findChild<ElidedLabel*>(QStringLiteral("jobName"));
            shown.name = name->text();
            shown.shownName = name->shownLines();
            shown.status = row->findChild<ElidedLabel*>(QStringLiteral("jobStatus"))->text();
            const auto* bar = row->findChild<QProgressBar*>(QStringLiteral("jobProgress"));
            // A hidden bar leaves the optional empty, which keeps "no bar" apart from a bar
            // standing at 0.
            if (!bar->isHidden())
                shown.progress = bar->value();
            // Stays empty when neither button is shown. If both were, the later name, jobReveal,
            // would win.
            for (const char* name : {"jobCancel", "jobReveal"}) {
                if (const auto* button = row->findChild<QToolButton*>(QLatin1String(name)); button && !button->isHidden())
                    shown.button = QLatin1String(name);
            }
            const auto* error = row->findChild<ElidedLabel*>(QStringLiteral("jobError"));
            if (!error->isHidden())
                shown.error = error->shownLines();
            // Icons are compared by the name kept in their "symbol" property, not by their pixels.
            shown.symbol = row->findChild<QLabel*>(QStringLiteral("jobIcon"))->property("symbol").toString();
            result.push_back(shown);
        }
        return result;
    }

    // Null when the row has no button of that name; a button that exists but is hidden is still
    // returned.
    QToolButton* rowButton(int index, const char* name)
    {
        return view().rows().at(index)->findChild<QToolButton*>(QLatin1String(name));
    }

    // Completed, failed, running, cancelled and pending, in that order.
    void fillWithEveryState()
    {
        // The first two jobs are each brought to their end before the next is added, which fixes
        // the order of the rows.
        const QUuid done = add("Launch video.mp4");
        ASSERT_TRUE(waitForProgress(done));
        exports.finish("Launch video.mp4", {});
        ASSERT_TRUE(waitForState<JobState::Completed>(done));
        const QUuid broken = add("Teaser.mov");
        ASSERT_TRUE(waitForProgress(broken));
        exports.finish("Teaser.mov", fail(ExporterError::writerFailed("the disk is full")));
        ASSERT_TRUE(waitForState<JobState::Failed>(broken));
        // Has to be set before the job is added, because the runner reads its progress value once,
        // at the start.
        exports.progress["Walkthrough.mp4"] = 0.42;
        const QUuid running = add("Walkthrough.mp4");
        // Walkthrough.mp4 holds the queue, so this job and the next are still waiting. Cancelling
        // this one leaves a cancelled row between a running and a pending one.
        const QUuid cancelled = add("Draft.gif");
        add("Square cut.mp4");
        ASSERT_TRUE(waitForProgress(running));
        queue.cancel(cancelled);
    }

    // The mean colour of the pixels of a button that stand out from the panel.
    static QColor ink(QWidget& widget)
    {
        const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QColor surface = Brand::surface();
        double r = 0, g = 0, b = 0, n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // The three channel differences are added up. Against a surface of (30, 30, 30), a
                // pixel of (60, 60, 60) differs by 90 and is skipped, while (80, 80, 80) differs
                // by 150 and counts. This keeps the background and faint edges out of the mean.
                if (std::abs(pixel.red() - surface.red()) + std::abs(pixel.green() - surface.green())
                        + std::abs(pixel.blue() - surface.blue()) < 120)
                    continue;
                r += pixel.red(), g += pixel.green(), b += pixel.blue(), ++n;
            }
        }
        // An invalid colour when no pixel stands out, which also avoids dividing by zero.
        return n == 0 ? QColor() : QColor(int(r / n), int(g / n), int(b / n));
    }

    void screenshot(const std::string& name)
    {
        // Lets pending layout and paint work finish before the picture is taken. The panel must
        // exist by now.
        QApplication::processEvents();
        ASSERT_TRUE(controller.panel()->grab().save(QString::fromStdString(screenshotPath(name).string())));
    }
};

}   // namespace

TEST_F(ExportQueueViewTest, EmptyQueueShowsTheEmptyStateWithoutCountAndWithClearDisabled)
{
    EXPECT_TRUE(emptyShown());
    EXPECT_FALSE(countShown());
    // Clear has nothing to remove as long as no job has ended.
    EXPECT_FALSE(button("exportQueueClear")->isEnabled());
    EXPECT_TRUE(view().rows().empty());
    const QStringList texts = [&] {
        QStringList all;
        for (const QLabel* label : header("exportQueueEmpty")->findChildren<QLabel*>())
            all << label->text();
        return all;
    }();
    EXPECT_TRUE(texts.contains("No exports yet"));
    EXPECT_TRUE(texts.contains("Jobs you start will appear here."));
    EXPECT_EQ(view().size(), QSize(360, 440));
    screenshot("export-queue-empty.png");
}

TEST_F(ExportQueueViewTest, ARunningJobAndTwoPendingOnes)
{
    const QUuid running = add("Demo.mp4");
    add("Demo-2.mp4");
    add("Demo-3.mp4");
    ASSERT_TRUE(waitForProgress(running));

    EXPECT_TRUE(countShown());
    // The running job counts as active together with the two that wait: 1 + 2 = 3.
    EXPECT_EQ(count(), "(3 active)");
    EXPECT_FALSE(emptyShown());
    // Three jobs are listed, but none has ended, so there is still nothing to clear.
    EXPECT_FALSE(button("exportQueueClear")->isEnabled());
    const std::vector<RowView> shown = rows();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].status, "Rendering 50% \u2022 Demo");
    // The scripted default of 0.5 fills 500 of the bar's thousandths.
    EXPECT_EQ(shown[0].progress, 500);
    EXPECT_EQ(shown[0].button, "jobCancel");
    EXPECT_EQ(shown[0].symbol, "arrow.triangle.2.circlepath");
    EXPECT_EQ(rowButton(0, "jobCancel")->accessibleName(), "Cancel Demo.mp4");
    EXPECT_EQ(rowButton(0, "jobCancel")->accessibleDescription(), "Stop this export and remove it from the queue");
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].status, "Waiting in queue \u2022 Demo");
        EXPECT_EQ(shown[i].progress, std::nullopt);
        EXPECT_EQ(shown[i].button, "jobCancel");
        EXPECT_EQ(shown[i].symbol, "clock");
    }
    EXPECT_EQ(shown[1].name, "Demo-2.mp4");
    // The running symbol pulses.
    const auto* pulse = view().rows().at(0)->findChild<QAbstractAnimation*>(QStringLiteral("jobPulse"));
    ASSERT_NE(pulse, nullptr);
    EXPECT_EQ(pulse->state(), QAbstractAnimation::Running);
    // In Qt a loop count of -1 means the animation repeats until it is stopped.
    EXPECT_EQ(pulse->loopCount(), -1);
}

TEST_F(ExportQueueViewTest, PercentagesAreCutTowardZeroAndANonNumberReadsZero)
{
    struct Case {
        const char* file;
        double progress;
        QString status;
        int bar;
    };
    // Rounding would give 100% for 0.999 and 43% for 0.426. Cutting gives 99% and 42%, so a job
    // that is still running does not read as complete. The bar is finer and shows 999 and 426.
    const Case cases[] = {
        {"almost.mp4", 0.999, "Rendering 99% \u2022 Demo", 999},
        {"start.mp4", 0.0, "Rendering 0% \u2022 Demo", 0},
        {"nan.mp4", std::nan(""), "Rendering 0% \u2022 Demo", 0},
        {"quarter.mp4", 0.426, "Rendering 42% \u2022 Demo", 426},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        exports.progress[c.file] = c.progress;
        const QUuid id = add(c.file);
        // waitForProgress() would never return true for the 0.0 case, so the exact value is
        // awaited instead. NaN is not equal even to itself and needs its own test.
        ASSERT_TRUE(waitUntil([&] {
            const auto* running = job(id) ? std::get_if<JobState::Running>(&job(id)->state.value) : nullptr;
            return running && (std::isnan(c.progress) ? std::isnan(running->progress) : running->progress == c.progress);
        }));
        // Jobs from earlier rounds stay in the list as finished rows, and the newest one is last.
        const RowView shown = rows().back();
        EXPECT_EQ(shown.status, c.status);
        EXPECT_EQ(shown.progress, c.bar);
        // Frees the queue, since the next case's job would otherwise wait behind this one.
        exports.finish(c.file, {});
        ASSERT_TRUE(waitForState<JobState::Completed>(id));
    }
}

TEST_F(ExportQueueViewTest, OnlyFinishedJobsThenClearingThem)
{
    const QUuid id = add("Demo.mp4");
    ASSERT_TRUE(waitForProgress(id));
    exports.finish("Demo.mp4", {});
    ASSERT_TRUE(waitForIdle());

    // The row is still listed, but the count covers active jobs and disappears when there are
    // none.
    EXPECT_FALSE(countShown());
    ASSERT_TRUE(button("exportQueueClear")->isEnabled());
    const RowView shown = rows().at(0);
    EXPECT_EQ(shown.status, "Finished \u2022 Demo");
    EXPECT_EQ(shown.button, "jobReveal");
    EXPECT_EQ(shown.symbol, "checkmark.circle.fill");
    EXPECT_EQ(rowButton(0, "jobReveal")->toolTip(), "Reveal in File Manager");
    EXPECT_EQ(rowButton(0, "jobReveal")->accessibleName(), "Reveal Demo.mp4 in File Manager");

    // The last row goes with this click, so the empty state must return and Clear must be disabled
    // again.
    QTest::mouseClick(button("exportQueueClear"), Qt::LeftButton);
    EXPECT_TRUE(queue.jobs().empty());
    EXPECT_TRUE(emptyShown());
    EXPECT_FALSE(button("exportQueueClear")->isEnabled());
}

TEST_F(ExportQueueViewTest, AFailedJobShowsItsMessageOnAtMostTwoLinesAndNoButton)
{
    // Far too long for two lines at the panel's width, so the text has to be cut.
    const std::string message = "The movie could not be written: the destination folder is on a disk that is full, "
                                "read-only or no longer mounted, and nothing was kept of the partial file that "
                                "was being written when the writer gave up on it.";
    const QUuid id = add("Demo.mp4");
    ASSERT_TRUE(waitForProgress(id));
    exports.finish("Demo.mp4", fail(ExporterError::writerFailed(message)));
    ASSERT_TRUE(waitForState<JobState::Failed>(id));

    const RowView shown = rows().at(0);
    EXPECT_EQ(shown.status, "Failed \u2022 Demo");
    EXPECT_EQ(shown.symbol, "exclamationmark.triangle.fill");
    EXPECT_EQ(shown.button, "");
    ASSERT_EQ(shown.error.size(), 2);
    const QString whole = QString::fromStdString(ExporterError::writerFailed(message).message());
    EXPECT_TRUE(whole.startsWith(shown.error[0])) << shown.error[0].toStdString();
    // An empty or one-word first line would also pass the prefix check above, so a minimum length
    // is asked for.
    EXPECT_GT(shown.error[0].size(), 20);
    // U+2026 is the ellipsis, the sign that the second line was cut.
    EXPECT_TRUE(shown.error[1].endsWith(QChar(0x2026)));
    const auto* error = view().rows().at(0)->findChild<ElidedLabel*>(QStringLiteral("jobError"));
    // The cut is for the eye alone: a screen reader still gets the whole message.
    EXPECT_EQ(error->accessibleName().toStdString(), ExporterError::writerFailed(message).message());
}

TEST_F(ExportQueueViewTest, ALongNameKeepsItsStartAndExtension)
{
    const std::string name = "Quarterly product walkthrough for the sales team, recorded again with sound.mp4";
    const QUuid id = add(name);
    ASSERT_TRUE(waitForProgress(id));
    const RowView shown = rows().at(0);
    // The label keeps the full text, and shortening affects the drawn line alone. The checks below
    // want the ellipsis between the start and the end, so that the file type stays readable.
    EXPECT_EQ(shown.name.toStdString(), name);
    ASSERT_EQ(shown.shownName.size(), 1);
    EXPECT_TRUE(shown.shownName[0].startsWith("Quarterly")) << shown.shownName[0].toStdString();
    EXPECT_TRUE(shown.shownName[0].endsWith("sound.mp4")) << shown.shownName[0].toStdString();
    EXPECT_TRUE(shown.shownName[0].contains(QChar(0x2026)));
}

TEST_F(ExportQueueViewTest, ThePinButtonFlipsGlyphColorTooltipAndAccessibleName)
{
    QToolButton* pin = button("exportQueuePin");
    EXPECT_EQ(pin->property("symbol").toString(), "pin");
    EXPECT_EQ(pin->toolTip(), "Pin queue panel open");
    EXPECT_EQ(pin->accessibleName(), "Pin queue panel open");
    EXPECT_EQ(pin->accessibleDescription(), "Toggle whether the export queue panel stays visible after exports finish");
    const QColor grey = ink(*pin);
    // Red and blue lie close together in a grey, so a small difference means that the unpinned
    // glyph has no tint.
    EXPECT_LT(std::abs(grey.red() - grey.blue()), 16);

    QTest::mouseClick(pin, Qt::LeftButton);
    EXPECT_TRUE(controller.isPinned());
    EXPECT_EQ(pin->property("symbol").toString(), "pin.fill");
    EXPECT_EQ(pin->toolTip(), "Unpin queue panel");
    EXPECT_EQ(pin->accessibleName(), "Unpin queue panel");
    const QColor purple = ink(*pin);
    // A grey would give a difference near 0. A purple such as (150, 80, 240) gives 240 - 80 = 160,
    // well past the limit.
    EXPECT_GT(purple.blue() - purple.green(), 60) << purple.name().toStdString();
    screenshot("export-queue-pinned.png");

    // The second click must bring back the first state, in the controller as well as in the glyph.
    QTest::mouseClick(pin, Qt::LeftButton);
    EXPECT_FALSE(controller.isPinned());
    EXPECT_EQ(pin->property("symbol").toString(), "pin");
}

TEST_F(ExportQueueViewTest, CancelAsksTheQueueForTheRowsJobAndTheRowStays)
{
    const QUuid running = add("first.mp4");
    const QUuid waiting = add("second.mp4");
    ASSERT_TRUE(waitForProgress(running));

    // The waiting job has no runner to stop, so its new state is checked straight after the click,
    // without waiting.
    QTest::mouseClick(rowButton(1, "jobCancel"), Qt::LeftButton);
    EXPECT_TRUE(std::holds_alternative<JobState::Cancelled>(job(waiting)->state.value));
    EXPECT_TRUE(std::holds_alternative<JobState::Running>(job(running)->state.value));
    std::vector<RowView> shown = rows();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].status, "Cancelled \u2022 Demo");
    EXPECT_EQ(shown[1].button, "");
    EXPECT_EQ(shown[1].symbol, "xmark.circle.fill");

    QTest::mouseClick(rowButton(0, "jobCancel"), Qt::LeftButton);
    // A running export has to wake up and return its cancelled error first, so this state is
    // awaited.
    ASSERT_TRUE(waitForState<JobState::Cancelled>(running));
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(rows()[0].status, "Cancelled \u2022 Demo");
    // Cancelling is the user's own act and is not spoken, unlike a completion or a failure.
    EXPECT_TRUE(announcer.spoken.isEmpty());
}

TEST_F(ExportQueueViewTest, CompletionAndFailureAreAnnouncedOnceAndOnlyAsChanges)
{
    const QUuid done = add("Demo.mp4");
    ASSERT_TRUE(waitForProgress(done));
    // Makes sure a view is there while the job still runs, as an end is announced when the view
    // sees the change.
    view();
    exports.finish("Demo.mp4", {});
    ASSERT_TRUE(waitForState<JobState::Completed>(done));
    const QUuid broken = add("Other.mov");
    ASSERT_TRUE(waitForProgress(broken));
    exports.finish("Other.mov", fail(ExporterError::writerFailed("no space")));
    ASSERT_TRUE(waitForIdle());
    // Comparing the whole list checks the order too, and that neither message was spoken twice.
    EXPECT_EQ(announcer.spoken, QStringList({"Export of Demo.mp4 completed", "Export of Other.mov failed"}));

    // A view first drawn over finished jobs says nothing.
    RecordingAnnouncer later;
    // A second view on the same queue with its own announcer, so anything it says can be told
    // apart from the first view's messages.
    ExportQueueView fresh(queue, controller, later);
    QCoreApplication::processEvents();
    EXPECT_TRUE(later.spoken.isEmpty());
    EXPECT_EQ(announcer.spoken.size(), 2);
}

TEST_F(ExportQueueViewTest, TheCloseButtonHidesEvenAPinnedPanel)
{
    controller.togglePin();
    controller.show(queue, false);
    QToolButton* close = button("exportQueueClose");
    EXPECT_EQ(close->accessibleName(), "Close queue panel");
    EXPECT_EQ(close->accessibleDescription(), "Hide the export queue panel");
    QTest::mouseClick(close, Qt::LeftButton);
    // Awaited rather than checked at once, as the panel may still be fading out after the click.
    ASSERT_TRUE(waitUntil([&] { return !controller.panel()->isVisible(); }));
    // Closing hides the panel for now and leaves the pin as it was.
    EXPECT_TRUE(controller.isPinned());
}

TEST_F(ExportQueueViewTest, EveryStateInOneList)
{
    fillWithEveryState();
    const std::vector<RowView> shown = rows();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].status, "Finished \u2022 Demo");
    EXPECT_EQ(shown[1].status, "Failed \u2022 Demo");
    EXPECT_EQ(shown[2].status, "Rendering 42% \u2022 Demo");
    EXPECT_EQ(shown[3].status, "Cancelled \u2022 Demo");
    EXPECT_EQ(shown[4].status, "Waiting in queue \u2022 Demo");
    // One running and one pending job; the completed, failed and cancelled rows are not counted.
    EXPECT_EQ(count(), "(2 active)");
    EXPECT_TRUE(button("exportQueueClear")->isEnabled());
    screenshot("export-queue-states.png");

    // Clear takes the three ended jobs, whichever way they ended, and leaves 5 - 3 = 2 rows in
    // their old order.
    QTest::mouseClick(button("exportQueueClear"), Qt::LeftButton);
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(rows()[0].name, "Walkthrough.mp4");
    EXPECT_EQ(rows()[1].name, "Square cut.mp4");
}

TEST_F(ExportQueueViewTest, TheHeaderDragsThePanel)
{
    controller.show(queue, false);
    QWidget* panel = controller.panel();
    const QPoint before = panel->pos();
    QWidget* head = header("exportQueueHeader");
    // Pressed at (100, 10) and moved to (60, 50), which is 40 to the left and 40 down, the offset
    // expected at the end.
    QTest::mousePress(head, Qt::LeftButton, {}, QPoint(100, 10));
    // A drag reaches a widget as a move with no button as its cause and the left one held. The
    // global position is worked out here, before the panel moves and takes the header's own
    // coordinates along.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 50), head->mapToGlobal(QPointF(60, 50)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(head, &move);
    // The header has moved with the panel by now, so this local point lies elsewhere on the
    // screen. The release must not shift the panel a second time.
    QTest::mouseRelease(head, Qt::LeftButton, {}, QPoint(60, 50));
    EXPECT_EQ(panel->pos(), before + QPoint(-40, 40));
}
