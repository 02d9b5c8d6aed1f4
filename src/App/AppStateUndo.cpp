#include "App/AppState.h"

#include "Document/ProjectBundle.h"

#include <QUndoCommand>

#include <exception>

// One user edit: the whole project as it was before. Undo and redo each swap it with the
// open project, so the command always holds the project the next step brings back.
class ProjectSnapshotCommand final : public QUndoCommand {
public:
    ProjectSnapshotCommand(AppState& state, const std::string& name, Project snapshot)
        : QUndoCommand(QString::fromStdString(name)), state_(state), snapshot_(std::move(snapshot))
    {
    }

    void undo() override { restore(); }

    void redo() override
    {
        if (pushed_) {   // the edit was applied before the push
            pushed_ = false;
            return;
        }
        restore();
    }

private:
    void restore()
    {
        if (!state_.applyProjectSnapshot(snapshot_))
            setObsolete(true);   // nothing open: the step is used up
    }

    AppState& state_;   // owns the stack that owns this command
    Project snapshot_;
    bool pushed_ = true;
};

Result<void, EditError> AppState::applyEdit(const std::string& name, const ProjectEdit& edit)
{
    if (!currentBundle_)
        return {};
    Project before = currentBundle_->project();
    Result<void, EditError> outcome;
    std::exception_ptr thrown;
    // What the edit changed before failing stays, and update() saves it.
    currentBundle_->update([&](Project& project) {
        try {
            outcome = edit(project);
        } catch (...) {
            thrown = std::current_exception();
        }
    });
    if (thrown)
        std::rethrow_exception(thrown);
    if (!outcome)
        return outcome;
    undoStack_.push(new ProjectSnapshotCommand(*this, name, std::move(before)));
    return {};
}

void AppState::commitEdit(const std::string& name, const Project& projectBefore)
{
    if (!currentBundle_ || currentBundle_->project() == projectBefore)
        return;
    undoStack_.push(new ProjectSnapshotCommand(*this, name, projectBefore));
}

bool AppState::applyProjectSnapshot(Project& snapshot)
{
    if (!currentBundle_)
        return false;
    currentBundle_->update([&snapshot](Project& project) { std::swap(project, snapshot); });
    return true;
}
