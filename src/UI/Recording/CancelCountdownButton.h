#pragma once

#include <QAbstractButton>
#include <QStringList>

// "Press [Esc] to cancel", the key drawn as a key cap.
class CancelCountdownButton final : public QAbstractButton {
public:
    explicit CancelCountdownButton(QWidget* parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    static constexpr double kSpacing = 6;

    static QStringList pieces();
};
