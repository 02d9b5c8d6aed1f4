#pragma once

#include "UI/Inspector/InspectorPanel.h"

class QVBoxLayout;

// The Text tab: the clip's text overlays, one row each with a delete button, and a way to add
// one. Without overlays it shows a note and three presets (title card, lower third, caption);
// with some, the rows and one generic add button. A new overlay is three seconds long,
// centred on the clip's middle, fading in, with the pressed button's style, place and text.
// Deletes ask nothing; each is an undo step of the host's.
class TextOverlayInspector final : public InspectorPanel {
public:
    TextOverlayInspector(const Clip& clip, ClipUpdate onUpdate);

    void setClip(const Clip& clip) override;

private:
    void addOverlay(const TextStyle& style, TextOverlay::Position position, const char* textKey);
    QWidget* overlayRow(const TextOverlay& overlay);
    QWidget* addButton(const char* labelKey, std::string_view symbol, const TextStyle& style,
                       TextOverlay::Position position, const char* textKey);

    Clip clip_;
    QWidget* list_;
    QVBoxLayout* listColumn_;
};
