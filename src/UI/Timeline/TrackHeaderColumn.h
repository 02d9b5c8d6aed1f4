#pragma once

#include "Document/Timeline.h"

#include <QWidget>

#include <vector>

class TrackHeaderRow;

// The header column beside the clip rows: one TrackHeaderRow per row shown, each placed
// at its row's top so that headers and rows line up. It is as wide as its widest row needs
// to show its name whole (at least the usual header width, at most the widest allowed).
// Its actions name the row by index.
class TrackHeaderColumn : public QWidget {
    Q_OBJECT
public:
    explicit TrackHeaderColumn(QWidget* parent = nullptr);

    // Shows these rows. Rows of the same ids are updated in place (a row being resized
    // keeps its grip and the drag goes on); another list builds the rows afresh.
    void setTracks(const std::vector<Timeline::Track>& tracks);
    const std::vector<TrackHeaderRow*>& rows() const { return rows_; }

signals:
    void muteClicked(std::size_t index);
    void lockClicked(std::size_t index);
    void visibilityClicked(std::size_t index);
    void resizeChanged(std::size_t index, double translation);
    void resizeEnded(std::size_t index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fitLabels();
    void placeRows(const std::vector<Timeline::Track>& tracks);

    std::vector<TrackHeaderRow*> rows_;
};
