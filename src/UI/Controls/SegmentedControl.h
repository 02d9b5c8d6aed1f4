#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QButtonGroup;

// A small row of exclusive segments, one of them marked. A click on a segment marks it and
// emits segmentClicked(); setCurrentIndex() from code marks one and emits nothing, so a view
// that listens to segmentClicked() writes on user actions only.
class SegmentedControl : public QWidget {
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

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QButtonGroup* group_;
    std::vector<QAbstractButton*> segments_;
};
