/*
 * Keeps the map of step rectangles true to the widget tree. mark() stores a widget and watches it
 * and its ancestors; their geometry and visibility events, and their destruction, lead to
 * refresh(), which rebuilds the whole map and emits changed() only if it differs.
 */
#include "UI/Tutorial/TutorialAnchors.h"

#include <QEvent>
#include <QWidget>

TutorialAnchors::TutorialAnchors(QWidget& container, QObject* parent) : QObject(parent), container_(container)
{
    container_.installEventFilter(this);
}

void TutorialAnchors::mark(TutorialStep step, QWidget* widget)
{
    widgets_[step] = widget;
    watch(widget);
    refresh();
}

void TutorialAnchors::watch(QWidget* widget)
{
    // The widget and every parent up to the container: a parent's move moves it as well.
    for (QWidget* each = widget; each != nullptr && each != &container_; each = each->parentWidget()) {
        // Marked widgets can share parents, so the filter is taken off before it is put on and
        // stays single per widget.
        each->removeEventFilter(this);
        each->installEventFilter(this);
        // Looked at once the destruction is over and the widget's pointer is cleared.
        connect(each, &QObject::destroyed, this, &TutorialAnchors::refresh,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    }
}

bool TutorialAnchors::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        refresh();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TutorialAnchors::refresh()
{
    std::map<TutorialStep, QRectF> now;
    for (const auto& [step, widget] : widgets_) {
        // isVisibleTo ignores whether the container itself is shown, so rectangles exist before it
        // appears. mapTo below needs the container to be an ancestor.
        if (!widget || !widget->isVisibleTo(&container_) || !container_.isAncestorOf(widget))
            continue;
        now[step] = QRectF(widget->mapTo(&container_, QPoint(0, 0)), QSizeF(widget->size()));
    }
    if (now == rects_)
        return;
    rects_ = std::move(now);
    emit changed();
}
