#pragma once

#include <QAbstractButton>

#include <string>

// An on/off switch with a symbol and a text before it, all on the dark surfaces: a small
// pill whose knob slides right and turns the accent colour when on. Checkable; a click
// toggles it. As wide as its content, the switch right after the text (the source
// picker's footer); ToggleSwitch is the row-wide one with a plain label.
class SymbolSwitch : public QAbstractButton {
    Q_OBJECT
public:
    SymbolSwitch(std::string symbol, const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
};
