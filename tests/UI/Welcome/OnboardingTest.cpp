/*
 * Exercises the introduction with its surroundings faked: permission readings come from `reading`,
 * access requests from CountedRequests and capture from fake streams, and counters show how often
 * each was used. Most tests prepare those values, make the state with its model and then show the
 * shell. Clicks and keys go in through the view, and the outcome is checked in the model, the
 * rows, the stored completed value and the page the shell shows. ScriptedReadings takes the place
 * of the ready-made futures where the order of arrival matters.
 */
#include "UI/Welcome/WelcomeFixture.h"

#include "UI/Shell/ContentView.h"
#include "UI/Shell/ViewRequests.h"
#include "UI/Design/Brand.h"
#include "UI/Onboarding/OnboardingModel.h"
#include "UI/Onboarding/OnboardingRows.h"
#include "UI/Onboarding/OnboardingView.h"
#include "UI/Controls/WrappedText.h"

#include <QAccessible>
#include <QMessageBox>
#include <QPromise>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace {

using namespace std::chrono_literals;
using Status = PermissionsState::Status;

// Permission readings that end when the test says, in any order.
struct ScriptedReadings {
    // Unfinished readings in the order they were started. Holding them here matters: a QPromise
    // destroyed before it is finished cancels its future.
    std::deque<std::shared_ptr<QPromise<PermissionsState>>> running;
    int calls = 0;

    std::function<QFuture<PermissionsState>()> reading()
    {
        // The function keeps a pointer to this object, which must therefore outlive the state that
        // calls it; the test declares it before the state.
        return [this] {
            ++calls;
            auto promise = std::make_shared<QPromise<PermissionsState>>();
            promise->start();
            running.push_back(promise);
            return promise->future();
        };
    }
    void finish(std::size_t index, const PermissionsState& result)
    {
        // The index counts only readings still running, so later ones move down by one after each
        // finish, and at() throws when it is out of range. The local pointer keeps the promise
        // alive once erase has dropped the queue's own, and the queue is already up to date when
        // the completion runs.
        std::shared_ptr<QPromise<PermissionsState>> promise = running.at(index);
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(index));
        promise->addResult(result);
        promise->finish();
    }
};

struct CountedRequests {
    int microphone = 0;
    int camera = 0;
    // Stays false in these tests, yet the microphone row turns granted in one of them: a row
    // follows the reading made after the request, not this answer.
    bool answer = false;

    OnboardingModel::Requests requests()
    {
        // The order is microphone, then camera. Both functions have the same type, so swapping
        // them would still compile and would only show in the counts.
        return {[this] {
                    ++microphone;
                    return QtFuture::makeReadyFuture(answer);
                },
                [this] {
                    ++camera;
                    return QtFuture::makeReadyFuture(answer);
                }};
    }
};

class OnboardingTest : public ::testing::Test, protected WelcomeFixture {
protected:
    static void SetUpTestSuite() { ensureWidgetApplication(); }

    OnboardingTest()
    {
        environmentValue.refreshPermissions = [this] {
            ++refreshes;
            // `reading` is copied at each call, so a change a test makes to it is seen from the
            // next reading on. The future is ready at once, but the tests still wait for its
            // result to reach the model and the rows.
            return QtFuture::makeReadyFuture(reading);
        };
        environmentValue.makeCaptureEngine = [this] {
            // Zero shows that a way out of the introduction recorded nothing; one shows that
            // repeated presses made a single attempt.
            ++enginesMade;
            return std::make_unique<CaptureEngine>(fakeTracking(tracks), fakeStreams(plan));
        };
    }

    // The root state with its introduction's model counting its requests.
    std::unique_ptr<AppState> makeOnboardingState()
    {
        std::unique_ptr<AppState> state = makeWelcomeState();
        // No pointer is kept, because the model is handed the state as its parent and
        // OnboardingModel::of finds it from there. It has to exist before the shell is shown, so
        // that the counting requests are the ones in use.
        new OnboardingModel(*state, requests.requests(), state.get());
        EXPECT_EQ(&OnboardingModel::of(*state), OnboardingModel::existing(*state));
        return state;
    }

