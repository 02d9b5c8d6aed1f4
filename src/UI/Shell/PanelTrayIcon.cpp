/*
 * Keeps a tray icon whose menu starts and stops a recording. The setting's change signal and a
 * repeating timer both lead to one update, which compares whether the icon should show with
 * whether it does. The recording's phase drives the two menu items. Starting from the menu either
 * begins a capture directly or goes through the new recording step first.
 */
#include "UI/Shell/PanelTrayIcon.h"

#include "App/AppState.h"
#include "App/UserPreferences.h"
#include "Platform/Settings/UserSettings.h"
#include "UI/Localization/LocalizedText.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>

namespace {

// A tray may appear after the application has started (the panel restarts, or comes up late
// in the session); it is looked for this often while the icon should show and cannot.
constexpr std::chrono::seconds kTrayLookInterval{10};

} // namespace

PanelTrayIcon::PanelTrayIcon(AppState& state, QWidget* window, QObject* parent)
    : PanelTrayIcon(state, window, &QSystemTrayIcon::isSystemTrayAvailable, parent)
{
}

PanelTrayIcon::PanelTrayIcon(AppState& state, QWidget* window, TrayAvailable trayAvailable, QObject* parent)
    : QObject(parent)
    , state_(state)
    , window_(window)
    , trayAvailable_(std::move(trayAvailable))
    , menu_(new QMenu)
{
    record_ = menu_->addAction(localizedText("source.startRecording", "Start Recording"));
    record_->setObjectName(QStringLiteral("trayRecord"));
    connect(record_, &QAction::triggered, this, &PanelTrayIcon::startRecording);
    stop_ = menu_->addAction(localizedText("recording.stopButton", "Stop Recording"));
    stop_->setObjectName(QStringLiteral("trayStop"));
    connect(stop_, &QAction::triggered, this, [this] { (void)state_.recording().stopCapture(); });
    showRecordingState();
    connect(&state_.recording(), &RecordingSession::phaseChanged, this, &PanelTrayIcon::showRecordingState);

    connect(state_.environment().defaults, &UserSettings::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(UserPreferences::showInPanelKey))
            update();
    });
    // The timer keeps running once the icon shows, so a tray that has gone is noticed too.
    auto* look = new QTimer(this);
    look->setInterval(kTrayLookInterval);
    connect(look, &QTimer::timeout, this, &PanelTrayIcon::update);
    look->start();
    update();
}

PanelTrayIcon::~PanelTrayIcon()
{
    // The icon uses the menu without owning it, and the menu has no parent, so both are deleted
    // here, the icon first.
    delete icon_;
    delete menu_;
}

bool PanelTrayIcon::isShown() const { return icon_ && icon_->isVisible(); }

// Repeated calls change nothing unless the wanted state differs: the icon is made once, on the
// first call that wants it, and afterwards only shown or hidden.
void PanelTrayIcon::update()
{
    const bool shows = UserPreferences::showInPanel(*state_.environment().defaults) && trayAvailable_();
    if (shows && !icon_) {
        icon_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
        icon_->setObjectName(QStringLiteral("panelTrayIcon"));
        icon_->setToolTip(QApplication::applicationDisplayName());
        icon_->setContextMenu(menu_);
        // A plain click brings the window forward, as the launcher would.
        connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && window_) {
                window_->showNormal();
                window_->raise();
                window_->activateWindow();
            }
        });
    }
    if (icon_ && icon_->isVisible() != shows)
        icon_->setVisible(shows);
}

void PanelTrayIcon::showRecordingState()
{
    // Idle and recording are tested separately, so a phase that is neither turns both items off.
    record_->setEnabled(state_.recording().phase().is<RecordingPhase::Idle>());
    stop_->setEnabled(state_.recording().isRecording());
}

void PanelTrayIcon::startRecording()
{
    if (window_) {
        window_->showNormal();
        window_->raise();
    }
    const std::vector<CaptureSource>& sources = state_.availableSources();
    const std::optional<std::string>& chosen = state_.selectedSourceID();
    // A chosen source counts only while its ID is still in the list; no choice at all counts as
    // unknown.
    const bool known = chosen && std::any_of(sources.begin(), sources.end(),
                                             [&chosen](const CaptureSource& source) { return source.id == *chosen; });
    // From the projects screen the recording makes a project of its own, as New Recording does.
    if (state_.screen() == AppScreen::welcome || !known || !state_.canStartRecording()) {
        // With a known source on the editor screen and a start allowed, this block is skipped.
        // Otherwise newRecording() runs first and the start is asked about again, as the state may
        // have changed; known keeps its earlier value, so an unknown source ends here.
        state_.newRecording();
        if (!known || !state_.canStartRecording())
            return;
    }
    (void)state_.recording().beginCapture(state_.recordingRequest(), state_.recordingBundle());
}
