/*
 * Draws three localized pieces of text in a row, the middle one on a key cap. sizeHint() and
 * paintEvent() measure the same pieces() with the same font, so padding changed in one must be
 * changed in the other or the text is cut off. Clicks come from QAbstractButton.
 */
#include "UI/Recording/CancelCountdownButton.h"

#include "UI/Design/StyleKit.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"

#include <QPainter>
#include <QPainterPath>

CancelCountdownButton::CancelCountdownButton(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("cancelCountdown"));
    setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(localizedText("recording.countdown.cancel"));
    setAccessibleDescription(localizedText("recording.countdown.cancel.hint"));
    // paintEvent() draws the pieces one by one and does not read this joined text.
    setText(pieces().join(QLatin1Char(' ')));
}

QSize CancelCountdownButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    double width = 0;
    for (const QString& piece : pieces())
        width += metrics.horizontalAdvance(piece);
    // Pieces 100 px wide in all give 100 + 12 for the cap + 12 for two gaps + 2 for a pixel at
    // each end = 126. The cap is the text height plus 4, so 6 leaves a pixel above and below it.
    return {static_cast<int>(width + 12 + 2 * kSpacing + 2), static_cast<int>(metrics.height() + 6)};
}

void CancelCountdownButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    const QStringList parts = pieces();
    double x = 1;
    for (int index = 0; index < parts.size(); ++index) {
        const double advance = metrics.horizontalAdvance(parts[index]);
        QRectF box(x, 0, advance, height());
        if (index == 1) {
            // The key cap: 6 px either side of the text, 2 above and below.
            box.setWidth(advance + 12);
            // Built after the box is widened, so the text is centred in the cap and the next piece
            // starts beyond it.
            const QRectF cap(box.x(), height() / 2.0 - metrics.height() / 2 - 2, box.width(), metrics.height() + 4);
            QPainterPath shape;
            shape.addRoundedRect(cap, 4, 4);
            painter.fillPath(shape, whiteAt(0.12));
        }
        painter.setPen(whiteAt(0.5));
        painter.drawText(box, Qt::AlignCenter, parts[index]);
        x += box.width() + kSpacing;
    }
}

QStringList CancelCountdownButton::pieces()
{
    return {localizedText("recording.countdown.press"), localizedText("recording.countdown.esc"),
            localizedText("recording.countdown.toCancel")};
}