    ViewRequests viewRequests;   // the window's, which the shell answers

    std::unique_ptr<ContentView> showShell(AppState& state)
    {
        auto content = std::make_unique<ContentView>(state, viewRequests, shellClock, [] {});
        content->resize(1200, 760);
        content->show();
        content->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(content.get()));
        return content;
    }

    // The shell on the permissions step, and its rows (none when the step is not shown).
    std::vector<PermissionRow*> showPermissionRows(AppState& state, std::unique_ptr<ContentView>& content)
    {
        OnboardingModel::of(state).advance();
        // The window goes back through `content` because the rows are plain pointers to widgets
        // inside it and would dangle if it were destroyed on return.
        content = showShell(state);
        OnboardingView* view = onboardingOf(*content);
        return view != nullptr ? view->permissionRows() : std::vector<PermissionRow*>{};
    }

    static OnboardingView* onboardingOf(const ContentView& content)
    {
        // Null whenever another screen is current, which callers check first. Fetch the view again
        // after anything that may change the page instead of keeping an old pointer.
        return qobject_cast<OnboardingView*>(content.currentScreen());
    }

    static void waitForTransition(OnboardingView& view)
    {
        // Null when no slide is running, and then there is nothing to wait for. The events are
        // processed in both cases, since callers look straight afterwards for the outgoing step to
        // be gone.
        if (QVariantAnimation* slide = view.stepTransition()) {
            QSignalSpy finished(slide, &QVariantAnimation::finished);
            ASSERT_TRUE(waitForSignal(finished));
        }
        QCoreApplication::processEvents();
    }

    // Reads the stored value and not the model, and takes a missing value as not completed.
    bool completed() { return defaults.boolValue(QLatin1String(OnboardingModel::completedKey)).value_or(false); }

    PermissionsState reading;
    int refreshes = 0;
    int enginesMade = 0;
    CountedRequests requests;
};

TEST_F(OnboardingTest, ReturnAdvancesOneStepAtATimeAndFinishesOnTheLast)
{
    std::unique_ptr<AppState> state = makeOnboardingState();
    std::unique_ptr<ContentView> content = showShell(*state);
    OnboardingView* view = onboardingOf(*content);
    ASSERT_NE(view, nullptr);
    OnboardingModel& model = view->model();
    EXPECT_EQ(view->shownStep(), 0);
    EXPECT_EQ(view->primaryButton().text(), "Continue");
    // The current step's dot has opacity 0.92 and scale 1.4; a step that has been left falls back
    // to 0.22 and 1.0, as the loop below checks.
    EXPECT_DOUBLE_EQ(view->dotOpacity(0), 0.92);
    EXPECT_DOUBLE_EQ(view->dotScale(0), 1.4);

    const char* const stepNames[] = {"brandStep", "permissionsStep", "howItWorksStep", "tryItNowStep"};
    // Three presses lead through steps 1, 2 and 3. The fourth, after the loop, finishes the
    // introduction.
    for (int step = 1; step < OnboardingModel::stepCount; ++step) {
        SCOPED_TRACE(step);
        QWidget* before = view->stepContent();
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_EQ(model.step(), step);
        EXPECT_EQ(view->shownStep(), step);
        EXPECT_EQ(view->stepContent()->objectName(), stepNames[step]);
        EXPECT_NE(view->stepContent(), before);
        // The slide: the new step comes in from the right, the old one leaves to the left.
        QVariantAnimation* slide = view->stepTransition();
        ASSERT_NE(slide, nullptr);
        EXPECT_EQ(slide->duration(), 280);
        EXPECT_EQ(slide->easingCurve().type(), QEasingCurve::InOutQuad);
        auto* outgoing = view->findChild<QWidget*>(QStringLiteral("outgoingStep"));
        ASSERT_NE(outgoing, nullptr);
        // Moves the 280 ms slide to its middle without waiting for it. InOutQuad is at one half
        // there, so both steps are present and the old one is already left of its starting place.
        slide->setCurrentTime(140);
        EXPECT_GT(view->stepContent()->x(), outgoing->x());
        EXPECT_LT(outgoing->x(), 0) << "on its way out to the left";
        waitForTransition(*view);
        EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("outgoingStep")), nullptr);
        // An effect used for the slide must not stay on the step once it has arrived.
        EXPECT_EQ(view->stepContent()->graphicsEffect(), nullptr);
        // Centred in its parent: twice the left margin plus the width gives the parent's width.
        // For example, a step 600 wide in a parent 1200 wide sits at x = 300, and 2 * 300 + 600 =
        // 1200.
        EXPECT_EQ(2 * view->stepContent()->x() + view->stepContent()->width(), view->stepContent()->parentWidget()->width());
        // The dots moved with it, over 0.2 s.
        ASSERT_TRUE(waitUntil([&] { return std::abs(view->dotOpacity(step) - 0.92) < 1e-9; }));
        EXPECT_DOUBLE_EQ(view->dotScale(step), 1.4);
        EXPECT_DOUBLE_EQ(view->dotOpacity(step - 1), 0.22);
        EXPECT_DOUBLE_EQ(view->dotScale(step - 1), 1.0);
        EXPECT_FALSE(completed());
    }
    EXPECT_EQ(view->primaryButton().text(), "Get Started");
    EXPECT_TRUE(view->primaryButton().isEnabled()) << "never held back";

    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(completed());
    EXPECT_EQ(model.step(), 3) << "never a fifth step";
    EXPECT_EQ(content->currentPage(), ContentView::Page::welcome);
    // The model belongs to the state and can still be used after the page has changed. Another
    // advance on the last step leaves the step where it is.
    model.advance();
    EXPECT_EQ(model.step(), 3);
}

