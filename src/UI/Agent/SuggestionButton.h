#pragma once

#include <QAbstractButton>

// A ready-made request: an arrow and the text on one line, on a faint rounded ground.
class SuggestionButton : public QAbstractButton {
public:
    SuggestionButton(const QString& text, QWidget* parent);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};
