#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

// What the window's doors (a menu item, its shortcut, a panel's button) ask of the window's
// views, which the doors cannot reach: the view that answers connects to the signal. One
// per window, made by the window and lent to its views; the root state carries none of it.
class ViewRequests : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void showExportSheet() { emit exportSheetRequested(); }
    void showHelpSheet() { emit helpSheetRequested(); }
    void showShortcutsSheet() { emit shortcutsSheetRequested(); }
    // The open project was written by the Save command.
    void acknowledgeSave() { emit saveAcknowledged(); }
    // Auto-Zoom again on the clip the editor has selected.
    void retryAutoZoom() { emit autoZoomRetryRequested(); }

    // The open editor lends its playhead (timeline seconds), where a door outside it imports
    // a sound, until it gives it back or is gone; a later lender takes over.
    void lendPlayhead(const QObject& lender, std::function<double()> read);
    void returnPlayhead(const QObject& lender);
    // The lent playhead; 0 without an editor.
    double playhead() const;

signals:
    void exportSheetRequested();
    void helpSheetRequested();
    void shortcutsSheetRequested();
    void saveAcknowledged();
    void autoZoomRetryRequested();

private:
    QPointer<const QObject> lender_;
    std::function<double()> playhead_;
};
