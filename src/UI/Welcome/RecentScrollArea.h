#pragma once

#include <QScrollArea>

// The recent projects' scroll area: as tall as all the rows unless the room is short.
class RecentScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override;
};
