#include "UI/Inspector/ImageOverlayInspector.h"

#include "App/UserFolders.h"
#include "Compositor/ImageOverlayRenderer.h"
#include "Document/FileBookmark.h"
#include "Document/TimeMap.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Inspector/InspectorControls.h"
#include "UI/Inspector/InspectorParts.h"
#include "UI/Inspector/SliderRow.h"
#include "UI/Design/StyleKit.h"
#include "UI/Controls/SectionHeader.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Sheets/SheetChrome.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

constexpr int kThumbnailSide = 36;

// The first overlay with this id in the clip being changed; nothing when it is gone.
ImageOverlay* overlayIn(Clip& clip, const Uuid& id)
{
    const auto found = std::find_if(clip.imageOverlays.begin(), clip.imageOverlays.end(),
                                    [&](const ImageOverlay& overlay) { return overlay.id == id; });
    return found == clip.imageOverlays.end() ? nullptr : &*found;
}

// The placeholder of a thumbnail that cannot be had: a faint picture symbol on a faint square.
class ThumbnailPlaceholder final : public QWidget {
public:
    explicit ThumbnailPlaceholder(QWidget* parent) : QWidget(parent) { setFixedSize(kThumbnailSide, kThumbnailSide); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(square, whiteAt(0.05));
        const QPixmap symbol = Symbols::pixmap("photo", 16, whiteAt(0.3), devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - 16) / 2.0, (height() - 16) / 2.0), symbol);
    }
};

} // namespace

// One overlay: thumbnail, title and delete above its six slider rows.
class ImageOverlayInspector::Card final : public QWidget {
public:
    Card(const ImageOverlay& overlay, ImageOverlayInspector& panel, ProjectSession& session)
        : id_(overlay.id), overlay_(overlay), thumbnail_(new QLabel(this)), placeholder_(new ThumbnailPlaceholder(this))
    {
        setObjectName(QStringLiteral("ImageOverlayCard"));
        setProperty("overlayID", QString::fromStdString(overlay.id.uuidString()));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(8);
        auto* header = new QHBoxLayout;
        header->setContentsMargins(0, 0, 0, 0);
        header->setSpacing(8);
        thumbnail_->setObjectName(QStringLiteral("imageOverlayThumbnail"));
        thumbnail_->setFixedSize(kThumbnailSide, kThumbnailSide);
        placeholder_->setObjectName(QStringLiteral("imageOverlayPlaceholder"));
        header->addWidget(thumbnail_);
        header->addWidget(placeholder_);
        header->addWidget(textLabel(localizedText("inspector.image.title"),
                                    systemFont(TextRole::caption, FontDesign::standard, QFont::Medium), whiteAt(0.85), this));
        header->addStretch();
        auto* remove = new QToolButton(this);
        remove->setAutoRaise(true);
        remove->setIcon(QIcon(Symbols::pixmap("trash", 12, whiteAt(0.4), devicePixelRatioF())));
        remove->setAccessibleName(localizedText("inspector.image.delete"));
        remove->setToolTip(localizedText("inspector.image.delete"));
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        const Uuid id = id_;
        connect(remove, &QToolButton::clicked, &panel, [&panel, id] {
            panel.onUpdate([id](Clip& changed) {
                std::erase_if(changed.imageOverlays, [&](const ImageOverlay& item) { return item.id == id; });
            });
        });
        header->addWidget(remove);
        column->addLayout(header);
        timing_ = textLabel(QString(), systemFont(TextRole::caption2), whiteAt(0.55), this);
        timing_->setObjectName(QStringLiteral("imageOverlayTiming"));
        column->addWidget(timing_);
        showTiming(panel.clip_);

        // Each row writes one field of the overlay with this id, if it is still there.
        const auto addRow = [&](const QString& label, double value, SliderRange range, SliderUnit unit,
                                std::function<void(ImageOverlay&, double)> write) {
            SliderRow* row = sliderRow(session, label, value, range, unit, std::nullopt, [&panel, id, write](double moved) {
                panel.onUpdate([id, write, moved](Clip& changed) {
                    if (ImageOverlay* found = overlayIn(changed, id))
                        write(*found, moved);
                });
            });
            column->addWidget(row);
            return row;
        };
        // A position row keeps the other coordinate as this card shows it.
        positionX_ = addRow(localizedText("inspector.image.positionX"), overlay.position.x, {0, 1}, SliderUnit::percent,
                            [this](ImageOverlay& changed, double x) { changed.position = {x, overlay_.position.y}; });
        positionY_ = addRow(localizedText("inspector.image.positionY"), overlay.position.y, {0, 1}, SliderUnit::percent,
                            [this](ImageOverlay& changed, double y) { changed.position = {overlay_.position.x, y}; });
        scale_ = addRow(localizedText("inspector.image.scale"), overlay.scale, {0.01, 2}, SliderUnit::multiplier,
                        [](ImageOverlay& changed, double value) { changed.scale = value; });
        rotation_ = addRow(localizedText("inspector.image.rotation"), overlay.rotation, {-360, 360}, SliderUnit::raw,
                           [](ImageOverlay& changed, double value) { changed.rotation = value; });
        opacity_ = addRow(localizedText("inspector.image.opacity"), overlay.opacity, {0, 1}, SliderUnit::percent,
                          [](ImageOverlay& changed, double value) { changed.opacity = value; });
        cornerRadius_ = addRow(localizedText("inspector.image.cornerRadius"), overlay.cornerRadius, {0, 100}, SliderUnit::points,
                               [](ImageOverlay& changed, double value) { changed.cornerRadius = value; });
        showThumbnail();
    }

