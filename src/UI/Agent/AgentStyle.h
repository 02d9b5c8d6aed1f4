#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

#include <string_view>

class QWidget;

// Small pieces the agent's views share.

// A label that shows its text as typed (no Markdown, no HTML), in one font and colour.
QLabel* agentLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);

// Word-wrapped, selectable plain text that takes the height its width needs: a wrapped
// QLabel asks for the height of its narrowest layout as its minimum, which leaves a gap
// under short texts.
class AgentWrappedLabel : public QLabel {
public:
    AgentWrappedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);
    QSize minimumSizeHint() const override;
};

// A message's text as a row shows it: at most 10,000 characters and 200 lines, then "…";
// a run of more than 40 characters without a space gets invisible break points, so that
// no text, however long, widens the pane or runs past its edge.
QString shownMessageText(const QString& content);

// `colour` at `opacity`.
QColor agentTint(QColor colour, double opacity);

// Fills the widget's background with `colour`.
void agentFill(QWidget& widget, const QColor& colour);

// A borderless button showing one symbol, drawn dimmer while disabled (`disabledColour`)
// and slightly brighter while pressed.
class AgentSymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    AgentSymbolButton(std::string_view symbol, double size, const QColor& colour, const QColor& disabledColour,
                      QWidget* parent);

    std::string_view symbol() const { return symbol_; }
    void setSymbol(std::string_view symbol);
    // The colour the symbol is drawn in now.
    QColor shownColour() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string_view symbol_;
    double size_;
    QColor colour_;
    QColor disabledColour_;
};
