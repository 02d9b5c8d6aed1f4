/*
 * Keeps a stack of track headers in step with the list of tracks it is given. An update keeps or
 * rebuilds the rows, hands each one its track, fits the column's width to the widest row and only
 * then places the rows, because placing reads that width. Signals from a row are passed on with
 * the row's index added.
 */
#include "UI/Timeline/TrackHeaderColumn.h"

#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"
#include "UI/Timeline/TimelineGeometry.h"
#include "UI/Timeline/TrackHeaderRow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

TrackHeaderColumn::TrackHeaderColumn(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TrackHeaderColumn"));
    setFixedWidth(static_cast<int>(TimelineMetrics::headerWidth));
}

void TrackHeaderColumn::setTracks(const std::vector<Timeline::Track>& tracks)
{
    // With both ends given, std::equal also compares the lengths, so an added, removed or moved
    // track makes the lists differ. Equal ids keep the row widgets, and with them the press
    // position that a running resize drag needs.
    const bool sameRows = std::equal(tracks.begin(), tracks.end(), rows_.begin(), rows_.end(),
                                     [](const Timeline::Track& track, const TrackHeaderRow* row) { return track.id == row->track().id; });
    if (!sameRows) {
        // Later: the row may be the sender of the signal that led here.
        for (TrackHeaderRow* row : rows_) {
            // Deletion waits for the event loop, so the old row is hidden at once to keep it from
            // showing among the new ones.
            row->hide();
            row->deleteLater();
        }
        rows_.clear();
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            auto* row = new TrackHeaderRow(tracks[i], this);
            // The index is captured by value and stays right because any change in the order or
            // number of ids builds new rows.
            connect(row, &TrackHeaderRow::muteClicked, this, [this, i] { emit muteClicked(i); });
            connect(row, &TrackHeaderRow::lockClicked, this, [this, i] { emit lockClicked(i); });
            connect(row, &TrackHeaderRow::visibilityClicked, this, [this, i] { emit visibilityClicked(i); });
            connect(row, &TrackHeaderRow::resizeChanged, this, [this, i](double dy) { emit resizeChanged(i, dy); });
            connect(row, &TrackHeaderRow::resizeEnded, this, [this, i] { emit resizeEnded(i); });
            row->show();
            rows_.push_back(row);
        }
    }
    for (std::size_t i = 0; i < tracks.size(); ++i)
        rows_[i]->setTrack(tracks[i]);
    fitLabels();
    placeRows(tracks);
}

void TrackHeaderColumn::fitLabels()
{
    int widest = 0;
    for (const TrackHeaderRow* row : rows_)
        widest = std::max(widest, row->fittingWidth());
    // One more for the divider along the trailing edge; a longer name than the widest
    // column allows is shortened with an ellipsis.
    const int fitting = std::clamp(widest + 1, static_cast<int>(TimelineMetrics::headerWidth),
                                   static_cast<int>(TimelineMetrics::maxHeaderWidth));
    setFixedWidth(fitting);
}

void TrackHeaderColumn::placeRows(const std::vector<Timeline::Track>& tracks)
{
    const int rowWidth = width() - 1;   // the divider stays clear
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const double top = TimelineGeometry::trackY(tracks, i);
        const int y = static_cast<int>(std::round(top));
        // The height is the distance between two rounded edges, so rounding errors do not add up
        // down the column. A top of 10.4 and a height of 20.3 give y 10 and a bottom of 31, hence
        // 21 pixels, where rounding the height alone would give 20.
        rows_[i]->setGeometry(0, y, rowWidth, static_cast<int>(std::round(top + tracks[i].height)) - y);
    }
}

void TrackHeaderColumn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Brand::background());
    painter.fillRect(QRect(width() - 1, 0, 1, height()), whiteAt(0.08));
}
