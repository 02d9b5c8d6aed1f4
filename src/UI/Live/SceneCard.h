#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QVariantAnimation>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One OBS scene in the grid: a painted button showing the scene's latest screenshot
// (cropped to fill the card at 16:9), a marker ("Live" on the program scene, "Scene"
// otherwise), its shortcut badge and its name on at most two lines. A click, or Ctrl and
// the shortcut's digit, emits clicked(); the card never changes itself on a click.
class SceneCard : public QAbstractButton {
    Q_OBJECT
public:
    // Fill and border of the card's rounded rectangle.
    struct Look {
        QColor fill;
        QColor border;
        double borderWidth;
        bool operator==(const Look&) const = default;
    };
    // The active card looks the same hovered or not.
    static Look look(bool active, bool hovering);

    static constexpr double cornerRadius = 10;

    explicit SceneCard(std::string name, QWidget* parent = nullptr);

    const std::string& name() const { return name_; }

    bool isActive() const { return active_; }
    void setActive(bool active);

    // The JPEG bytes; decoded only when they differ from the bytes shown. None, or bytes
    // that do not decode, give no picture.
    void setThumbnail(const std::vector<std::uint8_t>* bytes);
    const QImage& thumbnail() const { return thumbnail_; }

    // The digit pressed with Ctrl; none gives no badge and no shortcut.
    void setShortcutDigit(std::optional<char> digit);
    std::optional<char> shortcutDigit() const { return digit_; }
    // "Ctrl+1"; empty without a shortcut.
    QString badgeText() const;

    bool isHovering() const { return hovering_; }
    // No hover or highlight change is still being animated.
    bool isSettled() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);
    void animate(QVariantAnimation& animation, double target);
    Look currentLook() const;

    std::string name_;
    bool active_ = false;
    bool hovering_ = false;
    std::vector<std::uint8_t> thumbnailBytes_;
    QImage thumbnail_;
    std::optional<char> digit_;
    // 0 ... 1 towards hovered and towards active.
    QVariantAnimation hoverAnimation_;
    QVariantAnimation activeAnimation_;
};
