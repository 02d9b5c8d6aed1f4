#pragma once

#include <QAbstractButton>

// An on/off switch with its label in front: the label on the left, a small painted switch
// on the right that fills with the primary colour when on. A click anywhere on it flips it
// and emits clicked(bool); setChecked() from code flips it without clicked(), so a view that
// listens to clicked() writes on user actions only. It takes its row's width, the switch at
// the right edge (settings and inspector rows); SymbolSwitch is the compact one with a symbol.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize switchSize{28, 16};

    explicit ToggleSwitch(const QString& label, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& position) const override;
};
