/*
 * Shows the export queue in a floating panel that never takes the focus, and decides where it lies
 * and when it goes. The panel is built on first use and kept; each show places it again, away from
 * the window last worked in where possible. A fade-out leaves the panel visible to Qt until it
 * ends, so leaving_ marks it as going and leaveGeneration_ tells a late end of an old fade from
 * the current one. Pinning holds off every hide that isn't forced.
 */
#include "UI/Panels/ExportQueuePanelController.h"

#include "Export/ExportQueue.h"
#include "Platform/X11/PanelWindowHints.h"
#include "UI/Accessibility/Announcer.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Panels/ExportQueueView.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

// The window's screen wins over the primary one, and without either there is no position. On a
// screen starting at x 1920 and 1000 wide, a panel 400 wide goes to x 2496, 24 from the right
// edge.
std::optional<QPoint> topRightPanelOrigin(std::optional<QRect> keyWindowScreen, std::optional<QRect> primaryScreen,
                                          QSize panelSize)
{
    const std::optional<QRect> screen = keyWindowScreen ? keyWindowScreen : primaryScreen;
    if (!screen)
        return std::nullopt;
    constexpr int margin = 24;
    // QRect::right() is the last pixel column; the edge is one past it.
    return QPoint(screen->x() + screen->width() - panelSize.width() - margin, screen->y() + margin);
}

// The corner is kept unless the panel would overlap the window there and a free area is known.
// Then it moves into that area, 12 from its top and right edges, and shrinks to fit: an area 500
// high allows 476. It never gets lower than minimumPanelHeight, which must not exceed the panel's
// own height for the clamp to be valid.
std::optional<PanelPlacement> panelPlacement(std::optional<QRect> keyWindowScreen, std::optional<QRect> primaryScreen,
                                             std::optional<QRect> keyWindowFrame, std::optional<QRect> freeArea,
                                             QSize panelSize)
{
    const std::optional<QPoint> corner = topRightPanelOrigin(keyWindowScreen, primaryScreen, panelSize);
    if (!corner)
        return std::nullopt;
    const PanelPlacement atCorner{*corner, panelSize.height()};
    if (!keyWindowFrame || !QRect(*corner, panelSize).intersects(*keyWindowFrame) || !freeArea || freeArea->isEmpty())
        return atCorner;
    constexpr int inset = 12;
    const int height = std::clamp(freeArea->height() - 2 * inset, minimumPanelHeight, panelSize.height());
    return PanelPlacement{QPoint(freeArea->x() + freeArea->width() - panelSize.width() - inset, freeArea->y() + inset), height};
}

namespace {

// The window a sheet or a dialog belongs to: it closes in a moment, its window stays.
QWidget* owningWindow(QWidget* window)
{
    // Climbs through nested dialogs and stops at the first window that isn't one, or at a dialog
    // without a parent. Null comes back as null.
    while (window != nullptr && qobject_cast<const QDialog*>(window) != nullptr && window->parentWidget() != nullptr)
        window = window->parentWidget()->window();
    return window;
}

bool holdsFreeArea(const QWidget& window)
{
    const QList<QWidget*> children = window.findChildren<QWidget*>();
    return std::any_of(children.begin(), children.end(), [](const QWidget* child) {
        return child->isVisible() && child->property(panelMayCoverProperty).toBool();
    });
}

} // namespace

ExportQueuePanelController::ExportQueuePanelController(AppClock& clock, Announcer* announcer, QObject* parent)
    : QObject(parent), clock_(clock), announcer_(announcer)
{
    // The panel keeps off the window the user worked in last, also once the application has
    // lost the focus (a job queued from the API, or a file dialog just closed while the window
    // manager has not yet handed the focus back).
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        connect(qApp, &QApplication::focusChanged, this, [this] { rememberOwner(QApplication::activeWindow()); });
}

void ExportQueuePanelController::rememberOwner(QWidget* window)
{
    // No active window leaves the last owner as it was, and the panel never counts as its own
    // owner.
    window = owningWindow(window);
    if (window != nullptr && window != panel_.get())
        lastOwner_ = window;
}

QWidget* ExportQueuePanelController::ownerWindow()
{
    rememberOwner(QApplication::activeWindow());
    if (lastOwner_ && lastOwner_->isVisible())
        return lastOwner_;
    // Never active yet: the window that shows where the panel may lie.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != panel_.get() && window->isVisible() && holdsFreeArea(*window))
            return window;
    }
    return nullptr;
}

ExportQueuePanelController::~ExportQueuePanelController()
{
    // The timer goes first, since its callback uses the panel. The fade is a child of the panel
    // and is deleted with it, so its pointer is cleared beforehand.
    autoHide_.reset();
    fade_ = nullptr;
    panel_.reset();
}

QWidget* ExportQueuePanelController::panel() const { return panel_.get(); }

QWidget& ExportQueuePanelController::ensurePanel(ExportQueue& queue)
{
    // Later calls return the existing panel, whose view stays tied to the queue of the first call.
    if (panel_)
        return *panel_;
    panel_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                                    | Qt::WindowDoesNotAcceptFocus);
    panel_->setObjectName(QStringLiteral("exportQueuePanel"));
    panel_->setAttribute(Qt::WA_ShowWithoutActivating);
    panel_->setWindowTitle(localizedText("export.queue.title"));
    panel_->setFixedSize(ExportQueueView::panelWidth, ExportQueueView::panelHeight);
    // Without an announcer from outside, one is made on the panel. This has to precede the view,
    // which takes it by reference.
    if (!announcer_) {
        ownAnnouncer_ = std::make_unique<AccessibleAnnouncer>(*panel_);
        announcer_ = ownAnnouncer_.get();
    }
    auto* layout = new QVBoxLayout(panel_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ExportQueueView(queue, *this, *announcer_, panel_.get()));

    fade_ = new QPropertyAnimation(panel_.get(), "windowOpacity", panel_.get());
    fade_->setObjectName(QStringLiteral("exportQueueFade"));
    connect(fade_, &QPropertyAnimation::finished, this, [this] {
        if (!leaving_)
            return;
        // Ordered out from the event loop, not inside the animation's own callback.
        QMetaObject::invokeMethod(this, [this, generation = leaveGeneration_] { finishFadeOut(generation); },
                                  Qt::QueuedConnection);
    });
    return *panel_;
}

