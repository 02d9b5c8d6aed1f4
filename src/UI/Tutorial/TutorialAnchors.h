#pragma once

#include "UI/Tutorial/TutorialStep.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <map>

class QWidget;

// Where the controls the editor tour points at are: one widget per step, its rectangle in
// the container's coordinates (the editor, whose whole area the tour covers). Marking a
// step again replaces its widget. The rectangles follow every move, resize, show and hide
// of a marked widget or of any widget between it and the container.
class TutorialAnchors : public QObject {
    Q_OBJECT
public:
    explicit TutorialAnchors(QWidget& container, QObject* parent = nullptr);

    void mark(TutorialStep step, QWidget* widget);
    // The steps whose widget exists and is shown; a step whose widget is gone has none.
    const std::map<TutorialStep, QRectF>& rects() const { return rects_; }

signals:
    // rects() changed; the same rectangles again announce nothing.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWidget* widget);
    void refresh();

    QWidget& container_;
    std::map<TutorialStep, QPointer<QWidget>> widgets_;
    std::map<TutorialStep, QRectF> rects_;
};
