#pragma once

#include <QAbstractButton>

// The recent projects' Clear: a plain, quiet text button.
class RecentsClearButton final : public QAbstractButton {
public:
    RecentsClearButton(const QString& title, QWidget* parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
