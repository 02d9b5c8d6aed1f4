/*
 * Keeps one screen in a stacked widget in step with the root state and the onboarding setting, and
 * puts the toast, the sheets and the error alert over it. The constructor's connections drive it:
 * screen and setting changes go through showRoutedScreen, which asks route for the page and
 * makeScreen for the widget, while save, sheet, update and error signals go to their own
 * presenters. Sheets and the alert are held in QPointers, so a deleted one reads as null and
 * another can be presented. The snapshot and the toast lie outside the layout and are placed by
 * hand.
 */
#include "UI/Shell/ContentView.h"

#include "App/AppState.h"
#include "Ecosystem/UpdateChecker.h"
#include "Platform/Settings/UserSettings.h"
#include "UI/Design/Brand.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Shell/SavedToast.h"
#include "UI/Shell/Screens.h"
#include "UI/Shell/UpdateNotificationView.h"
#include "UI/Shell/ViewRequests.h"
#include "UI/Sheets/SheetPresentation.h"

#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

} // namespace

ContentView::Page ContentView::route(bool hasCompletedOnboarding, AppScreen screen)
{
    if (!hasCompletedOnboarding)
        return Page::onboarding;
    switch (screen) {
    case AppScreen::welcome:
        return Page::welcome;
    case AppScreen::sourcePicker:
        return Page::sourcePicker;
    case AppScreen::recording:
        return Page::recording;
    // Both give the same page, so when an export starts showRoutedScreen returns early and the
    // editor widget keeps its state.
    case AppScreen::editor:
    case AppScreen::exporting:
        return Page::editor;
    case AppScreen::live:
        return Page::live;
    }
    // Reached only by a value that has no case above.
    return Page::welcome;
}

