#pragma once

#include "Document/Project.h"
#include "Document/VersionSnapshot.h"

#include <QDialog>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class AppState;
class ProjectBundle;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QWidget;
class VersionEmptyState;
class WrappedText;

// The saved versions of the open project: a list of the snapshots its bundle keeps, newest
// first, a summary of the selected one, and "Restore", which makes the whole project that
// version again as one undo step. It only reads the snapshot files.
//
// The list is read once, when the sheet is made, for the bundle open then; "Restore" acts
// only while that bundle is still the open project, and otherwise closes the sheet without
// changing anything.
class VersionHistoryView : public QDialog {
    Q_OBJECT
public:
    static constexpr int minimumSheetWidth = 720;
    static constexpr int minimumSheetHeight = 460;
    static constexpr int listMinimumWidth = 280;
    static constexpr int detailMinimumWidth = 320;

    // Relative save times are written against this clock's now.
    using Clock = std::function<Date()>;

    struct SummaryLine {
        QString text;
        std::string_view symbol;
    };

    explicit VersionHistoryView(AppState& state, QWidget* parent = nullptr);
    VersionHistoryView(AppState& state, Clock now, QWidget* parent = nullptr);

    // The version by itself: its clips, and its zoom keyframes and captions over all clips.
    static std::vector<SummaryLine> diffSummary(const Project& version);
    // The undo step's name: "Restore Version from " and the medium date and time.
    static QString restoreName(const VersionSnapshot& snapshot);

private:
    QWidget* makeHeader();
    QWidget* makeListPane();
    QWidget* makeDetailPane();
    QWidget* makeFooter();

    void reload();
    void updatePreview();
    void showPreview();
    void restoreSelected();

    AppState& state_;
    Clock now_;
    std::shared_ptr<ProjectBundle> bundle_;   // the project whose versions are listed
    std::vector<VersionSnapshot> snapshots_;
    std::optional<std::filesystem::path> selection_;
    std::optional<Project> previewProject_;
    std::optional<QString> previewError_;

    QStackedWidget* listPane_ = nullptr;
    VersionEmptyState* listEmpty_ = nullptr;
    QListWidget* list_ = nullptr;
    QStackedWidget* detailPane_ = nullptr;
    QWidget* preview_ = nullptr;
    VersionEmptyState* detailEmpty_ = nullptr;
    WrappedText* name_ = nullptr;
    std::vector<std::pair<QLabel*, QLabel*>> summary_;   // symbol and text of each line
    QWidget* notesDivider_ = nullptr;
    QLabel* notesHeading_ = nullptr;
    WrappedText* notes_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* restore_ = nullptr;
};
