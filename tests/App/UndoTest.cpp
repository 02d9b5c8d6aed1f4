/*
 * Drives an AppState's undo history and compares whole Project values before and after each
 * change. The fixture writes a project bundle to disk and opens it, so every test starts with a
 * clip to move. Changes go in through the session (an edit, a commit, a gesture or a restore), and
 * the outcome is read back from the open bundle, the undo stack and, where saving matters, the
 * project file. ProjectSessionTest builds on the same fixture for gestures, grouped edits, edits
 * to a bundle that is no longer open, and restored versions.
 */
#include "TestSupport/AppFixtures.h"
#include "TestSupport/ProjectOnDisk.h"
#include "App/UndoStep.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// Moves the first clip by `seconds`.
void moveFirstClip(Project& project, double seconds) { project.timeline.clips.front().timelineStart.seconds += seconds; }

class UndoTest : public ::testing::Test, protected AppFixture {
protected:
    // Runs after the members are initialised, so the state already exists when the bundle is
    // opened. The check is an EXPECT because gtest's ASSERT macros return from the function, which
    // a constructor does not allow.
    UndoTest()
    {
        Project project = sampleProject("Undo");
        project.timeline.clips.push_back(sampleClip("one", 0, 0, 5));
        folder = makeBundle("Undo", project);
        state.openProject(folder);
        EXPECT_NE(state.currentBundle(), nullptr);
    }

    // Needs an open bundle. The result is a reference, not a snapshot, so tests that compare with
    // an earlier state copy it into a Project first.
    const Project& project() const { return state.currentBundle()->project(); }

    std::filesystem::path folder;
    // Built from the environment of the AppFixture base, which is constructed before any member of
    // this class.
    AppState state{environment()};
};

TEST_F(UndoTest, EditUndoRedoUndoAlternateWithTheNameKept)
{
    const Project before = project();
    const int versionBefore = state.undoStackVersion();
    ASSERT_TRUE(state.session().edit("Move Clip", [](Project& p) { moveFirstClip(p, 2); }));
    const Project edited = project();
    ASSERT_NE(edited, before);
    EXPECT_EQ(state.undoStack().undoText(), "Move Clip");
    EXPECT_GT(state.undoStackVersion(), versionBefore);

    // One move along the history: the stack's member function to call and the snapshot the project
    // must equal afterwards.
    struct Step {
        const char* name;
        void (QUndoStack::*action)();
        const Project* expected;
    };
    // The order matters, since each step starts from the state the one before it left: edited to
    // before, back to edited, then to before again.
    const Step steps[] = {{"undo", &QUndoStack::undo, &before},
                          {"redo", &QUndoStack::redo, &edited},
                          {"undo again", &QUndoStack::undo, &before}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Read afresh for each step, so undo and redo must each raise the version, not only the
        // edit that came first.
        const int version = state.undoStackVersion();
        (state.undoStack().*step.action)();
        EXPECT_EQ(project(), *step.expected);
        EXPECT_GT(state.undoStackVersion(), version);
        // text(0) names the command at index 0 whether it is done or undone, so it holds on both
        // sides of the position.
        EXPECT_EQ(state.undoStack().text(0), "Move Clip");
    }
    EXPECT_EQ(state.undoStack().redoText(), "Move Clip");
}

// Unlike commit, which skips a project equal to the current one, edit records a step even when its
// function leaves the project alone.
TEST_F(UndoTest, AnEditThatChangesNothingIsStillAStep)
{
    const Project before = project();
    ASSERT_TRUE(state.session().edit("Nothing", [](Project&) {}));
    EXPECT_EQ(state.undoStack().count(), 1);
    state.undoStack().undo();
    EXPECT_EQ(project(), before);
}

