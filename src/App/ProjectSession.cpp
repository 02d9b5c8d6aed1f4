/*
 * Runs every change of the open project through one path and records it for undo. An edit copies
 * the project, applies the change to a second copy, checks the locked rows, writes the result into
 * the bundle and then pushes the earlier copy as a command. While a gesture is open, edits skip
 * the push, and the gesture's commit() records the whole span as one step. Session and gesture
 * point at each other, so end() must clear both sides before either goes away or the bundle
 * changes.
 */
#include "App/ProjectSession.h"

#include "Document/ProjectBundle.h"
#include "Document/TrackFlags.h"
#include "App/UndoStep.h"

#include <QUndoCommand>

#include <exception>

// One step: the whole project as it was before. Undo and redo each swap it with the open
// project, so the command always holds the project the next step brings back.
class ProjectSnapshotCommand final : public QUndoCommand {
public:
    static constexpr int groupedID = 1;

    ProjectSnapshotCommand(ProjectSession& session, const std::string& name, Project snapshot, std::uint64_t group)
        : QUndoCommand(QString::fromStdString(name)), session_(session), snapshot_(std::move(snapshot)), group_(group)
    {
    }

    void undo() override { restore(); }

    void redo() override
    {
        // QUndoStack::push() calls redo() at once; swapping then would take back the change just
        // made.
        if (pushed_) {   // the change was applied before the push
            pushed_ = false;
            return;
        }
        restore();
    }

    // QUndoStack tries a merge only between equal ids other than -1, so steps without a group stay
    // apart although their group numbers are both 0. The cast in mergeWith() relies on this too.
    int id() const override { return group_ != 0 ? groupedID : -1; }

    // A later change of the same group joins this step, which keeps the earlier project.
    bool mergeWith(const QUndoCommand* other) override
    {
        return static_cast<const ProjectSnapshotCommand*>(other)->group_ == group_;
    }

private:
    // With A open, an edit to B leaves A in the snapshot; undo opens A and keeps B here, and redo
    // swaps them back.
    void restore()
    {
        // QUndoStack deletes a command that is obsolete after its undo or redo.
        if (!session_.swapProject(snapshot_))
            setObsolete(true);   // nothing open: the step is used up
    }

    ProjectSession& session_;   // owns the stack that owns this command
    Project snapshot_;
    std::uint64_t group_;
    bool pushed_ = true;
};

ProjectSession::ProjectSession(int undoLevels, QObject* parent)
    : QObject(parent)
{
    // The limit can only be set while the stack is empty, hence here.
    undoStack_.setUndoLimit(undoLevels);
}

ProjectSession::~ProjectSession()
{
    // The gesture may outlive the session. Once ended it is inactive, so its destructor does not
    // reach for the session.
    if (gesture_)
        gesture_->end();
}

void ProjectSession::setBundle(std::shared_ptr<ProjectBundle> bundle)
{
    // Setting the bundle that is already open keeps its history and any open gesture.
    if (bundle_ == bundle)
        return;
    if (gesture_)
        gesture_->end();
    undoStack_.clear();
    bundle_ = std::move(bundle);
}

Result<void, EditError> ProjectSession::edit(const std::string& name, const ProjectEdit& change)
{
    return edit(name, 0, change);
}

Result<void, EditError> ProjectSession::edit(const std::string& name, std::uint64_t group, const ProjectEdit& change)
{
    if (!bundle_)
        return {};
    // The gesture already holds the project from before, so no step is pushed and the group is not
    // used.
    if (gesture_) {
        if (gesture_->name_.empty())
            gesture_->name_ = name;
        return apply(*bundle_, change);
    }
    Project before = bundle_->project();
    if (Result<void, EditError> applied = apply(*bundle_, change); !applied)
        return applied;
    push(name, std::move(before), group);
    return {};
}

Result<void, EditError> ProjectSession::edit(ProjectBundle& bundle, const std::string& name, const ProjectEdit& change)
{
    return edit(bundle, name, 0, change);
}

Result<void, EditError> ProjectSession::edit(ProjectBundle& bundle, const std::string& name, std::uint64_t group,
                                             const ProjectEdit& change)
{
    // The open bundle goes through the undo path; any other one is written directly, still subject
    // to its locked rows.
    if (&bundle == bundle_.get())
        return edit(name, group, change);
    return apply(bundle, change);
}