TEST_F(OnboardingTest, SkipOnTheFirstStepFinishesAtOnceWithNoRequestAndNoRecording)
{
    std::unique_ptr<AppState> state = makeOnboardingState();
    std::unique_ptr<ContentView> content = showShell(*state);
    OnboardingView* view = onboardingOf(*content);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->skipButton().text(), "Skip");
    QTest::mouseClick(&view->skipButton(), Qt::LeftButton);
    EXPECT_TRUE(completed());
    EXPECT_EQ(content->currentPage(), ContentView::Page::welcome);
    EXPECT_NE(qobject_cast<WelcomeView*>(content->currentScreen()), nullptr);
    // Added together so that one check covers both requests; neither count can go below zero.
    EXPECT_EQ(requests.microphone + requests.camera, 0);
    EXPECT_EQ(enginesMade, 0);
    EXPECT_EQ(state->recording().phase(), RecordingPhase{});
    // Kept across launches.
    EXPECT_EQ(UserSettings(QString::fromStdString((dir.path() / "settings.ini").string()))
                  .boolValue(QLatin1String(OnboardingModel::completedKey)),
              true);
}

TEST_F(OnboardingTest, WithTheDefaultAlreadyTrueNothingOfItIsBuiltAndNothingIsRead)
{
    // Stored before the shell exists. The state comes from makeWelcomeState because
    // makeOnboardingState would itself make the model whose absence is checked below.
    defaults.setValue(QLatin1String(OnboardingModel::completedKey), true);
    std::unique_ptr<AppState> state = makeWelcomeState();
    std::unique_ptr<ContentView> content = showShell(*state);
    QCoreApplication::processEvents();
    EXPECT_EQ(content->currentPage(), ContentView::Page::welcome);
    EXPECT_EQ(content->findChild<OnboardingView*>(), nullptr);
    EXPECT_EQ(OnboardingModel::existing(*state), nullptr);
    EXPECT_EQ(refreshes, 0);
}

