#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QPointF>

#include <optional>
#include <string>

// A painted button of a symbol and a text side by side on a filled rounded rectangle,
// with an optional soft shadow of its own colour: the recording flow's red Start and Stop
// buttons. A disabled button is drawn at `disabledOpacity`, shadow included.
class SymbolTextButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Shadow {
        QColor color;
        double blurRadius = 0;
        QPointF offset;
    };
    struct Style {
        std::string symbol;
        QFont font;
        QColor foreground = Qt::white;
        QColor fill;
        double spacing = 8;
        QMarginsF padding;
        double cornerRadius = 10;
        std::optional<Shadow> shadow;
        double disabledOpacity = 0.4;
    };

    SymbolTextButton(Style style, const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // What a disabled button is drawn at; 1 while enabled.
    double drawnOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyShadow();

    Style style_;
};