ContentView::ContentView(AppState& state, ViewRequests& requests, AppClock& clock, std::function<void()> quitApplication,
                         QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , requests_(requests)
    , clock_(clock)
    , quitApplication_(std::move(quitApplication))
    , stack_(new QStackedWidget(this))
    , page_(route(hasCompletedOnboarding(), state.screen()))
    , toast_(new SavedToast(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    // The first screen is made directly: page_ already equals the routed page, so showRoutedScreen
    // would return without making one.
    stack_->addWidget(makeScreen(page_));

    connect(&state_, &AppState::screenChanged, this, [this] { showRoutedScreen(false); });
    if (UserSettings* defaults = state_.environment().defaults) {
        connect(defaults, &UserSettings::valueChanged, this, [this](const QString& key) {
            if (key == QLatin1String(hasCompletedOnboardingKey))
                showRoutedScreen(true);
        });
    }
    connect(&requests_, &ViewRequests::saveAcknowledged, this, &ContentView::acknowledgeSave);
    connect(&requests_, &ViewRequests::shortcutsSheetRequested, this,
            [this] { presentSheet(shortcutsSheet_, &Screens::shortcutsSheet); });
    connect(&requests_, &ViewRequests::helpSheetRequested, this, [this] { presentSheet(helpSheet_, &Screens::helpSheet); });
    connect(&state_.updateChecker(), &UpdateChecker::updateAvailableChanged, this, &ContentView::updateOfferChanged);
    connect(&state_, &AppState::lastErrorChanged, this, &ContentView::errorChanged);
}

ContentView::~ContentView()
{
    // The hides would reach a toast that is gone.
    toastHides_.clear();
}

bool ContentView::hasCompletedOnboarding() const
{
    // Without a settings store or a stored value the onboarding counts as not completed.
    const UserSettings* defaults = state_.environment().defaults;
    return defaults != nullptr && defaults->boolValue(QLatin1String(hasCompletedOnboardingKey)).value_or(false);
}

QWidget* ContentView::currentScreen() const { return stack_->currentWidget(); }
QVariantAnimation* ContentView::crossFade() const { return crossFade_; }
QDialog* ContentView::shortcutsSheet() const { return shortcutsSheet_; }
QDialog* ContentView::helpSheet() const { return helpSheet_; }
UpdateNotificationView* ContentView::updateSheet() const { return updateSheet_; }
QMessageBox* ContentView::errorAlert() const { return alert_; }

// ---- routing

void ContentView::showRoutedScreen(bool crossFade)
{
    const Page page = route(hasCompletedOnboarding(), state_.screen());
    if (page == page_)
        return;
    // The snapshot has to be taken before the stack changes, while the old screen is still the one
    // on show.
    if (crossFade && isVisible())
        startCrossFade();
    QWidget* previous = stack_->currentWidget();
    page_ = page;
    QWidget* screen = makeScreen(page);
    stack_->addWidget(screen);
    stack_->setCurrentWidget(screen);
    if (previous != nullptr) {
        stack_->removeWidget(previous);
        // Deferred, because the change may come from a handler of the old screen that is still
        // running.
        previous->deleteLater();
    }
    if (fadingSnapshot_ != nullptr)
        fadingSnapshot_->raise();
    // A new snapshot is the topmost child, so the toast is raised after it to stay above the fade.
    toast_->raise();
    // The introduction takes over the failure of its sample recording (it clears the root
    // state's error and shows the message itself): an alert of that cleared error goes.
    if (page_ == Page::onboarding && alert_ && !state_.lastError())
        dismissAlert();
}

QWidget* ContentView::makeScreen(Page page)
{
    switch (page) {
    case Page::onboarding:
        return Screens::onboarding(state_, stack_);
    case Page::welcome:
        return Screens::welcome(state_, stack_);
    case Page::sourcePicker:
        return Screens::sourcePicker(state_, stack_);
    case Page::recording:
        return Screens::recording(state_, stack_);
    case Page::editor:
        return Screens::editor(state_, requests_, stack_);
    case Page::live:
        return Screens::live(state_, clock_, stack_);
    }
    return Screens::welcome(state_, stack_);
}

void ContentView::startCrossFade()
{
    // The view as it was fades out over the new screen.
    delete fadingSnapshot_;
    fadingSnapshot_ = new QLabel(this);
    fadingSnapshot_->setObjectName(QStringLiteral("CrossFadeSnapshot"));
    // Clicks pass through to the new screen while the old one fades.
    fadingSnapshot_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The label is still hidden here, so grab() renders the view without it.
    fadingSnapshot_->setPixmap(grab());
    fadingSnapshot_->setGeometry(rect());
    auto* opacity = new QGraphicsOpacityEffect(fadingSnapshot_);
    fadingSnapshot_->setGraphicsEffect(opacity);
    fadingSnapshot_->show();

    // Deleting a running animation does not emit finished, so the handler of an interrupted fade
    // cannot delete the new snapshot.
    delete crossFade_.data();
    crossFade_ = new QVariantAnimation(this);
    crossFade_->setStartValue(1.0);
    crossFade_->setEndValue(0.0);
    crossFade_->setDuration(static_cast<int>(crossFadeDuration.count()));
    // A quarter of the way through, the eased progress is 0.125 and the opacity 0.875; half way,
    // both are 0.5.
    crossFade_->setEasingCurve(QEasingCurve::InOutQuad);
    // The effect is the connection's context object and belongs to the snapshot, so deleting the
    // snapshot also ends these updates.
    connect(crossFade_, &QVariantAnimation::valueChanged, opacity,
            [opacity](const QVariant& value) { opacity->setOpacity(value.toDouble()); });
    connect(crossFade_, &QVariantAnimation::finished, this, [this] {
        delete fadingSnapshot_;
        fadingSnapshot_ = nullptr;
        // Deferred, because the animation is still emitting its own signal.
        crossFade_->deleteLater();
    });
    crossFade_->start();
}

// ---- painting and layout

void ContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, Brand::background());
    gradient.setColorAt(1, Brand::surface());
    painter.fillRect(rect(), gradient);
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeToast();
    if (fadingSnapshot_ != nullptr)
        fadingSnapshot_->setGeometry(rect());
}

void ContentView::placeToast()
{
    // The size comes first, since centring uses the width: a toast 120 wide in a view 1280 wide
    // goes to x = 580.
    toast_->adjustSize();
    toast_->move((width() - toast_->width()) / 2, savedToastTop);
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeToast();
    // Catches an offer made while the view was hidden, which presentUpdateSheetIfOffered had
    // passed over.
    presentUpdateSheetIfOffered();
}

// ---- the toast

void ContentView::acknowledgeSave()
{
    showSavedToast_ = true;
    placeToast();
    toast_->present();
    // The empty slot goes in first so that the callback can hold its own position; list iterators
    // stay valid while other hides come and go.
    const auto hide = toastHides_.emplace(toastHides_.end());
    *hide = clock_.schedule(savedToastDuration, [this, hide] {
        showSavedToast_ = false;
        toast_->dismiss();
        // Last, because it destroys the scheduled entry this callback belongs to; nothing captured
        // is used afterwards.
        toastHides_.erase(hide);
    });
}

