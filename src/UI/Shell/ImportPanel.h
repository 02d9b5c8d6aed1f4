#pragma once

#include "App/MediaImport.h"

#include <QFileDialog>
#include <QList>
#include <QUrl>

// The dialog that picks files to import: "Import Video" or "Import Audio", an "Import"
// button, several files at once, folders not selectable, the kind's formats offered;
// it opens in the folder it is given.
class ImportPanel : public QFileDialog {
    Q_OBJECT
public:
    ImportPanel(MediaKind kind, const QString& startFolder, QWidget* parent = nullptr);

    // The chosen files in the dialog's order; none when it was cancelled.
    QList<QUrl> chosenFiles() const;

    // Runs the dialog modally.
    static QList<QUrl> choose(MediaKind kind, const QString& startFolder, QWidget* parent = nullptr);
};
