/*
 * Lays out the cursor settings of a clip as switches and slider rows. Each control is given an
 * accessor into the clip's cursor settings, and the base panel's helpers build the row from it.
 * Only the note about a pointer in the picture is handled here, by setClip.
 */
#include "UI/Inspector/CursorInspector.h"

#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Controls/SectionHeader.h"

#include <QLabel>
#include <QVBoxLayout>

CursorInspector::CursorInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session)
    : InspectorPanel(std::move(onUpdate))
{
    setObjectName(QStringLiteral("CursorInspector"));
    column().addWidget(sectionHeader(localizedText("inspector.tab.cursor")));
    inPictureNote_ = textLabel(localizedText("inspector.cursor.inPicture"), systemFont(TextRole::caption), whiteAt(0.55), this);
    inPictureNote_->setObjectName(QStringLiteral("cursorInPictureNote"));
    inPictureNote_->setWordWrap(true);
    column().addWidget(inPictureNote_);
    // The accessor returns a reference to the flag inside whichever clip it is handed, so it holds
    // no pointer to the clip passed here.
    addFlagSwitch(clip, localizedText("inspector.cursor.show"), [](Clip& c) -> bool& { return c.cursor.isVisible; });
    addNumberRow(session, clip,
                 {localizedText("inspector.cursor.scale"), [](Clip& c) -> double& { return c.cursor.scale; }, {0.5, 3.0},
                  SliderUnit::multiplier, localizedText("undo.changeCursorScale", "Change Cursor Scale")});
    addNumberRow(session, clip,
                 {localizedText("inspector.cursor.smoothing"), [](Clip& c) -> double& { return c.cursor.smoothing; },
                  {0, 1}, SliderUnit::percent, localizedText("undo.changeCursorSmoothing", "Change Cursor Smoothing")});
    addFlagSwitch(clip, localizedText("inspector.cursor.clickRipple"),
                  [](Clip& c) -> bool& { return c.cursor.clickRipple.isEnabled; });
    addFlagSwitch(clip, localizedText("inspector.cursor.spotlight"),
                  [](Clip& c) -> bool& { return c.cursor.spotlight.isEnabled; });
    // Comes last because setClip uses inPictureNote_, and it gives the note its first visibility.
    setClip(clip);
}

// The base call must stay: this override itself updates nothing but the note.
void CursorInspector::setClip(const Clip& clip)
{
    InspectorPanel::setClip(clip);
    inPictureNote_->setVisible(clip.cursorInPicture);
}