// ---- sheets

void ContentView::presentSheet(QPointer<QDialog>& sheet, QDialog* (*make)(AppState&, QWidget*))
{
    // A repeated request leaves the open sheet alone and builds no second dialog. The qualified
    // call below goes to the free function, not back into this method.
    if (sheet)
        return;
    ::presentSheet(sheet, make(state_, window()), this);
}

void ContentView::updateOfferChanged(bool available)
{
    if (available)
        presentUpdateSheetIfOffered();
    else if (updateSheet_)
        updateSheet_->done(QDialog::Rejected);
}

void ContentView::presentUpdateSheetIfOffered()
{
    UpdateChecker& checker = state_.updateChecker();
    // Both a new offer and a show event lead here, so an offer already on show must not open
    // twice.
    if (updateSheet_ || !checker.updateAvailable() || !isVisible())
        return;
    // Dismissing postpones the offer until the checker makes it again.
    ::presentSheet(updateSheet_, new UpdateNotificationView(checker, quitApplication_, window()), this,
                 [this] { state_.updateChecker().setUpdateAvailable(false); });
}

// ---- the error alert

void ContentView::errorChanged()
{
    // Clearing the error does not close an open alert here; answerAlert and showRoutedScreen see
    // to that.
    if (!state_.lastError())
        return;
    // Set before presentAlert, which dereferences it unchecked. As a copy, it does not depend on
    // the root state keeping the error.
    presentedError_ = state_.lastError();
    presentAlert();
}

void ContentView::presentAlert()
{
    // A newer error takes the place of the one on show.
    if (alert_) {
        alert_->disconnect(this);
        alert_->deleteLater();
    }
    const AppError& error = *presentedError_;
    alert_ = new QMessageBox(window());
    alert_->setObjectName(QStringLiteral("ErrorAlert"));
    alert_->setWindowModality(Qt::WindowModal);
    alert_->setIcon(QMessageBox::Warning);
    alert_->setWindowTitle(text(error.title));
    // Markup characters in an error's text appear literally instead of being formatted.
    alert_->setTextFormat(Qt::PlainText);
    alert_->setText(text(error.title));
    alert_->setInformativeText(text(error.message));
    // The informative text has a label of its own, found by Qt's internal object name; if there is
    // none, this step is skipped.
    if (auto* informative = alert_->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    // Five actions give three buttons, and none leaves just OK.
    const std::size_t shown = std::min<std::size_t>(error.recoveryActions.size(), maxRecoveryButtons);
    for (std::size_t index = 0; index < shown; ++index) {
        const AppError::RecoveryAction& action = error.recoveryActions[index];
        QPushButton* button = alert_->addButton(text(action.title), QMessageBox::ActionRole);
        // The handler is copied into the connection because `action` refers into presentedError_,
        // which answerAlert empties.
        connect(button, &QPushButton::clicked, this, [this, handler = action.handler] { answerAlert(handler); });
    }
    QPushButton* ok = alert_->addButton(localizedText("common.ok"), QMessageBox::RejectRole);
    // Esc clicks this button and so ends in answerAlert, with no handler to run.
    alert_->setEscapeButton(ok);
    connect(ok, &QPushButton::clicked, this, [this] { answerAlert({}); });
    connect(alert_, &QDialog::finished, alert_, &QObject::deleteLater);
    alert_->open();
}

void ContentView::dismissAlert()
{
    QMessageBox* open = alert_;
    alert_ = nullptr;
    presentedError_.reset();
    // reject() presses no button, so answerAlert does not run and no recovery starts; the finished
    // signal then has the box deleted.
    open->disconnect(this);
    open->reject();
}

void ContentView::answerAlert(std::function<void()> handler)
{
    // The error is cleared before the handler runs, so that an error the handler reports
    // (a retry that fails at once) is shown rather than cleared with the old one.
    alert_ = nullptr;
    presentedError_.reset();
    state_.setLastError(std::nullopt);
    // Queued, so the handler runs from the event loop after the click has been dealt with, and is
    // dropped if this view is destroyed first.
    if (handler)
        QMetaObject::invokeMethod(this, std::move(handler), Qt::QueuedConnection);
}