    const Uuid& id() const { return id_; }

    void showOverlay(const ImageOverlay& overlay, const Clip& clip)
    {
        const bool newPicture = overlay.imageBookmark != overlay_.imageBookmark;
        overlay_ = overlay;
        showTiming(clip);
        positionX_->setValue(overlay.position.x);
        positionY_->setValue(overlay.position.y);
        scale_->setValue(overlay.scale);
        rotation_->setValue(overlay.rotation);
        opacity_->setValue(overlay.opacity);
        cornerRadius_->setValue(overlay.cornerRadius);
        if (newPicture)
            showThumbnail();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
        painter.fillPath(card, whiteAt(0.04));
        painter.setPen(QPen(whiteAt(0.06), 0.5));
        painter.drawPath(card);
    }

private:
    // Where it starts on the timeline and how long it lasts, in seconds as the viewer sees them.
    void showTiming(const Clip& clip)
    {
        const double from = clipSeconds(clip, overlay_.timeRange.start.seconds);
        const double to = clipSeconds(clip, overlay_.timeRange.end().seconds);
        timing_->setText(localizedText("inspector.image.timing")
                             .arg(clip.timelineStart.seconds + from, 0, 'f', 1)
                             .arg(to - from, 0, 'f', 1));
    }

    void showThumbnail()
    {
        const std::optional<QPixmap> picture = thumbnail(overlay_.imageBookmark, devicePixelRatioF());
        thumbnail_->setPixmap(picture ? *picture : QPixmap());
        thumbnail_->setVisible(picture.has_value());
        placeholder_->setVisible(!picture.has_value());
    }

    Uuid id_;
    ImageOverlay overlay_;
    QLabel* thumbnail_;
    QWidget* placeholder_;
    QLabel* timing_;
    SliderRow* positionX_;
    SliderRow* positionY_;
    SliderRow* scale_;
    SliderRow* rotation_;
    SliderRow* opacity_;
    SliderRow* cornerRadius_;
};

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
    listColumn_->addWidget(addButton_, 0, Qt::AlignLeft);
    column().addWidget(list_);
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
    clip_ = clip;
    // Cards of removed overlays go later: the pressed delete button may be among them.
    for (auto it = cards_.begin(); it != cards_.end();) {
        const bool kept = std::any_of(clip.imageOverlays.begin(), clip.imageOverlays.end(),
                                      [&](const ImageOverlay& overlay) { return overlay.id == it->first; });
        if (kept) {
            ++it;
            continue;
        }
        listColumn_->removeWidget(it->second);
        it->second->hide();
        it->second->deleteLater();
        it = cards_.erase(it);
    }
    // The cards in the clip's order, one per id (a repeated id shows its first overlay), then the button.
    int place = 0;
    std::set<Uuid> placed;
    for (const ImageOverlay& overlay : clip.imageOverlays) {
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
    rememberFolder(defaults_, DialogFolder::stickerImage, chosen);
    addImage(chosen);
}

void ImageOverlayInspector::addImage(const std::filesystem::path& file)
{
    auto bookmark = FileBookmark::make(file);
    if (!bookmark)
        return;
    const std::optional<double> playhead = playhead_ ? std::optional(playhead_()) : std::nullopt;
    const ImageOverlay overlay =
        newImageOverlay(overlayPlacementAt(clip_, kNewImageOverlaySeconds, playhead), std::move(*bookmark));
    onUpdate([overlay](Clip& changed) { changed.imageOverlays.push_back(overlay); });
}

std::optional<QPixmap> ImageOverlayInspector::thumbnail(const Bytes& bookmark, double devicePixelRatio)
{
    const int side = static_cast<int>(std::ceil(kThumbnailSide * devicePixelRatio));
    const std::optional<Image> decoded = ImageOverlayRenderer::decodeBookmarked(bookmark, QSize(side, side));
    if (!decoded || decoded->isNull())
        return std::nullopt;
    // Fills the square, keeping its aspect; the overflow is cut off with the rounded corners.
    const QImage picture = decoded->qimage().scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap square(side, side);
    square.fill(Qt::transparent);
    {
        QPainter painter(&square);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath corners;
        corners.addRoundedRect(QRectF(0, 0, side, side), 4 * devicePixelRatio, 4 * devicePixelRatio);
        painter.setClipPath(corners);
        painter.drawImage(QPointF((side - picture.width()) / 2.0, (side - picture.height()) / 2.0), picture);
    }
    square.setDevicePixelRatio(devicePixelRatio);
    return square;
}
