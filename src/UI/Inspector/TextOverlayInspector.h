#pragma once

#include "Document/Uuid.h"
#include "UI/Inspector/InspectorPanel.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

// The Text tab: the clip's text overlays, one row each with a delete button, and a way to add
// one. Without overlays it shows a note and three presets (title card, lower third, caption);
// with some, the rows and one generic add button. A new overlay is three seconds long, fully
// faded in at the playhead when it stands within the clip (else centred on what the clip
// shows), with the pressed button's style and place; its words start as the button's default,
// selected in the words field so that typing replaces them.
//
// Clicking a row chooses the overlay whose words the field below the list edits; each
// finished edit (Return or leaving the field) is one undo step. Emptied words are not
// stored: the field shows the stored ones again. Deletes ask nothing; each is an undo step.
class TextOverlayInspector final : public InspectorPanel {
public:
    // `playhead` gives the editor's playhead in timeline seconds; none without an editor.
    TextOverlayInspector(const Clip& clip, ClipUpdate onUpdate, std::function<double()> playhead = {});

    void setClip(const Clip& clip) override;

    // The overlay whose words the field edits, if any.
    const std::optional<Uuid>& chosenOverlay() const { return chosen_; }
    QLineEdit* wordsField() const { return words_; }

private:
    void addOverlay(const TextStyle& style, TextOverlay::Position position, const char* textKey);
    QWidget* overlayRow(const TextOverlay& overlay);
    QWidget* addButton(const char* labelKey, std::string_view symbol, const TextStyle& style,
                       TextOverlay::Position position, const char* textKey);
    void choose(const Uuid& id);
    void showWords();
    void commitWords();

    Clip clip_;
    std::function<double()> playhead_;
    std::optional<Uuid> chosen_;
    QWidget* list_;
    QVBoxLayout* listColumn_;
    QWidget* editor_;
    QLabel* wordsLabel_;
    QLineEdit* words_;
};
