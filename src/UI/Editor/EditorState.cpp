/*
 * Holds the values the editor's parts share and announces their changes. The plain setters all go
 * through one helper that compares, stores and then emits, while zoom runs are counted and
 * announce only the change between none and some. noteEdit() turns an edit's outcome into the
 * refusal text through the ordinary setter.
 */
#include "UI/Editor/EditorState.h"

namespace {

// The new value is stored before the signal goes out, so a slot that reads the state back sees it.
// An equal value ends here silently, which also stops two parts that write to each other from
// looping.
template <class T, class Signal>
void assign(EditorState& state, T& field, T value, Signal changed)
{
    if (field == value)
        return;
    field = std::move(value);
    emit(state.*changed)();
}

} // namespace

EditorState::EditorState(QObject* parent) : QObject(parent) {}

void EditorState::setSelectedClipID(std::optional<Uuid> id)
{
    assign(*this, selectedClipID_, std::move(id), &EditorState::selectedClipIDChanged);
}

void EditorState::setPlayheadTime(double seconds)
{
    assign(*this, playheadTime_, seconds, &EditorState::playheadTimeChanged);
}

void EditorState::setIsPlaying(bool playing) { assign(*this, isPlaying_, playing, &EditorState::isPlayingChanged); }

void EditorState::setShowingExportSheet(bool showing)
{
    assign(*this, showingExportSheet_, showing, &EditorState::showingExportSheetChanged);
}

void EditorState::setShowingSilenceSheet(bool showing)
{
    assign(*this, showingSilenceSheet_, showing, &EditorState::showingSilenceSheetChanged);
}

void EditorState::setShowingAIChat(bool showing)
{
    assign(*this, showingAIChat_, showing, &EditorState::showingAIChatChanged);
}

void EditorState::beginZoomRun()
{
    // Two overlapping runs take the count 1, 2, 1, 0 and emit twice: on reaching 1 here and on
    // reaching 0 in endZoomRun().
    if (++zoomRunsInFlight_ == 1)
        emit isAnalyzingZoomChanged();
}

void EditorState::endZoomRun()
{
    // An end without a matching begin is ignored, so the count never goes negative.
    if (zoomRunsInFlight_ == 0)
        return;
    if (--zoomRunsInFlight_ == 0)
        emit isAnalyzingZoomChanged();
}

void EditorState::setLastAutoZoomMessage(std::optional<QString> message)
{
    assign(*this, lastAutoZoomMessage_, std::move(message), &EditorState::lastAutoZoomMessageChanged);
}

void EditorState::setIsDropTargeted(bool targeted)
{
    assign(*this, isDropTargeted_, targeted, &EditorState::isDropTargetedChanged);
}

void EditorState::setEditRefusal(std::optional<QString> refusal)
{
    assign(*this, editRefusal_, std::move(refusal), &EditorState::editRefusalChanged);
}

void EditorState::noteEdit(const Result<void, EditError>& outcome)
{
    // A successful edit clears the refusal left by an earlier one.
    setEditRefusal(outcome ? std::nullopt : std::optional<QString>(QString::fromStdString(outcome.error().message)));
}
