/*
 * Shows a colour as a swatch and edits it through a colour dialog. A click creates the dialog, or
 * brings the open one to the front; each colour picked there is stored, repainted and sent out.
 * The dialog deletes itself on closing, which clears the guarded pointer, so the next click makes
 * a new one from the current colour.
 */
#include "UI/Controls/ColorWell.h"

#include "UI/Design/StyleKit.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>

namespace {

QColor toQColor(const RGBAColor& color) { return QColor::fromRgbF(color.r, color.g, color.b, color.a); }

// The dialog's colour with its full 16 bits a channel.
RGBAColor toRGBA(const QColor& color)
{
    const QRgba64 wide = color.rgba64();
    return {wide.red() / 65535.0, wide.green() / 65535.0, wide.blue() / 65535.0, wide.alpha() / 65535.0};
}

} // namespace

ColorWell::ColorWell(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, &ColorWell::openDialog);
}

ColorWell::~ColorWell()
{
    // The dialog's parent is the window, not the well, so it would otherwise stay open after the
    // well is gone.
    if (dialog_)
        dialog_->deleteLater();
}

QColorDialog* ColorWell::dialog() const { return dialog_.data(); }

void ColorWell::setColor(const RGBAColor& color)
{
    color_ = color;
    update();
}

void ColorWell::openDialog()
{
    if (!dialog_) {
        dialog_ = new QColorDialog(toQColor(color_), window());
        dialog_->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
        dialog_->setAttribute(Qt::WA_DeleteOnClose);
        // Connected after the dialog has taken its starting colour, so that creating it with that
        // colour reports nothing.
        connect(dialog_, &QColorDialog::currentColorChanged, this, [this](const QColor& picked) {
            color_ = toRGBA(picked);
            update();
            emit colorPicked(color_);
        });
    }
    dialog_->show();
    dialog_->raise();
}

void ColorWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath well;
    well.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    // A checkerboard under the colour shows its opacity.
    painter.setClipPath(well);
    painter.fillRect(rect(), Qt::white);
    // Odd rows start 5 pixels in: the row at y = 0 has grey squares at x = 0, 10, 20, the row at y
    // = 5 at x = 5, 15, 25.
    for (int y = 0; y < height(); y += 5)
        for (int x = (y / 5) % 2 * 5; x < width(); x += 10)
            painter.fillRect(x, y, 5, 5, QColor(200, 200, 200));
    painter.fillRect(rect(), toQColor(color_));
    // The outline runs along the clip's edge, so clipping would cut off its outer half.
    painter.setClipping(false);
    painter.setPen(QPen(hasFocus() ? whiteAt(0.8) : whiteAt(0.25), 1));
    painter.drawPath(well);
}