TEST_F(OnboardingTest, ShowingTheScreenReadsThePermissionsIntoTheRowsAndTheRootState)
{
    // The fields do not follow the order of the rows. The second is the camera and the third the
    // microphone, while the rows run screen, microphone, camera; so denied is expected in rows[2]
    // and notDetermined in rows[1].
    reading = {Status::granted, Status::denied, Status::notDetermined, Status::granted};
    std::unique_ptr<AppState> state = makeOnboardingState();
    OnboardingModel& model = OnboardingModel::of(*state);
    model.advance();
    // The window is active before the introduction comes, so only its showing reads.
    defaults.setValue(QLatin1String(OnboardingModel::completedKey), true);
    std::unique_ptr<ContentView> content = showShell(*state);
    // The model is already on the permissions step, but without its view on show nothing has been
    // read.
    ASSERT_EQ(refreshes, 0);
    // The shell follows the stored value while it runs. The introduction is in place as soon as
    // this call returns, so the view is fetched without waiting.
    defaults.setValue(QLatin1String(OnboardingModel::completedKey), false);
    OnboardingView* view = onboardingOf(*content);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(refreshes, 1);
    ASSERT_TRUE(waitUntil([&] { return state->permissions() == reading; }));
    const std::vector<PermissionRow*> rows = view->permissionRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->status(), Status::granted);
    EXPECT_EQ(rows[1]->status(), Status::notDetermined);
    EXPECT_EQ(rows[2]->status(), Status::denied);
    EXPECT_EQ(rows[0]->title(), "Screen Recording");
    EXPECT_EQ(rows[1]->title(), "Microphone");
    EXPECT_EQ(rows[2]->title(), "Camera");
    EXPECT_EQ(rows[0]->accessibleName(), "Screen Recording: Records through the X server of this session");
}

// On a Wayland desktop the screen row says what the portal asks for.
TEST_F(OnboardingTest, OnWaylandTheScreenRowSaysWhatTheDesktopAsks)
{
    // Set before the state is made. The row's words depend on the way of capturing and not on the
    // permission's status.
    environmentValue.capturePath = CapturePath::screenCastPortal;
    std::unique_ptr<AppState> state = makeOnboardingState();
    std::unique_ptr<ContentView> content;
    const std::vector<PermissionRow*> rows = showPermissionRows(*state, content);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->accessibleName(),
              "Screen Recording: At each start the desktop asks which screen or window to share");
}

TEST_F(OnboardingTest, OfTwoReadingsTheLastToArriveWins)
{
    ScriptedReadings readings;
    environmentValue.refreshPermissions = readings.reading();
    std::unique_ptr<AppState> state = makeOnboardingState();
    OnboardingModel& model = OnboardingModel::of(*state);
    // Neither call cancels or waits for the other, so two readings run at once, the first at index
    // 0 and the second at index 1.
    model.refreshPermissions();
    model.refreshPermissions();
    ASSERT_EQ(readings.calls, 2);
    const PermissionsState newer{Status::granted, Status::granted, Status::granted, Status::granted};
    const PermissionsState older{Status::denied, Status::denied, Status::denied, Status::denied};
    // The reading started second ends first. Removing it leaves the first at index 0, where the
    // next finish takes it.
    readings.finish(1, newer);
    ASSERT_TRUE(waitUntil([&] { return model.screenStatus() == Status::granted; }));
    readings.finish(0, older);
    // Arrival decides, not the order of starting: the result that comes in last replaces the newer
    // one, in the model and in the root state.
    ASSERT_TRUE(waitUntil([&] { return model.screenStatus() == Status::denied; }));
    EXPECT_EQ(state->permissions(), older);
}

// The look and sound expected for one status. `label` is the text on the button, `value` is what
// the row reports to assistive technology, and `buttonName` is the name the button reports.
struct RowCase {
    Status status;
    QColor dot;
    const char* label;
    bool enabled;
    const char* value;
    const char* buttonName;
};

