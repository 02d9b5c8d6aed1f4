#pragma once

#include "UI/Controls/RoundedPanel.h"

#include <QStringList>

#include <vector>

class QAbstractButton;
class QButtonGroup;

// A small row of exclusive segments, one of them marked. A click on a segment marks it and
// emits segmentClicked(); setCurrentIndex() from code marks one and emits nothing, so a view
// that listens to segmentClicked() writes on user actions only.
class SegmentedControl : public RoundedPanel {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& labels, QWidget* parent = nullptr);

    int currentIndex() const;
    // Marks the segment; -1 or an index out of range marks none.
    void setCurrentIndex(int index);
    QAbstractButton* segment(int index) const;
    int count() const { return static_cast<int>(segments_.size()); }

signals:
    void segmentClicked(int index);

private:
    QButtonGroup* group_;
    std::vector<QAbstractButton*> segments_;
};
