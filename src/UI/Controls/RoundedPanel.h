#pragma once

#include <QColor>
#include <QWidget>

// A container drawn as a rounded rectangle (or a capsule) with a fill and a border laid
// inside its edge; its children are laid out by whatever layout it is given. The one
// control for a rounded plate behind other widgets.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        QColor border = Qt::transparent;
        double borderWidth = 1;
        double radius = 12;   // ignored by a capsule
        bool capsule = false;
    };

    explicit RoundedPanel(Look look, QWidget* parent = nullptr);

    const Look& look() const { return look_; }
    void setLook(Look look);
    void setFill(const QColor& fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
};

// A filled circle of a fixed diameter: the status, recording and live marks.
class DotMark : public QWidget {
    Q_OBJECT
public:
    DotMark(int diameter, QColor color, QWidget* parent = nullptr);
    const QColor& color() const { return color_; }
    void setColor(QColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};
