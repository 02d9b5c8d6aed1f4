/*
 * Lets the user pick a project bundle in Qt's own file dialog and turns the choice into the
 * bundle's folder path. Accepting a bundle folder ends the dialog instead of entering it, and the
 * choice is read only after the dialog has closed.
 */
#include "UI/Shell/ProjectOpenDialog.h"

#include "Strings/StringCatalog.h"

#include <QFileInfo>

namespace {

QString qtString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

bool isBundleFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && info.suffix() == QLatin1String("velnorscreen");
}

// "/a/B.velnorscreen/" names the folder B.velnorscreen.
std::filesystem::path bundleFolder(const QString& chosen)
{
    // "/a/B.velnorscreen/project.json" loses its last part and gives "/a/B.velnorscreen". A
    // trailing slash leaves an empty file name, which is dropped first so that the next test sees
    // the real one.
    std::filesystem::path path = std::filesystem::path(chosen.toStdString()).lexically_normal();
    if (!path.has_filename())
        path = path.parent_path();
    if (path.filename() == "project.json")
        path = path.parent_path();
    return path;
}

} // namespace

ProjectOpenDialog::ProjectOpenDialog(const QString& startFolder, QWidget* parent) : QFileDialog(parent)
{
    // Our own dialog, so that accept() below decides what a bundle is.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNameFilter(qtString(localizedString("app.openPanel.filter")));
    setWindowTitle(qtString(localizedString("app.openPanel.title")));
    setLabelText(QFileDialog::Accept, qtString(localizedString("app.openPanel.prompt")));
    setDirectory(startFolder);
}

void ProjectOpenDialog::accept()
{
    const QStringList selected = selectedFiles();
    if (selected.size() == 1 && isBundleFolder(selected.front())) {
        QDialog::accept();   // a bundle is chosen, not entered
        return;
    }
    // Anything else, such as a plain folder or a file, gets the base dialog's handling, where a
    // folder is entered.
    QFileDialog::accept();
}

std::optional<std::filesystem::path> ProjectOpenDialog::chosenBundle() const
{
    const QStringList selected = selectedFiles();
    // The selection alone does not show acceptance: a cancelled dialog may still have one.
    if (result() != QDialog::Accepted || selected.size() != 1)
        return std::nullopt;
    return bundleFolder(selected.front());
}

std::optional<std::filesystem::path> ProjectOpenDialog::choose(const QString& startFolder, QWidget* parent)
{
    ProjectOpenDialog dialog(startFolder, parent);
    dialog.exec();
    return dialog.chosenBundle();
}