// Both edits move the clip before they fail, so the test passes only if that partial change is
// taken back. An error comes back as the result, while an exception passes through edit to the
// caller.
TEST_F(UndoTest, AFailingEditChangesNothingAndRecordsNothing)
{
    struct Case {
        const char* name;
        // Takes the state as a parameter and wraps the whole call, so edits returning a Result and
        // edits returning nothing fit the same table.
        std::function<Result<void, EditError>(AppState&)> edit;
        bool throws;
    };
    const Case cases[] = {
        {"returns an error",
         [](AppState& s) {
             return s.session().edit("Move Clip", [](Project& p) -> Result<void, EditError> {
                 moveFirstClip(p, 3);
                 return fail(EditError{"no room"});
             });
         },
         false},
        {"throws",
         [](AppState& s) {
             return s.session().edit("Move Clip", [](Project& p) {
                 moveFirstClip(p, 4);
                 throw std::runtime_error("no room");
             });
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Project before = project();
        const double onDisk = projectOnDisk(folder).timeline.clips.front().timelineStart.seconds;
        // Made anew for each case, so its count covers that case's edit alone.
        QSignalSpy changes(state.currentBundle().get(), &ProjectBundle::projectDidChange);
        bundleClock.advance(2s);   // a save would be immediate
        if (c.throws) {
            EXPECT_THROW(c.edit(state), std::runtime_error);
        } else {
            const Result<void, EditError> result = c.edit(state);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, "no room");
        }
        // The move made before the failure is gone: observers heard of nothing, nothing was written.
        EXPECT_EQ(project(), before);
        EXPECT_EQ(changes.count(), 0);
        EXPECT_FALSE(state.currentBundle()->isSavePending());
        EXPECT_EQ(projectOnDisk(folder).timeline.clips.front().timelineStart.seconds, onDisk);
        // Both cases share one state, so zero here also means that the first failure left nothing
        // for the second to find.
        EXPECT_EQ(state.undoStack().count(), 0);
        EXPECT_FALSE(state.undoStack().canUndo());
    }
}

// With no bundle open, edit reports success without calling its function, and commit does nothing.
TEST_F(UndoTest, NoOpenProjectMeansNoEdit)
{
    // A second state that never opens a project; the fixture's own already has one.
    AppState empty(environment());
    bool called = false;
    EXPECT_TRUE(empty.session().edit("Move Clip", [&called](Project&) { called = true; }));
    empty.session().commit("Resize Track", sampleProject("Other"));
    EXPECT_FALSE(called);
    EXPECT_EQ(empty.undoStack().count(), 0);
}

// Commit takes the project as it was before the change and compares it with the current one. It
// suits changes already written to the bundle, where only the step is still to be recorded.
TEST_F(UndoTest, CommitRecordsOnlyAChange)
{
    const Project before = project();
    state.session().commit("Resize Track", before);
    EXPECT_EQ(state.undoStack().count(), 0);

    // A drag changed the project live; its end records the step.
    state.currentBundle()->update([](Project& p) { p.timeline.tracks.front().height = 120; });
    const Project after = project();
    state.session().commit("Resize Track", before);
    ASSERT_EQ(state.undoStack().count(), 1);
    EXPECT_EQ(state.undoStack().undoText(), "Resize Track");
    EXPECT_EQ(project(), after);   // recording the step changes nothing

    state.undoStack().undo();
    EXPECT_EQ(project(), before);
    state.undoStack().redo();
    EXPECT_EQ(project(), after);
}

// The stack keeps 50 steps and drops the oldest. The names run from "1" to "51", so 50 undos lead
// from "51" back to "1", and the fixture's own name is out of reach.
TEST_F(UndoTest, FiftyOneEditsLeaveFiftyUndos)
{
    for (int i = 1; i <= 51; ++i)
        ASSERT_TRUE(state.session().edit("Rename", [i](Project& p) { p.name = std::to_string(i); }));
    EXPECT_EQ(state.undoStack().count(), 50);
    for (int i = 0; i < 50; ++i)
        state.undoStack().undo();
    EXPECT_FALSE(state.undoStack().canUndo());
    EXPECT_EQ(project().name, "1");   // the first edit can no longer be undone
}

// Two edits and one undo leave one step on each side of the position, so opening the other project
// has to clear both undo and redo.
TEST_F(UndoTest, AnotherProjectEmptiesTheHistory)
{
    ASSERT_TRUE(state.session().edit("Move Clip", [](Project& p) { moveFirstClip(p, 1); }));
    ASSERT_TRUE(state.session().edit("Move Clip", [](Project& p) { moveFirstClip(p, 1); }));
    state.undoStack().undo();
    ASSERT_TRUE(state.undoStack().canUndo());
    ASSERT_TRUE(state.undoStack().canRedo());

    state.openProject(makeBundle("Other"));
    EXPECT_EQ(state.currentBundle()->project().name, "Other");
    EXPECT_EQ(state.undoStack().count(), 0);
    EXPECT_FALSE(state.undoStack().canUndo());
    EXPECT_FALSE(state.undoStack().canRedo());
}

class ProjectSessionTest : public UndoTest {
protected:
    ProjectSession& session() { return state.session(); }
    double firstStart() const { return project().timeline.clips.front().timelineStart.seconds; }
    // Captures the distance by value, so the returned edit stays valid after this call ends.
    static ProjectEdit moveBy(double seconds)
    {
        return plainEdit([seconds](Project& p) { moveFirstClip(p, seconds); });
    }
};

// The gesture's update moves the clip by 1 and the edit inside it by another 1, so the project is
// 2 further on while the stack is still empty. Commit turns both into one step, and a single undo
// takes back the whole 2.
TEST_F(ProjectSessionTest, AGestureWritesLiveAndIsOneStepAtItsEndOrNoneWhenCancelled)
{
    const Project before = project();
    ProjectGesture drag(session());
    drag.begin("Drag");
    drag.update([](Project& p) { moveFirstClip(p, 1); });
    // An edit made while the gesture is open is written into it, not a step of its own.
    ASSERT_TRUE(session().edit("Inside", moveBy(1)));
    EXPECT_EQ(firstStart(), before.timeline.clips.front().timelineStart.seconds + 2) << "live";
    EXPECT_EQ(state.undoStack().count(), 0);
    ASSERT_NE(drag.before(), nullptr);
    EXPECT_EQ(*drag.before(), before);
    drag.commit();
    EXPECT_EQ(state.undoStack().count(), 1);
    EXPECT_EQ(state.undoStack().undoText(), "Drag");
    state.undoStack().undo();
    EXPECT_EQ(project(), before);
    state.undoStack().redo();

    // Taken after the redo, so it is the state that the cancelled gesture has to return to. The
    // same gesture object is begun again after its commit.
    const Project committed = project();
    drag.begin("");
    drag.update([](Project& p) { moveFirstClip(p, 5); });
    drag.cancel();
    EXPECT_EQ(project(), committed) << "a cancel puts the project back";
    EXPECT_EQ(state.undoStack().count(), 1);

    // Without a name, the first edit made through the session names the step.
    drag.begin("");
    ASSERT_TRUE(session().edit("Named By Its Edit", moveBy(1)));
    drag.commit();
    EXPECT_EQ(state.undoStack().undoText(), "Named By Its Edit");
    EXPECT_FALSE(drag.isActive());
}

// Edits with the same group number merge into the top step. The "Notes" edit ends that, so the
// stack holds three: the merged pair, "Notes" and the later "AI Edit". Two undos reach the state
// after the pair, and the third takes back both of its moves.
TEST_F(ProjectSessionTest, EditsOfOneGroupAreOneStepOnlyWhileItIsTheNewest)
{
    const Project before = project();
    const std::uint64_t turn = UndoStep::newGroup();
    ASSERT_TRUE(session().edit("AI Edit", turn, moveBy(1)));
    ASSERT_TRUE(session().edit("AI Edit", turn, moveBy(1)));
    EXPECT_EQ(state.undoStack().count(), 1);
    const Project afterTwo = project();

    // Another edit in between: the group's next change is a step of its own.
    ASSERT_TRUE(session().edit("Notes", plainEdit([](Project& p) { p.notes = "mine"; })));
    ASSERT_TRUE(session().edit("AI Edit", turn, moveBy(1)));
    EXPECT_EQ(state.undoStack().count(), 3);
    state.undoStack().undo();
    state.undoStack().undo();
    EXPECT_EQ(project(), afterTwo);
    state.undoStack().undo();
    EXPECT_EQ(project(), before) << "the merged step holds the project before the group's first change";
    EXPECT_NE(UndoStep::newGroup(), turn);
}

TEST_F(ProjectSessionTest, AnEditForABundleNoLongerOpenIsWrittenThereWithoutAStep)
{
    // Shared ownership keeps this bundle alive after another project is opened, so the late edit
    // still has a target.
    const std::shared_ptr<ProjectBundle> first = state.currentBundle();
    state.openProject(makeBundle("Other"));
    ASSERT_NE(state.currentBundle(), first);
    ASSERT_TRUE(session().edit(*first, "Auto-Zoom", plainEdit([](Project& p) { p.notes = "late"; })));
    EXPECT_EQ(first->project().notes, "late");
    // Opening the other project emptied the history, and the late edit must not add to it: undo
    // there acts on the project now open.
    EXPECT_EQ(state.undoStack().count(), 0);
    EXPECT_NE(project().notes, "late");
}

// A saved version comes back whole as one step, over the rows' locks; the state it left is
// kept as a version, and one undo brings that state back. A newer schema changes nothing.
TEST_F(ProjectSessionTest, ARestoreIsOneStepThatBringsBackTheWholeVersion)
{
    // A changed copy that stands in for a saved version; the open project does not have these
    // values until the restore.
    Project version = project();
    version.name = "Yesterday";
    version.notes = "kept";
    moveFirstClip(version, 3);   // a clip of a row locked now
    ASSERT_TRUE(session().edit("Lock Track", [](Project& p) { p.timeline.tracks.front().locked = true; }));
    ASSERT_TRUE(session().edit("Rename", [](Project& p) { p.name = "Today"; }));
    // The state just before the restore, locked and named "Today", which one undo must bring back.
    const Project left = project();
    const std::size_t versionsBefore = state.currentBundle()->listVersions().size();
    QSignalSpy changes(state.currentBundle().get(), &ProjectBundle::projectDidChange);

    ASSERT_TRUE(session().restore("Restore Version from yesterday", version));
    Project expected = version;
    expected.modifiedAt = project().modifiedAt;   // stamped by the save at once
    EXPECT_EQ(project(), expected);
    EXPECT_EQ(changes.count(), 1) << "observers hear of the restore once, not of its save's date";
    EXPECT_FALSE(state.currentBundle()->isSavePending());
    EXPECT_EQ(projectOnDisk(folder).notes, "kept");
    EXPECT_EQ(state.currentBundle()->listVersions().size(), versionsBefore + 1) << "the state left is a version";
    // The lock, the rename and the restore make three; keeping the old state as a version adds no
    // step.
    EXPECT_EQ(state.undoStack().count(), 3);
    EXPECT_EQ(state.undoStack().undoText(), "Restore Version from yesterday");

    state.undoStack().undo();
    EXPECT_EQ(project(), left);
    EXPECT_EQ(state.undoStack().undoText(), "Rename");
    state.undoStack().redo();
    EXPECT_EQ(project().notes, "kept");

    Project newer = version;
    // One above the current schema is enough to be refused, and the refusal must leave both the
    // project and the top step as they were.
    newer.schemaVersion = Project::currentSchemaVersion + 1;
    const Project now = project();
    const Result<void, ProjectBundleError> refused = session().restore("Restore Version from tomorrow", newer);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ProjectBundleError::Code::newerVersion);
    EXPECT_EQ(project(), now);
    EXPECT_EQ(state.undoStack().undoText(), "Restore Version from yesterday");
}

} // namespace
