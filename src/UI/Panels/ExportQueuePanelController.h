#pragma once

#include "App/ExportQueueController.h"
#include "Support/AppClock.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <chrono>
#include <memory>
#include <optional>

class AccessibleAnnouncer;
class Announcer;
class ExportQueueView;
class QPropertyAnimation;
class QWidget;

// Where the panel goes: 24 pixels in from the right and top edges of the usable area of
// the key window's screen, else of the primary screen; std::nullopt (stay put) when there
// is neither. Screen rectangles are available geometries, origin top left.
std::optional<QPoint> topRightPanelOrigin(std::optional<QRect> keyWindowScreen, std::optional<QRect> primaryScreen,
                                          QSize panelSize);

// A widget of a window with this property set to true holds no control: the export
// queue panel may lie over it (the editor's preview picture).
inline constexpr const char* panelMayCoverProperty = "velnorPanelMayCover";
// The panel is never cut shorter than this to fit.
inline constexpr int minimumPanelHeight = 200;

struct PanelPlacement {
    QPoint origin;
    int height = 0;
    friend bool operator==(const PanelPlacement&, const PanelPlacement&) = default;
};
// Where the panel goes and how tall it is: at the screen's top right (topRightPanelOrigin)
// at its full height unless it would lie on the key window's frame; then at the top right
// of `freeArea` (a part of that window without controls), 12 pixels in, cut to the area's
// height less 24 (not under minimumPanelHeight). None when there is no screen.
std::optional<PanelPlacement> panelPlacement(std::optional<QRect> keyWindowScreen, std::optional<QRect> primaryScreen,
                                             std::optional<QRect> keyWindowFrame, std::optional<QRect> freeArea,
                                             QSize panelSize);

// The floating export queue panel and its controller: the panel is made on the first
// show and kept for the process (placed by panelPlacement on every show, so it covers no
// control of the key window); it floats above other windows on every workspace without
// taking focus, fades in and out, stays while pinned, and leaves by itself 4 seconds after
// the queue has run dry. Main thread only; the entry makes one and hands it to the root
// state's environment.
//
// A panel fading out counts as leaving, not visible: a show or an enqueue notice during
// the fade stops it and brings the panel back, and the fade's end then hides nothing.
class ExportQueuePanelController : public QObject, public ExportQueueController {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds autoHideDelay{4000};
    static constexpr std::chrono::milliseconds fadeInDuration{180};
    static constexpr std::chrono::milliseconds fadeOutDuration{160};

    // clock: the auto-hide's timer. announcer: where finished exports are announced; the
    // panel's own accessibility announcer when none is given.
    explicit ExportQueuePanelController(AppClock& clock = AppClock::system(), Announcer* announcer = nullptr,
                                        QObject* parent = nullptr);
    ~ExportQueuePanelController() override;

    void notifyJobEnqueued(ExportQueue& queue) override;
    void scheduleAutoHide() override;
    void show(ExportQueue& queue, bool animated) override;
    void hide(bool animated, bool force) override;
    // On screen and not fading out.
    bool isPanelVisible() const override;

    bool isPinned() const { return isPinned_; }
    void togglePin();
    bool isAutoHidePending() const { return autoHide_ != nullptr; }

    // The panel window, made with its view on the first call; `queue` is used only then.
    QWidget& ensurePanel(ExportQueue& queue);
    // Null before the first show.
    QWidget* panel() const;

signals:
    void isPinnedChanged();

private:
    void positionAtTopRight();
    void rememberOwner(QWidget* window);
    // The window whose controls the panel keeps off: the active one (the window of an active
    // sheet), else the one active last, else one that shows where the panel may lie.
    QWidget* ownerWindow();
    void fade(double to, std::chrono::milliseconds duration);
    void finishFadeOut(unsigned generation);
    void cancelAutoHide();

    AppClock& clock_;
    Announcer* announcer_;
    bool isPinned_ = false;
    std::unique_ptr<QWidget> panel_;
    std::unique_ptr<AccessibleAnnouncer> ownAnnouncer_;
    QPropertyAnimation* fade_ = nullptr;   // child of the panel
    bool leaving_ = false;
    unsigned leaveGeneration_ = 0;   // tells the end of an old fade-out from the current one
    std::unique_ptr<AppClock::Scheduled> autoHide_;
    QPointer<QWidget> lastOwner_;
};
