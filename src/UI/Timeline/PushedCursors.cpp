/*
 * Counts the override cursors one object has pushed, so that pop() and the destructor restore
 * exactly that many.
 */
#include "UI/Timeline/PushedCursors.h"

#include <QCursor>
#include <QGuiApplication>

PushedCursors::~PushedCursors()
{
    while (depth_ > 0)
        pop();
}

void PushedCursors::push(Qt::CursorShape shape)
{
    QGuiApplication::setOverrideCursor(QCursor(shape));
    ++depth_;
}

void PushedCursors::pop()
{
    if (depth_ == 0)
        return;
    QGuiApplication::restoreOverrideCursor();
    --depth_;
}