TEST_F(OnboardingTest, PermissionRowsOverTheFourStatuses)
{
    // Only granted turns the button off and changes its words. Unknown and notDetermined share the
    // yellow dot, and denied differs from them in the dot alone.
    const RowCase cases[] = {
        {Status::unknown, QColor(255, 214, 10), "Check Again", true, "Not granted", "Camera: grant access"},
        {Status::granted, QColor(48, 209, 88), "Granted", false, "Granted", "Camera: granted"},
        {Status::denied, QColor(255, 69, 58), "Check Again", true, "Not granted", "Camera: grant access"},
        {Status::notDetermined, QColor(255, 214, 10), "Check Again", true, "Not granted", "Camera: grant access"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.label);
        int grants = 0;
        // The row stands alone here, with no model behind it, so a press can do nothing but raise
        // the count.
        PermissionRow row("camera.fill", QStringLiteral("Camera"), QStringLiteral("A camera this user may open"), c.status,
                          [&grants] { ++grants; });
        row.resize(520, 68);
        row.show();
        EXPECT_EQ(StatusDot::color(c.status), c.dot);
        EXPECT_EQ(row.statusDot().status(), c.status);
        PermissionGrantButton& button = row.grantButton();
        EXPECT_EQ(button.text(), c.label);
        EXPECT_EQ(button.isEnabled(), c.enabled);
        // rgb() leaves out alpha and the way a colour is stored, both of which a direct comparison
        // of QColor objects would include.
        EXPECT_EQ(button.labelColor().rgb(), c.enabled ? QColor(Qt::white).rgb() : QColor(48, 209, 88).rgb());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&row);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), "Camera: A camera this user may open");
        EXPECT_EQ(accessible->text(QAccessible::Value), c.value);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&button)->text(QAccessible::Name), c.buttonName);
        // Each press runs the action, and the row keeps its look until it is given a status.
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);
        // The granted row's button is disabled, so its two clicks count 0; with the other statuses
        // they count 2.
        EXPECT_EQ(grants, c.enabled ? 2 : 0);
        EXPECT_EQ(row.status(), c.status);
        EXPECT_EQ(button.text(), c.label);
        // Drawn in its colour: the dot's middle pixel.
        const QImage picture = row.grab().toImage();
        // The dot's geometry is in its parent's coordinates and the picture is in device pixels;
        // the two agree at a device pixel ratio of 1.
        const QPoint middle = row.statusDot().geometry().center();
        EXPECT_TRUE(nearColor(picture.pixelColor(middle), c.dot, 30)) << picture.pixelColor(middle).name().toStdString();
    }
}

// Where the desktop has no camera at all, the camera row says so rather than naming a
// setting that would change nothing; a camera plugged in and looked for again brings the
// row's own advice back.
TEST_F(OnboardingTest, WithoutACameraTheCameraRowSaysNoneWasFound)
{
    // A flag beside the camera's status, not a status of its own. The status stays the same for
    // the whole test, so the change of words comes from the flag alone.
    reading.noCameraFound = true;
    std::unique_ptr<AppState> state = makeOnboardingState();
    std::unique_ptr<ContentView> content;
    const std::vector<PermissionRow*> rows = showPermissionRows(*state, content);
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_TRUE(waitUntil([&] { return state->permissions().noCameraFound; }));
    EXPECT_EQ(rows[2]->accessibleName(), "Camera: No camera found");
    EXPECT_EQ(rows[2]->findChild<WrappedText*>(QStringLiteral("permissionSubtitle"))->text(), "No camera found");
    // New words can change the size a row needs. Delivering the pending layout requests first puts
    // the widgets in their final places for the picture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ShellFixture::screenshot(*content, "onboarding-no-camera.png");

    reading.noCameraFound = false;
    // Taken before the press, because the reading may start while the click is still being
    // handled.
    const int before = refreshes;
    QTest::mouseClick(&rows[2]->grantButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return refreshes > before && !state->permissions().noCameraFound; }));
    EXPECT_EQ(rows[2]->accessibleName(), "Camera: Needs a camera this user may open (the \"video\" group)");
}

