#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// Plain text on at most `maxLines` lines that is shortened, never clipped, when it does
// not fit: one line is elided with `mode` (Qt::ElideMiddle keeps a file name's start and
// extension); with more lines the text wraps and the last line is elided at its end.
// Screen readers get the whole text.
class ElidedLabel : public QWidget {
public:
    ElidedLabel(int maxLines, Qt::TextElideMode mode, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setColor(const QColor& color);
    const QColor& color() const { return color_; }
    // The lines as drawn at the current width.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList layoutLines(int width) const;

    int maxLines_;
    Qt::TextElideMode mode_;
    QString text_;
    QColor color_ = Qt::white;
};
