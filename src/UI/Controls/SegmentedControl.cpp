#include "UI/Controls/SegmentedControl.h"

#include "UI/Design/Brand.h"
#include "UI/Design/SystemFont.h"
#include "UI/Design/StyleKit.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

class Segment final : public QAbstractButton {
public:
    explicit Segment(const QString& label)
    {
        setCheckable(true);
        setText(label);
        setAccessibleName(label);
        setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 16, metrics.height() + 8};
    }
    QSize minimumSizeHint() const override { return {24, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QPainterPath plate;
            plate.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
            painter.fillPath(plate, Brand::primary());
        }
        painter.setPen(isChecked() ? QColor(Qt::white) : whiteAt(0.7));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, QFontMetrics(font()).elidedText(text(), Qt::ElideRight, width() - 6));
    }
};

} // namespace

SegmentedControl::SegmentedControl(const QStringList& labels, QWidget* parent)
    : RoundedPanel({.fill = whiteAt(0.06), .radius = 6}, parent), group_(new QButtonGroup(this))
{
    group_->setExclusive(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    for (const QString& label : labels) {
        auto* segment = new Segment(label);
        group_->addButton(segment, static_cast<int>(segments_.size()));
        segments_.push_back(segment);
        row->addWidget(segment);
    }
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedControl::segmentClicked);
}

int SegmentedControl::currentIndex() const { return group_->checkedId(); }

void SegmentedControl::setCurrentIndex(int index)
{
    if (index < 0 || index >= count()) {
        // An exclusive group keeps one checked: let go of it to mark none.
        group_->setExclusive(false);
        for (QAbstractButton* segment : segments_)
            segment->setChecked(false);
        group_->setExclusive(true);
        return;
    }
    segments_[static_cast<std::size_t>(index)]->setChecked(true);
}

QAbstractButton* SegmentedControl::segment(int index) const
{
    return index >= 0 && index < count() ? segments_[static_cast<std::size_t>(index)] : nullptr;
}

