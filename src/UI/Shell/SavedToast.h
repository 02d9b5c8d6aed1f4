#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

// The short "Saved" notice: a check mark and the word on a dark rounded plate, faded in
// and out. Its presenter places it and decides when it shows.
class SavedToast : public QWidget {
    Q_OBJECT
public:
    explicit SavedToast(QWidget* parent);

    // Fades in over 0.2 s, or out over 0.3 s and then hides; both ease out.
    void present();
    void dismiss();
    // Shown, or on its way in; false once a dismissal has begun.
    bool isPresented() const { return presented_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fade(double to, int milliseconds);

    QGraphicsOpacityEffect* opacity_;
    QVariantAnimation* animation_;
    bool presented_ = false;
};
