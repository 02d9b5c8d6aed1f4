#pragma once

#include <QColor>
#include <QTextDocument>
#include <QWidget>

// Plain text that wraps to the width it is given and always takes the height it needs, so
// it is never cut; `lineSpacing` adds logical pixels between lines. Contents margins are
// kept around the text. Screen readers read it as text, or as a header when it is one.
class WrappedText : public QWidget {
    Q_OBJECT
public:
    enum class Role { text, heading };

    WrappedText(const QString& text, const QFont& font, const QColor& color, double lineSpacing = 0,
                Role role = Role::text, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // Shows `text` instead; the layout hears of the new height.
    void setText(const QString& text);
    const QColor& color() const { return color_; }
    Role role() const { return role_; }
    // Where each line sits in the width (leading unless set).
    void setAlignment(Qt::Alignment alignment);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out for a width of the whole widget; < 0: one line per paragraph.
    QSizeF layOut(int width) const;

    void applyLineSpacing();

    QString text_;
    double lineSpacing_;
    QColor color_;
    Role role_;
    mutable QTextDocument document_;
};
