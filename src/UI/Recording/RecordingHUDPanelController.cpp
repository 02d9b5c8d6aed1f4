#include "UI/Recording/RecordingHUDPanelController.h"

#include "App/AppState.h"
#include "Platform/X11/GlobalKeyGrab.h"
#include "Platform/X11/PanelWindowHints.h"
#include "Platform/X11/WindowUnmapWait.h"
#include "Support/Log.h"
#include "UI/Recording/RecordingHUDContent.h"

#include <QApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const Log recordingHUDPanelControllerLog{"RecordingHUD"};

constexpr int kTopGap = 20;
// A window manager that never lets the window go must not hold a recording back for long.
constexpr std::chrono::milliseconds kUnmapLimit{3000};

} // namespace

QPoint recordingHUDOrigin(std::optional<QRect> availableGeometry)
{
    const QRect area = availableGeometry.value_or(QRect(0, 0, 1440, 900));
    return {area.x() + (area.width() - RecordingHUDContent::panelWidth) / 2, area.y() + kTopGap};
}

RecordingHUDPanelController::RecordingHUDPanelController() = default;

RecordingHUDPanelController::~RecordingHUDPanelController() { takePanelDown(); }

void RecordingHUDPanelController::setMainWindow(QWidget* window) { mainWindow_ = window; }

bool RecordingHUDPanelController::hideMainWindow()
{
    QWidget* main = mainWindow_.data();
    if (savedWindow_ || !main || !main->isVisible())
        return false;
    savedWindow_ = main;
    savedGeometry_ = main->geometry();
    main->hide();
    return true;
}

QFuture<void> RecordingHUDPanelController::clearScreen()
{
    if (!hideMainWindow())
        return QtFuture::makeReadyFuture();
    const auto window = static_cast<std::uint32_t>(savedWindow_->winId());
    return QtConcurrent::run([window] {
        if (!waitUntilWindowUnmapped(window, kUnmapLimit))
            recordingHUDPanelControllerLog.error("The main window may still be on screen as the recording starts");
    });
}

void RecordingHUDPanelController::show(AppState& state)
{
    takePanelDown();
    hideMainWindow();

    panel_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                                    | Qt::WindowDoesNotAcceptFocus);
    panel_->setObjectName(QStringLiteral("recordingHUD"));
    panel_->setWindowTitle(QStringLiteral("Recording"));
    panel_->setAttribute(Qt::WA_ShowWithoutActivating);
    panel_->setAttribute(Qt::WA_TranslucentBackground);
    panel_->setFixedSize(RecordingHUDContent::panelWidth, RecordingHUDContent::panelHeight);
    content_ = new RecordingHUDContent(state, panel_.get());
    auto* layout = new QVBoxLayout(panel_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);

    const QScreen* screen = QGuiApplication::primaryScreen();
    panel_->move(recordingHUDOrigin(screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt));
    keepOnEveryWorkspace(static_cast<std::uint32_t>(panel_->winId()));
    panel_->show();
    panel_->raise();

    // The stop runs from the event loop: it takes the panel down, and with it this grab,
    // which must not go while it is still handing over its key press.
    const QPointer<AppState> target(&state);
    auto grab = GlobalKeyGrab::grab('r', GlobalKeyGrab::control | GlobalKeyGrab::alt | GlobalKeyGrab::shift, [target] {
        QMetaObject::invokeMethod(
            qApp,
            [target] {
                if (target)
                    (void)target->stopCapture();
            },
            Qt::QueuedConnection);
    });
    if (grab)
        stopKey_ = std::move(*grab);
    else
        recordingHUDPanelControllerLog.error("Ctrl+Alt+Shift+R will not stop the recording from the panel: {}", grab.error().message);
}

void RecordingHUDPanelController::hide()
{
    takePanelDown();
    if (QWidget* window = savedWindow_.data()) {
        window->setGeometry(savedGeometry_);
        window->show();
        window->raise();
        window->activateWindow();
    }
    savedWindow_.clear();
}

void RecordingHUDPanelController::takePanelDown()
{
    stopKey_.reset();
    content_ = nullptr;
    panel_.reset();
}
