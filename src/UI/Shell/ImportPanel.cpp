/*
 * Sets up Qt's file dialog for one kind of media; choose runs it and reads the result before the
 * dialog is destroyed.
 */
#include "UI/Shell/ImportPanel.h"

#include "UI/Localization/LocalizedText.h"

#include <QStringList>

namespace {

QString nameFilter(MediaKind kind)
{
    QStringList patterns;
    // Extensions "mp4" and "mov" would give "title (*.mp4 *.mov)", the form in which QFileDialog
    // reads patterns.
    for (const std::string& extension : MediaImport::supportedExtensions(kind))
        patterns << QStringLiteral("*.") + QString::fromStdString(extension);
    const QString title = localizedText(kind == MediaKind::video ? "shell.import.filter.video" : "shell.import.filter.audio");
    return title + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace

ImportPanel::ImportPanel(MediaKind kind, const QString& startFolder, QWidget* parent) : QFileDialog(parent)
{
    // Set before the other properties, as Qt asks for this option.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNameFilter(nameFilter(kind));
    setWindowTitle(localizedText(kind == MediaKind::video ? "shell.import.title.video" : "shell.import.title.audio"));
    setLabelText(QFileDialog::Accept, localizedText("shell.import.accept"));
    setDirectory(startFolder);
}

QList<QUrl> ImportPanel::chosenFiles() const
{
    // Checked first because selectedUrls() can still report a selection after a cancel.
    if (result() != QDialog::Accepted)
        return {};
    return selectedUrls();
}

QList<QUrl> ImportPanel::choose(MediaKind kind, const QString& startFolder, QWidget* parent)
{
    ImportPanel panel(kind, startFolder, parent);
    panel.exec();
    return panel.chosenFiles();
}
