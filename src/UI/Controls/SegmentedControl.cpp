/*
 * Lays out a row of checkable buttons on a rounded plate and lets an exclusive button group keep
 * at most one of them checked. The group also holds the selection, so there is no separate index
 * to keep in step.
 */
#include "UI/Controls/SegmentedControl.h"

#include "UI/Controls/SegmentButton.h"
#include "UI/Design/StyleKit.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>

SegmentedControl::SegmentedControl(const QStringList& labels, QWidget* parent)
    : RoundedPanel({.fill = whiteAt(0.06), .radius = 6}, parent), group_(new QButtonGroup(this))
{
    group_->setExclusive(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    for (const QString& label : labels) {
        auto* segment = new SegmentButton(label);
        // The id is the position in segments_, which lets checkedId() serve as the current index,
        // or -1 when none is checked.
        group_->addButton(segment, static_cast<int>(segments_.size()));
        segments_.push_back(segment);
        row->addWidget(segment);
    }
    // idClicked follows clicks and not setChecked(), so setCurrentIndex() does not set it off.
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

