#pragma once

#include "UI/Tutorial/TutorialStep.h"

#include <QWidget>

class ProgressDots;
class QLabel;
class QPushButton;
class QVBoxLayout;
class WrappedText;

// The tip card: counter and Skip, title, explanation, dots and Next.
class TutorialCard : public QWidget {
public:
    explicit TutorialCard(QWidget* parent);

    void showTip(TutorialStep step);

    QLabel* counter;
    QPushButton* skip;
    QVBoxLayout* texts;
    WrappedText* title = nullptr;
    WrappedText* body = nullptr;
    ProgressDots* dots;
    QPushButton* next;

protected:
    void paintEvent(QPaintEvent*) override;
};
