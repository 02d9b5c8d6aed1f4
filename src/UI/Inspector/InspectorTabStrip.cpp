#include "UI/Inspector/InspectorTabStrip.h"

#include "UI/Design/Brand.h"
#include "UI/Design/ColorMix.h"
#include "UI/Design/Symbols.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"

#include <QAbstractButton>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The strip's own ground: the column's surface under white at 3 %.
QColor stripGround() { return mixedColor(Brand::surface(), QColor(Qt::white), 0.03); }

// A side of the strip with more tabs beyond it: the tabs fade into the ground under a
// chevron that points the way.
class StripEdge final : public QAbstractButton {
public:
    StripEdge(bool forward, QWidget* parent) : QAbstractButton(parent), forward_(forward)
    {
        setObjectName(forward ? QStringLiteral("InspectorTabsForward") : QStringLiteral("InspectorTabsBack"));
        const QString name = localizedText(forward ? "inspector.tabs.more.right" : "inspector.tabs.more.left");
        setAccessibleName(name);
        setToolTip(name);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor ground = stripGround();
        QColor clear = ground;
        clear.setAlpha(0);
        // Solid under the chevron at the outer edge, clear at the inner one.
        QLinearGradient fade(forward_ ? QPointF(0, 0) : QPointF(width(), 0), forward_ ? QPointF(width() * 0.55, 0)
                                                                                    : QPointF(width() * 0.45, 0));
        fade.setColorAt(0, clear);
        fade.setColorAt(1, ground);
        painter.fillRect(rect(), fade);
        constexpr int glyph = 12;
        const QPixmap chevron = Symbols::pixmap(forward_ ? "chevron.right" : "chevron.left", glyph,
                                                isDown() || underMouse() ? QColor(Qt::white) : whiteAt(0.8), devicePixelRatioF());
        const double x = forward_ ? width() - glyph - 3 : 3;
        painter.drawPixmap(QPointF(x, (height() - glyph) / 2.0), chevron);
    }
    void enterEvent(QEnterEvent* event) override
    {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    bool forward_;
};

} // namespace

InspectorTabStrip::InspectorTabStrip(QWidget* row, QWidget* parent)
    : QScrollArea(parent), back_(new StripEdge(false, this)), forward_(new StripEdge(true, this))
{
    setObjectName(QStringLiteral("InspectorTabStrip"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setWidget(row);
    setFixedHeight(row->height());
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    row->setAutoFillBackground(false);
    connect(back_, &QAbstractButton::clicked, this, [this] { scrollPage(-1); });
    connect(forward_, &QAbstractButton::clicked, this, [this] { scrollPage(1); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &InspectorTabStrip::showEdges);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &InspectorTabStrip::showEdges);
    showEdges();
}

void InspectorTabStrip::reveal(QWidget* tab)
{
    revealed_ = tab;
    ensureWidgetVisible(tab, edgeWidth + 2, 0);
}

void InspectorTabStrip::scrollPage(int direction)
{
    QScrollBar* bar = horizontalScrollBar();
    const int page = std::max(viewport()->width() - 2 * edgeWidth, 1);
    bar->setValue(bar->value() + direction * page);
}

void InspectorTabStrip::showEdges()
{
    const QScrollBar* bar = horizontalScrollBar();
    back_->setVisible(bar->value() > bar->minimum());
    forward_->setVisible(bar->value() < bar->maximum());
    back_->raise();
    forward_->raise();
}

void InspectorTabStrip::wheelEvent(QWheelEvent* event)
{
    // Either wheel moves the strip sideways; a touchpad's pixels are taken as they come.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const int delta = !pixels.isNull() ? (pixels.y() != 0 ? pixels.y() : pixels.x())
                                       : (angle.y() != 0 ? angle.y() : angle.x()) / 2;
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() - delta);
    event->accept();
}

void InspectorTabStrip::paintEvent(QPaintEvent* event)
{
    QPainter(viewport()).fillRect(viewport()->rect(), whiteAt(0.03));
    QScrollArea::paintEvent(event);
}

void InspectorTabStrip::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    const QRect shown = viewport()->geometry();
    back_->setGeometry(shown.left(), shown.top(), edgeWidth, shown.height());
    forward_->setGeometry(shown.right() + 1 - edgeWidth, shown.top(), edgeWidth, shown.height());
    if (revealed_)
        ensureWidgetVisible(revealed_, edgeWidth + 2, 0);
    showEdges();
}
