#pragma once

#include "UI/Welcome/HoverButton.h"

#include <QColor>
#include <QUrl>

#include <string>

class QGraphicsDropShadowEffect;

// One of the welcome screen's large buttons: a symbol and a title on a rounded
// rectangle of `tint`, growing by 1.03 while hovered. The primary one (New Recording)
// glows in its own colour, wider and lower while hovered. A disabled button takes no
// clicks and is drawn dimmed.
class BigActionButton : public HoverButton {
    Q_OBJECT
public:
    static constexpr double hoverScale = 1.03;

    BigActionButton(const QString& title, std::string icon, const QColor& tint, bool isPrimary, QWidget* parent = nullptr);

    const std::string& icon() const { return icon_; }
    const QColor& tint() const { return tint_; }
    bool isPrimary() const { return isPrimary_; }
    // The glow as drawn now: blur radius and downward offset; none for a plain button.
    QGraphicsDropShadowEffect* glow() const { return glow_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateGlow();

    std::string icon_;
    QColor tint_;
    bool isPrimary_;
    QGraphicsDropShadowEffect* glow_ = nullptr;
};

// A footer link: a small symbol and label, brighter while hovered. A click opens `url` in
// the desktop's browser; a link without a valid address does nothing.
class FooterLink : public HoverButton {
    Q_OBJECT
public:
    FooterLink(const QString& label, std::string icon, QUrl url, QWidget* parent = nullptr);

    const QUrl& url() const { return url_; }
    // The colour the label and symbol are drawn in now.
    QColor foreground() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string icon_;
    QUrl url_;
};

// "Open Sample Project": a symbol and a text on a faint outlined plate, with no hover look.
class SampleProjectButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SampleProjectButton(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
