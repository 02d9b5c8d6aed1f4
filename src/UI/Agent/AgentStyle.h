#pragma once

#include "UI/Design/StyleKit.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

#include <string_view>

class QWidget;

// Small pieces the agent's views share.

// Word-wrapped, selectable plain text that takes the height its width needs: a wrapped
// QLabel asks for the height of its narrowest layout as its minimum, which leaves a gap
// under short texts.
class AgentWrappedLabel : public QLabel {
public:
    AgentWrappedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
    QSize minimumSizeHint() const override;
};

// A message's text as a row shows it: at most 10,000 characters and 200 lines, then "…";
// a run of more than 40 characters without a space gets invisible break points, so that
// no text, however long, widens the pane or runs past its edge.
QString shownMessageText(const QString& content);

// A borderless button showing one symbol, drawn dimmer while disabled (`disabledColour`)
// and slightly brighter while pressed.
class AgentSymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    AgentSymbolButton(std::string_view symbol, double size, const QColor& color, const QColor& disabledColor,
                      QWidget* parent);

    std::string_view symbol() const { return symbol_; }
    void setSymbol(std::string_view symbol);
    // The colour the symbol is drawn in now.
    QColor shownColor() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string_view symbol_;
    double size_;
    QColor color_;
    QColor disabledColor_;
};
