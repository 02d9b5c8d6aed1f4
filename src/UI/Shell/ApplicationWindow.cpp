/*
 * Brings one of the application's windows to the front, preferring a visible one.
 */
#include "UI/Shell/ApplicationWindow.h"

#include <QApplication>
#include <QWidget>

void showApplicationWindow()
{
    QWidget* first = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isWindow() || widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip)
            continue;
        // A visible pick is final: hidden A, visible B, visible C gives B.
        if (!first || (!first->isVisible() && widget->isVisible()))
            first = widget;
    }
    if (!first)
        return;
    first->show();
    first->raise();
    first->activateWindow();
}
