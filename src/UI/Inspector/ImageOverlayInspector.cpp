/*
 * Keeps a list of overlay cards in step with the clip and adds new overlays from picked files.
 * setClip() is the centre: it stores the clip, drops cards whose overlay is gone, reuses or
 * creates cards for the rest and switches between the empty state and the list. Choosing a file
 * leads to addImage(), which sends a mutation through onUpdate() and makes no card itself; the
 * card appears when setClip() is called with the changed clip. thumbnail() is static and touches
 * none of this state.
 */
#include "UI/Inspector/ImageOverlayInspector.h"

#include "App/UserFolders.h"
#include "Compositor/ImageOverlayRenderer.h"
#include "Document/FileBookmark.h"
#include "Document/TimeMap.h"
#include "UI/Design/SystemFont.h"
#include "UI/Inspector/ImageOverlayCard.h"
#include "UI/Inspector/InspectorControls.h"
#include "UI/Inspector/InspectorParts.h"
#include "UI/Inspector/ThumbnailPlaceholder.h"
#include "UI/Design/StyleKit.h"
#include "UI/Controls/SectionHeader.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Sheets/SheetChrome.h"

#include <QFileDialog>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

ImageOverlayInspector::ImageOverlayInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session,
                                             std::function<double()> playhead, UserSettings* defaults)
    : InspectorPanel(std::move(onUpdate))
    , session_(session)
    , playhead_(std::move(playhead))
    , defaults_(defaults)
    , clip_(clip)
    , emptyState_(new QWidget(this))
    , list_(new QWidget(this))
    , listColumn_(new QVBoxLayout(list_))
{
    setObjectName(QStringLiteral("ImageOverlayInspector"));
    column().setSpacing(14);
    column().addWidget(sectionHeader(localizedText("inspector.image.header")));

    emptyState_->setObjectName(QStringLiteral("ImageOverlayEmptyState"));
    auto* centred = new QVBoxLayout(emptyState_);
    centred->setContentsMargins(0, 8, 0, 0);
    centred->setSpacing(10);
    centred->addWidget(new SheetDecoration("photo.on.rectangle", 24, whiteAt(0.25), emptyState_), 0, Qt::AlignHCenter);
    QLabel* note = textLabel(localizedText("inspector.image.empty"),
                             systemFont(TextRole::caption), whiteAt(0.4), emptyState_);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignHCenter);
    centred->addWidget(note);
    centred->addWidget(addImageButton(), 0, Qt::AlignHCenter);
    column().addWidget(emptyState_);

    listColumn_->setContentsMargins(0, 0, 0, 0);
    listColumn_->setSpacing(14);
    addButton_ = addImageButton();
    // The button is the layout's last item from the start; setClip() inserts cards from index 0,
    // which pushes it down.
    listColumn_->addWidget(addButton_, 0, Qt::AlignLeft);
    column().addWidget(list_);
    // Runs last, because it fills the list layout and toggles both containers built above.
    setClip(clip);
}

QWidget* ImageOverlayInspector::addImageButton()
{
    QPushButton* button = inspectorButton(localizedText("inspector.image.add"), "plus.rectangle.on.rectangle", this);
    connect(button, &QPushButton::clicked, this, &ImageOverlayInspector::chooseImage);
    return button;
}