TEST_F(OnboardingTest, TheRowButtonsLookAgainAndOpenNothing)
{
    // Declared first so that it is in place for each press below; its list must still be empty at
    // the end.
    OpenedWebPages pages;
    std::unique_ptr<AppState> state = makeOnboardingState();
    OnboardingModel& model = OnboardingModel::of(*state);
    model.advance();
    std::unique_ptr<ContentView> content = showShell(*state);
    OnboardingView* view = onboardingOf(*content);
    ASSERT_NE(view, nullptr);
    const std::vector<PermissionRow*> rows = view->permissionRows();
    ASSERT_EQ(rows.size(), 3u);
    // Read on showing (and once more if the window's activation came after it).
    ASSERT_GE(refreshes, 1);
    // The later counts build on this one: the microphone's press makes it + 1, the camera's + 2
    // and the screen's + 4.
    const int shown = refreshes;

    // The microphone: asked, then read again; here it opens.
    reading.microphone = Status::granted;
    QTest::mouseClick(&rows[1]->grantButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return rows[1]->status() == Status::granted; }));
    EXPECT_EQ(requests.microphone, 1);
    EXPECT_EQ(refreshes, shown + 1);
    // Granted: the row's button takes no more presses.
    QTest::mouseClick(&rows[1]->grantButton(), Qt::LeftButton);
    EXPECT_EQ(requests.microphone, 1);

    // The camera: asked and read again, still refused; there is nothing else to open.
    reading.camera = Status::denied;
    QTest::mouseClick(&rows[2]->grantButton(), Qt::LeftButton);
    // The count rises when the reading starts and the row changes only when the result arrives, so
    // each has its own wait.
    ASSERT_TRUE(waitUntil([&] { return refreshes == shown + 2; }));
    ASSERT_TRUE(waitUntil([&] { return rows[2]->status() == Status::denied; }));
    EXPECT_EQ(requests.camera, 1);
    EXPECT_TRUE(rows[2]->grantButton().isEnabled());

    // The screen: read again for the rows and for the root state (which lists sources anew).
    reading.screenRecording = Status::granted;
    QTest::mouseClick(&rows[0]->grantButton(), Qt::LeftButton);
    // The screen's press reads twice, which takes the count from shown + 2 to shown + 4. It makes
    // no request, so the total of requests below stays at 2, one for the microphone and one for
    // the camera.
    ASSERT_TRUE(waitUntil([&] { return refreshes == shown + 4 && rows[0]->status() == Status::granted; }));
    ASSERT_TRUE(waitUntil([&] { return !state->availableSources().empty(); }));
    EXPECT_EQ(state->permissions().screenRecording, Status::granted);
    EXPECT_EQ(requests.microphone + requests.camera, 2);
    EXPECT_TRUE(pages.urls.isEmpty());
    EXPECT_FALSE(completed());
}

TEST_F(OnboardingTest, HowItWorksRowsAreHeardAsNumberedSteps)
{
    std::unique_ptr<AppState> state = makeOnboardingState();
    OnboardingModel& model = OnboardingModel::of(*state);
    model.advance();
    model.advance();
    std::unique_ptr<ContentView> content = showShell(*state);
    OnboardingView* view = onboardingOf(*content);
    ASSERT_NE(view, nullptr);
    const QStringList expected{
        "Step 1: Pick a source. A whole display, one window or one app",
        "Step 2: Record. A three-second countdown, then everything is captured",
        "Step 3: Stop and edit. Press Ctrl+Shift+Alt+R or Stop; the editor opens with your clip",
    };
    for (int number = 1; number <= 3; ++number) {
        // The object names count from 1 and the list from 0, so "step1" is compared with
        // expected[0].
        auto* row = view->findChild<HowItWorksRow*>(QStringLiteral("step%1").arg(number));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name), expected[number - 1]);
    }
}

TEST_F(OnboardingTest, EveryStepShowsTextsNotKeysAndIsPhotographed)
{
    reading = {Status::granted, Status::unknown, Status::granted, Status::denied};
    std::unique_ptr<AppState> state = makeOnboardingState();
    std::unique_ptr<ContentView> content = showShell(*state);
    OnboardingView* view = onboardingOf(*content);
    ASSERT_NE(view, nullptr);
    for (int step = 0; step < OnboardingModel::stepCount; ++step) {
        SCOPED_TRACE(step);
        // Nothing is running on the first pass. On the later ones the slide begun by the previous
        // click has to end, or the picture would show two steps at once.
        waitForTransition(*view);
        // An empty list means that no text key is on show in place of its text.
        EXPECT_EQ(bareKeys(*view), QStringList());
        const std::string name = "onboarding-step-" + std::to_string(step) + ".png";
        ShellFixture::screenshot(*content, name.c_str());
        // No click on the last step: it would finish the introduction, and the view is still
        // needed below.
        if (step < OnboardingModel::stepCount - 1)
            QTest::mouseClick(&view->primaryButton(), Qt::LeftButton);
    }
    QAccessibleInterface* sample = QAccessible::queryAccessibleInterface(view->sampleButton());
    EXPECT_EQ(sample->text(QAccessible::Name), "Record a short sample of your screen");
    QAccessibleInterface* skip = QAccessible::queryAccessibleInterface(&view->skipButton());
    EXPECT_EQ(skip->text(QAccessible::Name), "Skip introduction");
    EXPECT_EQ(skip->text(QAccessible::Description), "Ends the introduction and shows the welcome screen");
}

