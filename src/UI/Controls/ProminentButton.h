#pragma once

#include <QAbstractButton>

// A filled button in the accent colour, the desktop's prominent push button.
class ProminentButton final : public QAbstractButton {
public:
    ProminentButton(const QString& title, QWidget* parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
