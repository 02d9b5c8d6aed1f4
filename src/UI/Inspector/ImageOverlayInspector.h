#pragma once

#include "Document/ImageOverlay.h"
#include "UI/Inspector/InspectorPanel.h"

#include <QPixmap>

#include <filesystem>
#include <functional>
#include <map>

class QLabel;
class QVBoxLayout;
class UserSettings;

// The Stickers tab: one card per image overlay of the clip (thumbnail, delete, when it
// starts and how long it lasts, position, scale, rotation, opacity and corner radius, none
// recording an undo step) and the button that adds a picked image file as a new overlay at
// the playhead when it stands within the clip, else centred on the middle of the clip.
//
// Cards are kept by overlay id while the clip changes, so a drag on a card's slider keeps its
// slider; a card's thumbnail is read again only when its bookmark changes.
class ImageOverlayInspector final : public InspectorPanel {
public:
    // `playhead` gives the editor's playhead in timeline seconds; none without an editor.
    // `defaults` keeps the folder the image dialog last chose a file in.
    ImageOverlayInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session,
                          std::function<double()> playhead = {}, UserSettings* defaults = nullptr);

    void setClip(const Clip& clip) override;

    // Adds the image file as a new overlay; a file no bookmark can be made of adds nothing.
    void addImage(const std::filesystem::path& file);

    // The 36-point picture of a bookmark, filling the square and cut to it, read under the
    // compositor's limits; nothing when the file does not resolve or decode.
    static std::optional<QPixmap> thumbnail(const Bytes& bookmark, double devicePixelRatio);

    class Card;

private:
    void chooseImage();
    QWidget* addImageButton();

    ProjectSession& session_;
    std::function<double()> playhead_;
    UserSettings* defaults_;
    Clip clip_;
    QWidget* emptyState_;
    QWidget* list_;
    QVBoxLayout* listColumn_;
    QWidget* addButton_;
    std::map<Uuid, Card*> cards_;
};