void ExportQueuePanelController::notifyJobEnqueued(ExportQueue& queue)
{
    // A panel that is fading out counts as not visible, so a new job brings it back.
    if (!isPanelVisible())
        show(queue, true);
    cancelAutoHide();
}

void ExportQueuePanelController::show(ExportQueue& queue, bool animated)
{
    cancelAutoHide();
    QWidget& panel = ensurePanel(queue);
    positionAtTopRight();
    if (leaving_) {
        // Caught while fading out: stays, back at full opacity.
        leaving_ = false;
        // Makes a finishFadeOut that is already waiting in the event loop out of date, so it can't
        // hide the panel just rescued.
        ++leaveGeneration_;
        if (animated) {
            fade(1.0, fadeInDuration);
        } else {
            fade_->stop();
            panel.setWindowOpacity(1.0);
        }
        return;
    }
    if (panel.isVisible())
        return;
    fade_->stop();
    panel.setWindowOpacity(animated ? 0.0 : 1.0);
    // winId() creates the native window if there is none yet, so the hint is in place before the
    // panel first appears.
    keepOnEveryWorkspace(static_cast<std::uint32_t>(panel.winId()));
    panel.show();
    panel.raise();
    if (animated)
        fade(1.0, fadeInDuration);
}

void ExportQueuePanelController::hide(bool animated, bool force)
{
    if (!panel_)
        return;
    if (!force && isPinned_)
        return;
    cancelAutoHide();
    if (animated) {
        if (!panel_->isVisible() || leaving_)
            return;
        // From here isPanelVisible() says no, though the widget stays visible until finishFadeOut.
        leaving_ = true;
        ++leaveGeneration_;
        fade(0.0, fadeOutDuration);
        return;
    }
    fade_->stop();
    leaving_ = false;
    ++leaveGeneration_;
    panel_->hide();
}

// Suppose hide, show and hide again raise the generation from 1 to 3 before the first call
// arrives: leaving_ is true again, but 1 is not 3, so the second fade runs to its end.
void ExportQueuePanelController::finishFadeOut(unsigned generation)
{
    if (!leaving_ || generation != leaveGeneration_)
        return;
    leaving_ = false;
    panel_->hide();
}

bool ExportQueuePanelController::isPanelVisible() const { return panel_ && panel_->isVisible() && !leaving_; }

void ExportQueuePanelController::togglePin()
{
    isPinned_ = !isPinned_;
    emit isPinnedChanged();
    if (isPinned_)
        return;
    // scheduleAutoHide does nothing while pinned, so unpinning an idle queue has to start the
    // countdown itself.
    const ExportQueue* linked = queue();
    if (linked && !linked->runningJob() && linked->pendingCount() < 1)
        scheduleAutoHide();
}

void ExportQueuePanelController::scheduleAutoHide()
{
    cancelAutoHide();
    if (isPinned_)
        return;
    // Pinning doesn't stop a running countdown; the unforced hide returns early instead when the
    // panel is pinned by then.
    autoHide_ = clock_.schedule(autoHideDelay, [this] {
        autoHide_.reset();
        hide(true, false);
    });
}

void ExportQueuePanelController::cancelAutoHide() { autoHide_.reset(); }

void ExportQueuePanelController::positionAtTopRight()
{
    const auto available = [](const QScreen* screen) -> std::optional<QRect> {
        if (!screen)
            return std::nullopt;
        return screen->availableGeometry();
    };
    // Needs panel_ to exist already. Frame and free area are both in global coordinates, as
    // panelPlacement compares them.
    const QWidget* key = ownerWindow();
    std::optional<QRect> frame;
    std::optional<QRect> free;
    if (key != nullptr) {
        frame = key->frameGeometry();
        const QList<QWidget*> children = key->findChildren<QWidget*>();
        const auto marked = std::find_if(children.begin(), children.end(), [](const QWidget* child) {
            return child->isVisible() && child->property(panelMayCoverProperty).toBool();
        });
        if (marked != children.end())
            free = QRect((*marked)->mapToGlobal(QPoint(0, 0)), (*marked)->size());
    }
    // Starts from the full size and not the present one, so a panel shortened earlier can grow
    // back.
    const QSize full(ExportQueueView::panelWidth, ExportQueueView::panelHeight);
    const std::optional<PanelPlacement> placement = panelPlacement(key ? available(key->screen()) : std::nullopt,
                                                                   available(QGuiApplication::primaryScreen()), frame, free, full);
    if (!placement)
        return;
    panel_->setFixedSize(full.width(), placement->height);
    panel_->move(placement->origin);
}

void ExportQueuePanelController::fade(double to, std::chrono::milliseconds duration)
{
    // Starts from the present opacity, so turning round at 0.4 goes on from 0.4 without a jump.
    fade_->stop();
    fade_->setStartValue(panel_->windowOpacity());
    fade_->setEndValue(to);
    fade_->setDuration(static_cast<int>(duration.count()));
    fade_->start();
}
