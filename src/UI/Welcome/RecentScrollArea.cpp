/*
 * Asks for its maximum height once the grid has set one, otherwise for Qt's own.
 */
#include "UI/Welcome/RecentScrollArea.h"

QSize RecentScrollArea::sizeHint() const
{
    const QSize base = QScrollArea::sizeHint();
    return {base.width(), maximumHeight() < QWIDGETSIZE_MAX ? maximumHeight() : base.height()};
}