void ProjectSession::commit(const std::string& name, const Project& before)
{
    // A drag that ends where it began adds no step, unlike edit(), which does not compare.
    if (!bundle_ || bundle_->project() == before)
        return;
    push(name, before, 0);
}

Result<void, ProjectBundleError> ProjectSession::restore(const std::string& name, Project project)
{
    if (!bundle_)
        return {};
    // Committed before the project is replaced, so the drag's step lies under the restore's and is
    // undone after it.
    if (gesture_)   // a drag under way ends as its own step
        gesture_->commit();
    Project before = bundle_->project();
    Result<void, ProjectBundleError> restored = bundle_->restore(std::move(project));
    // This refusal left the project untouched, so there is nothing to take back.
    if (!restored && restored.error().code == ProjectBundleError::Code::newerVersion)
        return restored;
    // The project is replaced also when its save fails: the step takes it back all the same.
    push(name, std::move(before), 0);
    return restored;
}

Result<void, ProjectBundleError> ProjectSession::save()
{
    if (!bundle_)
        return {};
    return bundle_->flushPendingSave();
}

Result<void, EditError> ProjectSession::apply(ProjectBundle& bundle, const ProjectEdit& change)
{
    // Worked out on a copy, so that a change that stops part-way leaves nothing behind.
    Project edited = bundle.project();
    Result<void, EditError> outcome = change(edited);
    if (!outcome)
        return outcome;
    // Compares the project before and after instead of asking the change what it does, so the
    // locks hold for any edit that comes through here.
    if (std::optional<std::string> locked = lockedTrackRefusal(bundle.project(), edited))
        return fail(EditError{std::move(*locked)});
    bundle.update([&edited](Project& project) { project = std::move(edited); });
    return {};
}

void ProjectSession::push(const std::string& name, Project before, std::uint64_t group)
{
    // The stack owns the command from here on and drops any steps that could still be redone.
    undoStack_.push(new ProjectSnapshotCommand(*this, name, std::move(before), group));
}

bool ProjectSession::swapProject(Project& snapshot)
{
    if (!bundle_)
        return false;
    bundle_->update([&snapshot](Project& project) { std::swap(project, snapshot); });
    return true;
}

// ---- gestures

ProjectGesture::ProjectGesture(ProjectSession& session)
    : session_(session)
{
}

ProjectGesture::~ProjectGesture()
{
    if (isActive())
        commit();
}

void ProjectGesture::begin(std::string name)
{
    // Beginning again while active gives up the earlier start without recording a step.
    if (isActive())
        end();
    if (session_.gesture_ && session_.gesture_ != this)
        session_.gesture_->commit();
    const std::shared_ptr<ProjectBundle>& bundle = session_.bundle();
    // Without a project the gesture stays inactive, and update() and commit() then do nothing.
    if (!bundle)
        return;
    bundle_ = bundle;
    before_ = bundle->project();
    name_ = std::move(name);
    session_.gesture_ = this;
}

Result<void, EditError> ProjectGesture::update(const std::function<void(Project&)>& change)
{
    const std::shared_ptr<ProjectBundle> bundle = bundle_.lock();
    if (!isActive() || !bundle || bundle != session_.bundle())
        return {};
    return session_.apply(*bundle, plainEdit(change));
}

void ProjectGesture::commit()
{
    // Everything needed is taken out first, since end() clears it. Ending before the push means
    // that listeners to the undo stack find no gesture open.
    const std::shared_ptr<ProjectBundle> bundle = bundle_.lock();
    std::optional<Project> before = std::move(before_);
    const std::string name = name_;
    end();
    if (before && bundle && bundle == session_.bundle())
        session_.commit(name, *before);
}

void ProjectGesture::cancel()
{
    const std::shared_ptr<ProjectBundle> bundle = bundle_.lock();
    // An unchanged project is not written again. Edits made through the session during the gesture
    // are put back as well.
    if (before_ && bundle && bundle == session_.bundle() && bundle->project() != *before_)
        bundle->update([this](Project& project) { project = *before_; });
    end();
}

void ProjectGesture::end()
{
    // Leaves the session's pointer alone when it belongs to another gesture.
    if (session_.gesture_ == this)
        session_.gesture_ = nullptr;
    before_.reset();
    bundle_.reset();
    name_.clear();
}
