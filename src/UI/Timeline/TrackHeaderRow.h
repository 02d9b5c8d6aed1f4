#pragma once

#include "Document/Timeline.h"
#include "UI/Timeline/PushedCursors.h"

#include <QWidget>

class ElidedLabel;
class QLabel;
class QToolButton;

// The strip along a track header's bottom edge that changes the row's height: every
// movement of a drag reports its vertical travel since the press (the press itself
// reports 0), the release ends it. The up-and-down cursor shows while the pointer is over it.
class TrackResizeGrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int gripHeight = 6;
    explicit TrackResizeGrip(QWidget* parent = nullptr);
    int cursorDepth() const { return cursors_.depth(); }

signals:
    void resizeChanged(double translation);
    void resizeEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<double> pressY_;
    PushedCursors cursors_;
};

// One track's header: the kind's symbol, the name (dimmed when muted), the mute and lock
// toggles, the visibility toggle on video and overlay rows, and the resize grip.
class TrackHeaderRow : public QWidget {
    Q_OBJECT
public:
    explicit TrackHeaderRow(const Timeline::Track& track, QWidget* parent = nullptr);

    const Timeline::Track& track() const { return track_; }
    void setTrack(const Timeline::Track& track);

    QToolButton* muteButton() const { return mute_; }
    QToolButton* lockButton() const { return lock_; }
    // Hidden on audio and music rows.
    QToolButton* visibilityButton() const { return visibility_; }
    TrackResizeGrip* resizeGrip() const { return grip_; }
    ElidedLabel* nameLabel() const { return name_; }
    // The width that shows the whole name beside the symbol and the toggles.
    int fittingWidth() const;
    // The symbol each toggle shows now.
    std::string_view muteSymbol() const;
    std::string_view lockSymbol() const;
    std::string_view visibilitySymbol() const;

signals:
    void muteClicked();
    void lockClicked();
    void visibilityClicked();
    void resizeChanged(double translation);
    void resizeEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showTrack();

    Timeline::Track track_;
    QLabel* symbol_;
    ElidedLabel* name_;
    QToolButton* mute_;
    QToolButton* lock_;
    QToolButton* visibility_;
    TrackResizeGrip* grip_;
};
