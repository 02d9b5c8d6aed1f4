#pragma once

#include <QFileDialog>

#include <filesystem>
#include <optional>

// The open dialog for a project: it takes a ".velnorscreen" folder itself (where a plain
// file dialog would step into it) or the "project.json" inside one.
class ProjectOpenDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit ProjectOpenDialog(const QString& startFolder, QWidget* parent = nullptr);

    // The bundle folder of what was chosen: a "project.json" gives its folder.
    std::optional<std::filesystem::path> chosenBundle() const;

    // Runs the dialog modally, opened in `startFolder`; none when it was cancelled.
    static std::optional<std::filesystem::path> choose(const QString& startFolder, QWidget* parent = nullptr);

public slots:
    void accept() override;
};
