/*
 * Paints a scene card by hand and fades its hover and its highlight as two separate progress
 * values from 0 to 1. The setters drop a value that is already held; otherwise they store it and
 * either ask for a repaint or start an animation, which asks for one at each step. paintEvent then
 * mixes fill and border from both progress values, while the marker's word, icon and colour follow
 * active_ at once.
 */
#include "UI/Live/SceneCard.h"

#include "UI/Design/Brand.h"
#include "UI/Design/ColorMix.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Live/LiveStyle.h"

#include <QEnterEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr double kCardInset = 10;
constexpr double kMarkerIconSize = 11;

// The digit keys have consecutive codes, so '3' becomes Qt::Key_0 + 3. The argument has to be '0'
// to '9'; another character would land on a different key.
QKeySequence sequenceFor(char digit) { return QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + (digit - '0'))); }

// The name on at most two lines, the second cut off with an ellipsis when the name goes on.
std::vector<QString> nameLines(const QString& name, const QFont& font, double width)
{
    QTextLayout layout(name, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<QString> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The layout knows how much text a line holds only once its width is set, so this comes
        // before textLength() and before the next createLine().
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // The second line takes all the text that is left, not just what the layout would put
            // there. elidedText() needs to see the overflow to add the ellipsis, and returns a
            // rest that fits unchanged.
            const QString rest = name.mid(line.textStart()).trimmed();
            lines.push_back(QFontMetrics(font).elidedText(rest, Qt::ElideRight, static_cast<int>(width)));
            break;
        }
        lines.push_back(name.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

// These three looks are the end points that currentLook() mixes.
SceneCard::Look SceneCard::look(bool active, bool hovering)
{
    if (active)
        return {withOpacity(Brand::success(), 0.15), Brand::success(), 2};
    if (hovering)
        return {whiteAt(0.07), whiteAt(0.18), 1};
    return {whiteAt(0.04), whiteAt(0.08), 1};
}

SceneCard::SceneCard(std::string name, QWidget* parent) : QAbstractButton(parent), name_(std::move(name))
{
    // paintEvent draws name_ itself; the button's own text is never painted and serves
    // accessibility tools.
    setText(QString::fromStdString(name_));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // Both ends start at 0 so that currentValue() is already a number when the first paint or the
    // first animate() reads it.
    for (auto* animation : {&hoverAnimation_, &activeAnimation_}) {
        animation->setStartValue(0.0);
        animation->setEndValue(0.0);
        animation->setEasingCurve(QEasingCurve::OutQuad);
        connect(animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    hoverAnimation_.setDuration(150);
    activeAnimation_.setDuration(200);
}

void SceneCard::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    animate(activeAnimation_, active ? 1 : 0);
}

void SceneCard::setHovering(bool hovering)
{
    if (hovering == hovering_)
        return;
    hovering_ = hovering;
    animate(hoverAnimation_, hovering ? 1 : 0);
}

// Starts from the value now on show, not from the opposite end, so a reversal midway does not
// jump: a pointer leaving at hover 0.4 fades from 0.4 to 0, over the full duration.
void SceneCard::animate(QVariantAnimation& animation, double target)
{
    // Read before the ends are set below, because setting them recalculates the current value.
    const double from = animation.currentValue().toDouble();
    animation.stop();
    if (!isVisible()) {
        // Nothing to watch: take the end state at once.
        animation.setStartValue(target);
        animation.setEndValue(target);
        // With both ends at the target, moving to the end of the duration leaves currentValue()
        // there without starting the animation, so a hidden card does not count as unsettled.
        animation.setCurrentTime(animation.duration());
        update();
        return;
    }
    animation.setStartValue(from);
    animation.setEndValue(target);
    animation.start();
}

bool SceneCard::isSettled() const
{
    return hoverAnimation_.state() != QAbstractAnimation::Running && activeAnimation_.state() != QAbstractAnimation::Running;
}

void SceneCard::setThumbnail(const std::vector<std::uint8_t>* bytes)
{
    const std::vector<std::uint8_t> none;
    const std::vector<std::uint8_t>& given = bytes ? *bytes : none;
    // Compares the encoded bytes, which are kept beside the image for this purpose. The same
    // screenshot sent again costs neither decoding nor a repaint, and bytes that failed to decode
    // are not tried again. Null and an empty vector both clear the picture.
    if (given == thumbnailBytes_)
        return;
    thumbnailBytes_ = given;
    thumbnail_ = given.empty() ? QImage()
                               : QImage::fromData(reinterpret_cast<const uchar*>(given.data()), static_cast<int>(given.size()));
    update();
}

void SceneCard::setShortcutDigit(std::optional<char> digit)
{
    if (digit == digit_)
        return;
    digit_ = digit;
    // An empty sequence takes the previous shortcut away, so a card that loses its digit no longer
    // answers to it.
    setShortcut(digit ? sequenceFor(*digit) : QKeySequence());
    update();
}

// Built by the same function as the shortcut itself, so the badge and the key that works cannot
// differ.
QString SceneCard::badgeText() const { return digit_ ? sequenceFor(*digit_).toString(QKeySequence::NativeText) : QString(); }

QSize SceneCard::sizeHint() const { return {250, 140}; }

void SceneCard::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void SceneCard::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

SceneCard::Look SceneCard::currentLook() const
{
    const double hover = hoverAnimation_.currentValue().toDouble();
    const double active = activeAnimation_.currentValue().toDouble();
    const Look rest = look(false, false);
    const Look hovered = look(false, true);
    const Look lit = look(true, false);
    // Mixed in two steps, hover first and then active on top of that result, so both fades can run
    // at the same time. Rest and hovered borders are equally wide, so only the active value
    // changes the width: at 0.5 it is 1 + (2 - 1) * 0.5 = 1.5.
    const Look idle{mixedColor(rest.fill, hovered.fill, hover), mixedColor(rest.border, hovered.border, hover),
                    rest.borderWidth};
    return {mixedColor(idle.fill, lit.fill, active), mixedColor(idle.border, lit.border, active),
            idle.borderWidth + (lit.borderWidth - idle.borderWidth) * active};
}

void SceneCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    const Look current = currentLook();

    painter.save();
    // The clip keeps the picture and the shade inside the rounded corners; restore() lifts it
    // before the text and the border are drawn.
    painter.setClipPath(shape);
    painter.fillPath(shape, current.fill);
    if (!thumbnail_.isNull()) {
        // 16:9, filling the card and cropped at its edges.
        QSizeF picture(bounds.width(), bounds.width() * 9 / 16);
        // A card taller than 16:9 is filled by its height instead, or strips would stay bare. At
        // 220 by 140 the width gives a height of only 123.75, so the picture becomes about 248.9
        // by 140 and loses some 14.4 on each side.
        if (picture.height() < bounds.height())
            picture = QSizeF(bounds.height() * 16 / 9, bounds.height());
        const QRectF target(bounds.center().x() - picture.width() / 2, bounds.center().y() - picture.height() / 2,
                            picture.width(), picture.height());
        painter.drawImage(target, thumbnail_);
    }
    // Darkens towards the bottom, where the white name stands, so that it stays readable on a
    // bright screenshot.
    QLinearGradient shade(bounds.topLeft(), bounds.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 178));
    painter.fillRect(bounds, shade);
    painter.restore();

    // From the bottom up: the name, then the marker row 4 above it.
    const QRectF content = bounds.adjusted(kCardInset, kCardInset, -kCardInset, -kCardInset);
    const QFont nameFont = systemFont(TextRole::subheadline, FontDesign::rounded, QFont::DemiBold);
    const QFontMetricsF nameMetrics(nameFont);
    const std::vector<QString> lines = nameLines(QString::fromStdString(name_), nameFont, content.width());
    // The top of the name block, counted up from the bottom edge. A name on one line therefore
    // sits at the bottom, and the marker row moves down with it.
    double y = content.bottom() - nameMetrics.height() * static_cast<double>(lines.size());
    painter.setFont(nameFont);
    painter.setPen(Qt::white);
    // drawText() at a point takes the baseline, hence the ascent added to each line's top.
    for (std::size_t i = 0; i < lines.size(); ++i)
        painter.drawText(QPointF(content.left(), y + nameMetrics.ascent() + nameMetrics.height() * static_cast<double>(i)),
                         lines[i]);

    QFont markerFont = systemFont(TextRole::caption2, FontDesign::rounded, QFont::DemiBold);
    markerFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    markerFont.setCapitalization(QFont::AllUppercase);
    const QFont badgeFont = systemFont(TextRole::caption2, FontDesign::monospaced, QFont::DemiBold);
    const QFontMetricsF markerMetrics(markerFont);
    const QFontMetricsF badgeMetrics(badgeFont);
    // The tallest of the marker word, the badge with 1 of padding above and below, and the icon
    // sets the row's height. Each of them is then centred on the same middle line.
    const double rowHeight = std::max({markerMetrics.height(), badgeMetrics.height() + 2, kMarkerIconSize});
    const double rowTop = y - 4 - rowHeight;
    const double middle = rowTop + rowHeight / 2;

    const QColor markerColor = active_ ? Brand::success() : whiteAt(0.6);
    const QPixmap icon = Symbols::pixmap(active_ ? "dot.radiowaves.left.and.right" : "rectangle", kMarkerIconSize,
                                         markerColor, devicePixelRatioF());
    painter.drawPixmap(QPointF(content.left(), middle - kMarkerIconSize / 2), icon);
    painter.setFont(markerFont);
    painter.setPen(markerColor);
    painter.drawText(QPointF(content.left() + kMarkerIconSize + 6, middle - markerMetrics.height() / 2 + markerMetrics.ascent()),
                     localizedText(active_ ? "live.scene.live" : "live.scene.scene"));

    if (digit_) {
        const QString badge = badgeText();
        // The text's own size plus 5 on the left and right and 1 above and below; the box is
        // placed from the right edge, so a wider key name grows towards the marker.
        const QSizeF size(badgeMetrics.horizontalAdvance(badge) + 10, badgeMetrics.height() + 2);
        const QRectF box(content.right() - size.width(), middle - size.height() / 2, size.width(), size.height());
        QPainterPath pill;
        pill.addRoundedRect(box, 4, 4);
        painter.fillPath(pill, whiteAt(0.1));
        painter.setFont(badgeFont);
        painter.setPen(whiteAt(0.5));
        painter.drawText(box, Qt::AlignCenter, badge);
    }

    // A pen is centred on its path, so the path moves in by half the width to keep the whole
    // stroke inside the card. A border of 2 runs 1 from the edge with a radius of 9, which leaves
    // its outer edge at radius 10.
    const double inset = current.borderWidth / 2;
    painter.setPen(QPen(current.border, current.borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), cornerRadius - inset, cornerRadius - inset);
}