void ImageOverlayInspector::setClip(const Clip& clip)
{
    // Stored first, since a Card made below reads its timing from clip_.
    clip_ = clip;
    // Cards of removed overlays go later: the pressed delete button may be among them.
    for (auto it = cards_.begin(); it != cards_.end();) {
        const bool kept = std::any_of(clip.imageOverlays.begin(), clip.imageOverlays.end(),
                                      [&](const ImageOverlay& overlay) { return overlay.id == it->first; });
        if (kept) {
            ++it;
            continue;
        }
        // Until the event loop deletes it, the card is still a child of list_, so it is taken out
        // of the layout and hidden at once.
        listColumn_->removeWidget(it->second);
        it->second->hide();
        it->second->deleteLater();
        it = cards_.erase(it);
    }
    // The cards in the clip's order, one per id (a repeated id shows its first overlay), then the button.
    int place = 0;
    std::set<Uuid> placed;
    for (const ImageOverlay& overlay : clip.imageOverlays) {
        // Overlays A, B, A give A at 0 and B at 1; the second A is skipped before it can overwrite
        // what the first one showed.
        if (!placed.insert(overlay.id).second)
            continue;
        auto found = cards_.find(overlay.id);
        Card* card = nullptr;
        if (found == cards_.end()) {
            card = new Card(overlay, *this, session_);
            cards_.emplace(overlay.id, card);
        } else {
            card = found->second;
            card->showOverlay(overlay, clip);
            // The card is moved, not rebuilt. With A, B, button in the layout and a clip order of
            // B, A, taking B out and inserting it at 0 gives B, A, button.
            listColumn_->removeWidget(card);
        }
        listColumn_->insertWidget(place++, card);
        card->setVisible(true);   // a layout shows what joins a shown parent only later
    }
    const bool empty = clip.imageOverlays.empty();
    emptyState_->setVisible(empty);
    list_->setVisible(!empty);
}

void ImageOverlayInspector::chooseImage()
{
    QFileDialog dialog(this, localizedText("inspector.image.add"));
    dialog.setObjectName(QStringLiteral("imageOverlayDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(rememberedFolder(defaults_, DialogFolder::stickerImage, userFolder(UserFolder::pictures)));
    dialog.setNameFilter(localizedText("inspector.image.files"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::filesystem::path chosen = QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
    // Reached only after an accepted choice, so cancelling leaves the remembered folder as it was.
    rememberFolder(defaults_, DialogFolder::stickerImage, chosen);
    addImage(chosen);
}

void ImageOverlayInspector::addImage(const std::filesystem::path& file)
{
    auto bookmark = FileBookmark::make(file);
    if (!bookmark)
        return;
    // Asked for now rather than kept from construction, so the placement works from the playhead's
    // present position.
    const std::optional<double> playhead = playhead_ ? std::optional(playhead_()) : std::nullopt;
    const ImageOverlay overlay =
        newImageOverlay(overlayPlacementAt(clip_, kNewImageOverlaySeconds, playhead), std::move(*bookmark));
    onUpdate([overlay](Clip& changed) { changed.imageOverlays.push_back(overlay); });
}

std::optional<QPixmap> ImageOverlayInspector::thumbnail(const Bytes& bookmark, double devicePixelRatio)
{
    // Rounded up to whole device pixels: for a 36-point side, ratio 1.25 gives 45, and 1.1 gives
    // 39.6, hence 40.
    const int side = static_cast<int>(std::ceil(ThumbnailPlaceholder::side * devicePixelRatio));
    const std::optional<Image> decoded = ImageOverlayRenderer::decodeBookmarked(bookmark, QSize(side, side));
    if (!decoded || decoded->isNull())
        return std::nullopt;
    // Fills the square, keeping its aspect; the overflow is cut off with the rounded corners.
    const QImage picture = decoded->qimage().scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap square(side, side);
    square.fill(Qt::transparent);
    {
        // The painter's scope ends before the ratio is set on the pixmap, so the drawing here
        // counts in device pixels; that is why the corner radius is multiplied, giving 8 at ratio
        // 2.
        QPainter painter(&square);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath corners;
        corners.addRoundedRect(QRectF(0, 0, side, side), 4 * devicePixelRatio, 4 * devicePixelRatio);
        painter.setClipPath(corners);
        // At a side of 72 a 200 by 100 picture has become 144 by 72, so x is -36 and 36 pixels are
        // cut off on the left and on the right.
        painter.drawImage(QPointF((side - picture.width()) / 2.0, (side - picture.height()) / 2.0), picture);
    }
    square.setDevicePixelRatio(devicePixelRatio);
    return square;
}
