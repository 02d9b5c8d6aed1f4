#include "UI/Shell/ImportPanel.h"

#include <QStringList>

namespace {

QString nameFilter(MediaKind kind)
{
    QStringList patterns;
    for (const std::string& extension : MediaImport::supportedExtensions(kind))
        patterns << QStringLiteral("*.") + QString::fromStdString(extension);
    const QString title = kind == MediaKind::video ? QStringLiteral("Video") : QStringLiteral("Audio");
    return title + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace

ImportPanel::ImportPanel(MediaKind kind, const QString& startFolder, QWidget* parent) : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNameFilter(nameFilter(kind));
    setWindowTitle(kind == MediaKind::video ? QStringLiteral("Import Video") : QStringLiteral("Import Audio"));
    setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
    setDirectory(startFolder);
}

QList<QUrl> ImportPanel::chosenFiles() const
{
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
