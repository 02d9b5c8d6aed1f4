#include "UI/Recording/RecordingHUDPanelController.h"

#include "App/AppState.h"
#include "Platform/X11/GlobalKeyGrab.h"
#include "Platform/X11/PanelWindowHints.h"
#include "Platform/X11/WindowUnmapWait.h"
#include "Support/Log.h"
#include "UI/Localization/LocalizedText.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const Log recordingHUDPanelControllerLog{"RecordingHUD"};

constexpr int kTopGap = 20;
// A window manager that never lets the window go must not hold a recording back for long.
constexpr std::chrono::milliseconds kUnmapLimit{3000};

// Whether the source being recorded (the chosen one) has our windows in its picture.
bool recordingShowsOwnWindows(const AppState& state)
{
    const std::optional<std::string>& chosen = state.selectedSourceID();
    for (const CaptureSource& source : state.availableSources()) {
        if (chosen && source.id == *chosen)
            return state.environment().picturesOwnWindows(source.kind);
    }
    return false;
}

} // namespace

QPoint recordingHUDOrigin(std::optional<QRect> availableGeometry, int width)
{
    const QRect area = availableGeometry.value_or(QRect(0, 0, 1440, 900));
    return {area.x() + (area.width() - width) / 2, area.y() + kTopGap};
}

RecordingHUDPanelController::RecordingHUDPanelController() = default;

RecordingHUDPanelController::~RecordingHUDPanelController() { takePanelDown(Deletion::now); }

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
    takePanelDown(Deletion::now);
    hideMainWindow();

    panel_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                                    | Qt::WindowDoesNotAcceptFocus);
    panel_->setObjectName(QStringLiteral("recordingHUD"));
    panel_->setWindowTitle(localizedText("recording.hud.title"));
    panel_->setAttribute(Qt::WA_ShowWithoutActivating);
    panel_->setAttribute(Qt::WA_TranslucentBackground);
    const RecordingHUDContent::Form form =
        recordingShowsOwnWindows(state) ? RecordingHUDContent::Form::compact : RecordingHUDContent::Form::full;
    content_ = new RecordingHUDContent(state, form, panel_.get());
    auto* layout = new QVBoxLayout(panel_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    const QSize size = content_->panelSize();
    panel_->setFixedSize(size);

    const QScreen* screen = QGuiApplication::primaryScreen();
    panel_->move(recordingHUDOrigin(screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt, size.width()));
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
                    (void)target->recording().stopCapture();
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
    // A stop comes from the panel's own button as it goes down, inside that button's
    // event: the panel leaves the screen now and is deleted once the event is done.
    takePanelDown(Deletion::later);
    if (QWidget* window = savedWindow_.data()) {
        window->setGeometry(savedGeometry_);
        window->show();
        window->raise();
        window->activateWindow();
    }
    savedWindow_.clear();
}

void RecordingHUDPanelController::takePanelDown(Deletion deletion)
{
    stopKey_.reset();
    // Its clock reads the root state, which may be gone before the panel is.
    if (content_)
        content_->ticker().stop();
    content_ = nullptr;
    if (deletion == Deletion::later && panel_) {
        panel_->hide();
        panel_.release()->deleteLater();
    }
    panel_.reset();
}