TEST_F(OnboardingTest, SkipAndExploreFinishesWithoutRecordingOrAskingForAnything)
{
    std::unique_ptr<AppState> state = makeOnboardingState();
    OnboardingModel& model = OnboardingModel::of(*state);
    for (int step = 0; step < 3; ++step)
        model.advance();
    std::unique_ptr<ContentView> content = showShell(*state);
    OnboardingView* view = onboardingOf(*content);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->skipExploreLink(), nullptr);
    EXPECT_EQ(view->skipExploreLink()->text(), "Skip and explore on my own");
    const PermissionsState before = state->permissions();
    // Taken after showing, which may itself read the permissions, so any difference would come
    // from the link.
    const int readsBefore = refreshes;
    QTest::mouseClick(view->skipExploreLink(), Qt::LeftButton);
    EXPECT_TRUE(completed());
    EXPECT_EQ(content->currentPage(), ContentView::Page::welcome);
    EXPECT_EQ(enginesMade, 0);
    EXPECT_EQ(requests.microphone + requests.camera, 0);
    EXPECT_EQ(refreshes, readsBefore);
    EXPECT_EQ(state->permissions(), before);
}

TEST_F(OnboardingTest, TheSampleButtonStartsOneAttemptAndShowsItHasStarted)
{
    reading = granted();
    std::unique_ptr<AppState> state = makeOnboardingState();
    OnboardingModel& model = OnboardingModel::of(*state);
    for (int step = 0; step < 3; ++step)
        model.advance();
    // Alone, without the shell that would hide it: the started look.
    OnboardingView view(model);
    view.resize(1200, 760);
    view.show();
    QAbstractButton* sample = view.sampleButton();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->text(), "Record a Sample");
    QTest::mouseClick(sample, Qt::LeftButton);
    QTest::mouseClick(sample, Qt::LeftButton);
    // A direct call goes past the disabled button, so the model itself has to refuse a second
    // attempt. The single engine counted below covers both presses and this call.
    model.recordSample();
    // Stored at the press, before the countdown has begun. A sample that then fails to start has
    // to take it back, as the next test checks.
    EXPECT_TRUE(completed());
    EXPECT_TRUE(model.didStartSampleRecording());
    EXPECT_EQ(sample->text(), "Starting…");
    EXPECT_FALSE(sample->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return state->recording().phase().is<RecordingPhase::CountingDown>(); }));
    EXPECT_EQ(state->screen(), AppScreen::recording);

    // One countdown, one engine; the recording ends by itself 8.5 s after the press.
    ASSERT_TRUE(countDownToRecording(*state));
    EXPECT_EQ(enginesMade, 1);
    EXPECT_EQ(hud.shown, 1);
    // Started without sound: the user's switches are back for the next recording.
    EXPECT_TRUE(state->includesMicrophone());
    EXPECT_TRUE(state->includesSystemAudio());
    // With the 3 s countdown this makes 8.5 s after the press, when the sample stops without
    // anyone pressing Stop.
    timers.advance(5500ms);
    ASSERT_TRUE(waitUntil([&] { return state->screen() == AppScreen::editor && state->recording().phase() == RecordingPhase{}; }));
    ASSERT_NE(state->currentBundle(), nullptr);
    EXPECT_EQ(state->currentBundle()->project().timeline.clips.size(), 1u);
    EXPECT_TRUE(completed()) << "a started sample finishes the introduction for good";
}

