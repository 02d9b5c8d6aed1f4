#pragma once

#include "App/ProjectEdit.h"
#include "Document/Project.h"
#include "Document/ProjectBundleError.h"

#include <QObject>
#include <QUndoStack>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

class ProjectBundle;
class ProjectGesture;

// The one owner of the open project's edits: the bundle that is open, its undo history
// and every change made to it, whoever makes it (the editor's panels and gestures, its
// commands and sheets, the analyses, the automation interface and the assistant).
//
// Every change is one named undo step holding the whole project as it was, so undoing an
// earlier step never drops a later change. A change that fails leaves the project as it
// was, and so does one that would move, trim, split or delete a clip of a locked row
// (its error says which row, see lockedTrackRefusal). While a gesture is open (ProjectGesture) the changes made meanwhile are written
// live into it and become its one step at its end. Changes of one group (the assistant's
// tool calls during one turn) become one step while that step is still the newest.
//
// The history is emptied whenever another bundle becomes the open one, so that one
// project's snapshot is never written into another. Main thread only.
class ProjectSession : public QObject {
    Q_OBJECT
public:
    explicit ProjectSession(int undoLevels, QObject* parent = nullptr);
    ~ProjectSession() override;
    ProjectSession(const ProjectSession&) = delete;
    ProjectSession& operator=(const ProjectSession&) = delete;

    const std::shared_ptr<ProjectBundle>& bundle() const { return bundle_; }
    // Another bundle: the history is emptied and an open gesture ends without a step.
    void setBundle(std::shared_ptr<ProjectBundle> bundle);
    QUndoStack& undoStack() { return undoStack_; }

    // Applies `change` to the open project (observers hear of it once, the save is
    // scheduled) as one undo step named `name`, recorded also when nothing changed. A
    // change that fails or throws leaves the project as it was and records nothing; its
    // error is returned, its exception passed on. Nothing without an open project.
    Result<void, EditError> edit(const std::string& name, const ProjectEdit& change);
    // As edit(), for a change that cannot fail (one that returns nothing).
    template <class Change>
        requires std::is_void_v<std::invoke_result_t<Change&, Project&>>
    Result<void, EditError> edit(const std::string& name, Change&& change)
    {
        return edit(name, plainEdit(std::function<void(Project&)>(std::forward<Change>(change))));
    }
    // As edit(), for changes of one `group` (UndoStep::newGroup()): while the newest step is
    // this group's, the change joins it and the step keeps the project as it was before
    // the group's first change.
    Result<void, EditError> edit(const std::string& name, std::uint64_t group, const ProjectEdit& change);
    // As edit(), for a change meant for `bundle` (an analysis that started there): when
    // another bundle is open by now, the change is written into `bundle` alone, without a
    // step, since its history is gone.
    Result<void, EditError> edit(ProjectBundle& bundle, const std::string& name, const ProjectEdit& change);
    template <class Change>
        requires std::is_void_v<std::invoke_result_t<Change&, Project&>>
    Result<void, EditError> edit(ProjectBundle& bundle, const std::string& name, Change&& change)
    {
        return edit(bundle, name, plainEdit(std::function<void(Project&)>(std::forward<Change>(change))));
    }
    Result<void, EditError> edit(ProjectBundle& bundle, const std::string& name, std::uint64_t group,
                                 const ProjectEdit& change);
    // Records one undo step named `name` that brings back `before`, for a change already
    // applied and saved; nothing when the open project equals it or none is open.
    void commit(const std::string& name, const Project& before);
    // Makes `project` (a saved version) the open project as one undo step named `name`,
    // saved at once; the project being left is kept as a version first. A whole version
    // comes back as an undo would bring it: the rows' locks do not hold it. A version of a
    // newer schema is refused and changes nothing. Nothing without an open project.
    Result<void, ProjectBundleError> restore(const std::string& name, Project project);
    // Writes the open project now (the Save command); nothing without one.
    Result<void, ProjectBundleError> save();

private:
    friend class ProjectGesture;
    friend class ProjectSnapshotCommand;

    // Writes `change` into the open project and schedules the save; the project as it
    // was on failure.
    Result<void, EditError> apply(ProjectBundle& bundle, const ProjectEdit& change);
    void push(const std::string& name, Project before, std::uint64_t group);
    // Swaps the open project with `snapshot`; false with no open project.
    bool swapProject(Project& snapshot);

    QUndoStack undoStack_;
    std::shared_ptr<ProjectBundle> bundle_;
    ProjectGesture* gesture_ = nullptr;   // the open gesture, if any
};

// One continuous change of the open project, such as a drag: begin() takes the project
// as it is, every update() writes a change live (observers hear of it, the save is
// scheduled), commit() records one undo step when the project differs from where it
// began, cancel() puts the project back. Edits made through the session while the gesture
// is open are written live into it. A gesture that began without a project, or whose
// project is no longer the open one, records nothing. One gesture is open at a time: a
// second one's begin() commits the first. Destroying an open gesture commits it.
class ProjectGesture {
public:
    explicit ProjectGesture(ProjectSession& session);
    ~ProjectGesture();
    ProjectGesture(const ProjectGesture&) = delete;
    ProjectGesture& operator=(const ProjectGesture&) = delete;

    // `name` names the step; an empty name takes the name of the first edit made through
    // the session while the gesture is open.
    void begin(std::string name);
    bool isActive() const { return before_.has_value(); }
    // The project as it was at begin(); none while not active.
    const Project* before() const { return before_ ? &*before_ : nullptr; }
    // Writes a change live; nothing while not active or once the project is closed. A
    // change that a locked row refuses is not written, and its error is returned.
    Result<void, EditError> update(const std::function<void(Project&)>& change);
    void commit();
    void cancel();

private:
    friend class ProjectSession;

    void end();

    ProjectSession& session_;
    std::weak_ptr<ProjectBundle> bundle_;
    std::optional<Project> before_;
    std::string name_;
};