TEST_F(OnboardingTest, ASampleThatFailsToStartBringsTheIntroductionBackWithItsMessage)
{
    reading = granted();
    // Makes the fake stream fail when it starts. The press and the countdown still go through as
    // usual, and the error comes only after them.
    plan.startError = "The display went away";
    std::unique_ptr<AppState> state = makeOnboardingState();
    OnboardingModel& model = OnboardingModel::of(*state);
    std::unique_ptr<ContentView> content = showShell(*state);
    // The view is looked up for each key and not kept, and three presses reach the step with the
    // sample button.
    for (int step = 0; step < 3; ++step)
        QTest::keyClick(onboardingOf(*content), Qt::Key_Return);
    ASSERT_NE(onboardingOf(*content)->sampleButton(), nullptr);
    QTest::mouseClick(onboardingOf(*content)->sampleButton(), Qt::LeftButton);
    EXPECT_EQ(content->currentPage(), ContentView::Page::recording) << "the shell follows the recording";

    // Capture starts once the countdown is over, so these three seconds must pass before the
    // failure can happen.
    for (int second = 0; second < 3; ++second)
        timers.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return content->currentPage() == ContentView::Page::onboarding; }));
    // Fetched again because the shell has been on the recording page in between. The step is kept
    // in the model, so the introduction returns to step 3 and not to its beginning.
    OnboardingView* view = onboardingOf(*content);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->shownStep(), 3);
    // The press had stored true; the failure puts it back to false, and with that value the shell
    // shows the introduction again.
    EXPECT_FALSE(completed());
    // The root state must hold no error of its own, or the same failure would be reported twice,
    // in the step and in an alert.
    EXPECT_FALSE(state->lastError());
    EXPECT_EQ(content->errorAlert(), nullptr) << "the introduction shows the failure, not an alert";
    ASSERT_NE(view->sampleButton(), nullptr);
    EXPECT_TRUE(view->sampleButton()->isEnabled());
    EXPECT_EQ(view->sampleButton()->text(), "Record a Sample");
    ASSERT_TRUE(model.sampleRecordingError());
    // The cause has to appear somewhere in the message, which may have other words around it.
    EXPECT_NE(model.sampleRecordingError()->indexOf("The display went away"), -1) << model.sampleRecordingError()->toStdString();
    EXPECT_TRUE(view->sampleError()->isVisibleTo(view));
    EXPECT_EQ(view->sampleError()->text(), *model.sampleRecordingError());
    EXPECT_EQ(view->sampleError()->color().rgb(), Brand::destructive().rgb());
    // mapTo brings widgets with different parents into the view's coordinates, where a larger y is
    // further down. The order from the top is button, message, link.
    EXPECT_GT(view->sampleError()->mapTo(view, QPoint()).y(), view->sampleButton()->mapTo(view, QPoint()).y());
    EXPECT_GT(view->skipExploreLink()->mapTo(view, QPoint()).y(), view->sampleError()->mapTo(view, QPoint()).y());
    // Null when the page change has already finished fading. Otherwise the picture waits for the
    // end, so that it does not blend two pages.
    if (QVariantAnimation* fade = content->crossFade()) {
        QSignalSpy faded(fade, &QVariantAnimation::finished);
        ASSERT_TRUE(waitForSignal(faded));
    }
    ShellFixture::screenshot(*content, "onboarding-sample-failed.png");

    // "Try again" only takes the message away.
    QTest::mouseClick(view->tryAgainLink(), Qt::LeftButton);
    // The link clears the error and makes the button ready for another press, but starts nothing:
    // the step stays at 3 and the engine count at 1.
    EXPECT_FALSE(model.sampleRecordingError());
    EXPECT_FALSE(view->sampleError()->isVisibleTo(view));
    EXPECT_EQ(model.step(), 3);
    EXPECT_FALSE(model.didStartSampleRecording());
    EXPECT_FALSE(completed());
    EXPECT_EQ(enginesMade, 1);
}

} // namespace
