/*
 * Shows one project as a painted, clickable card whose picture is read in the background. The
 * first showEvent() starts a read through loadThumbnail(); setProject() starts another when the
 * picture's path or write time has changed. The result comes back to the card's own thread, where
 * setThumbnail() stores it, repaints and signals. heightForWidth() and paintEvent() add up the
 * same margins, plate and text lines, so a change to one needs the same change in the other.
 */
#include "UI/Welcome/RecentProjectCard.h"

#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Welcome/RecentProjectText.h"
#include "Support/UsableProcessors.h"

#include <QFuture>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kCardPadding = 8;
constexpr double kCardSpacing = 6;
constexpr double kCardRadius = 12;
constexpr double kPlateRadius = 8;

QFont cardNameFont() { return systemFont(TextRole::caption, FontDesign::standard, QFont::DemiBold); }
QFont cardMetaFont() { return systemFont(TextRole::caption2); }

// Room on each side for the hover growth of a card `width` wide.
double cardGrowthMargin(double width) { return std::ceil(width * (RecentProjectCard::hoverScale - 1) / 2) + 1; }

// When the thumbnail file was last written; none without a file.
std::optional<std::filesystem::file_time_type> thumbnailWriteTime(const std::optional<std::filesystem::path>& file)
{
    // The error_code overload reports a missing or unreadable file without throwing; such a file
    // then counts the same as having no file.
    std::error_code error;
    const auto written = file ? std::filesystem::last_write_time(*file, error) : std::filesystem::file_time_type{};
    if (!file || error)
        return std::nullopt;
    return written;
}

} // namespace

RecentProjectCard::ThumbnailReader RecentProjectCard::fileReader()
{
    // QImage gives a null image when the file cannot be loaded, which the card shows as the
    // placeholder.
    return [](const std::filesystem::path& file) { return QImage(QString::fromStdString(file.string())); };
}

RecentProjectCard::RecentProjectCard(RecentProject project, const RecentProjectsStore& store, ThumbnailReader reader,
                                     RecentProjectsStore::Clock now, QWidget* parent)
    : HoverButton(parent), project_(std::move(project)), store_(store), reader_(std::move(reader)), now_(std::move(now))
{
    setObjectName(QStringLiteral("recentProject"));
    setText(QString::fromStdString(project_.name));
    setAccessibleName(text());
    setAccessibleDescription(localizedText("welcome.recent.openHint", "Open this recent project in the editor"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RecentProjectCard::setProject(RecentProject project)
{
    // Compared before the move below overwrites the old entry.
    const bool newPath = project.thumbnailPath != project_.thumbnailPath;
    project_ = std::move(project);
    // Looked up after the move, because the store must be asked for the new entry's file. This
    // catches a picture written again under an unchanged path.
    const bool newThumbnail = newPath || thumbnailWriteTime(store_.thumbnailFile(project_)) != loadedWriteTime_;
    setText(QString::fromStdString(project_.name));
    setAccessibleName(text());
    announceAccessibleValue(*this);
    // A card that has not been shown yet skips the read; its first showEvent() will read whatever
    // entry it holds by then.
    if (newThumbnail && loadedOnce_)
        loadThumbnail();
    // Name, duration and date may differ even when the picture stays the same.
    update();
}

void RecentProjectCard::showEvent(QShowEvent* event)
{
    HoverButton::showEvent(event);
    // Showing the card again after it was hidden keeps the picture it has.
    if (!loadedOnce_)
        loadThumbnail();
}

void RecentProjectCard::loadThumbnail()
{
    loadedOnce_ = true;
    // Numbers this read and outdates the earlier ones. If read 1 is still running when read 2
    // starts, newestLoad_ is 2, so read 1 ends with load 1 and is dropped. Counting before the
    // check for a file means that an entry without a picture also cancels a read under way.
    const std::uint64_t load = ++newestLoad_;
    const std::optional<std::filesystem::path> file = store_.thumbnailFile(project_);
    // Taken before the read starts: if the file is rewritten meanwhile, its time will differ from
    // this one and the next setProject() reads it again.
    loadedWriteTime_ = thumbnailWriteTime(file);
    if (!file) {
        setThumbnail({});
        return;
    }
    // The reader and the path are copied into the task, which may still be running after the card
    // is destroyed.
    QFuture<QImage> reading = QtConcurrent::run(&thumbnailReads(), [reader = reader_, file = *file] { return reader(file); });
    // Bound to the card: a card that is gone hears nothing of it.
    reading.then(this, [this, load](QImage image) {
        // Runs on the card's thread, the same one that changes newestLoad_, so the counter needs
        // no lock.
        if (load == newestLoad_)
            setThumbnail(std::move(image));
    });
}

QThreadPool& RecentProjectCard::thumbnailReads()
{
    // Two at least, so a newer read of a card never waits behind a slow older one.
    static QThreadPool pool;
    // The initialiser of a local static runs once, even with several callers, so the thread count
    // is set before the pool is first returned and not again.
    static const bool sized = [] {
        pool.setMaxThreadCount(std::max(2, usableProcessors()));
        return true;
    }();
    (void)sized;
    return pool;
}

void RecentProjectCard::setThumbnail(QImage image)
{
    // Going from no picture to no picture changes nothing on screen, so no signal is sent. A null
    // image over an existing picture does go through and brings the placeholder back.
    if (image.isNull() && thumbnail_.isNull())
        return;
    thumbnail_ = std::move(image);
    update();
    emit thumbnailChanged();
}

QString RecentProjectCard::durationText() const { return RecentProjectText::durationLabel(project_.durationSeconds); }

QString RecentProjectCard::dateText() const { return RecentProjectText::relativeDate(project_.lastOpened, now_()); }

QString RecentProjectCard::accessibleValue() const { return QStringLiteral("%1, %2").arg(durationText(), dateText()); }

int RecentProjectCard::heightForWidth(int width) const
{
    // Must be the margin paintEvent() uses. At 180 wide it is ceil(2.7) + 1 = 4, which leaves 156
    // inside the padding and a plate 156 / 1.6 = 97.5 tall.
    const double margin = cardGrowthMargin(width);
    const double inner = width - 2 * margin - 2 * kCardPadding;
    const double texts = QFontMetricsF(cardNameFont()).height() + kCardSpacing + QFontMetricsF(cardMetaFont()).height();
    return static_cast<int>(std::ceil(2 * margin + 2 * kCardPadding + inner / thumbnailAspect + kCardSpacing + texts));
}

// The grid's area places cards with setGeometry(), so this size does not decide how large they are
// there.
QSize RecentProjectCard::sizeHint() const { return {180, heightForWidth(180)}; }

void RecentProjectCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double hover = hoverProgress();
    const QRectF whole(rect());
    const double scale = 1 + (hoverScale - 1) * hover;
    // Moves the centre to the origin, scales, and moves it back, so the card grows evenly on all
    // sides instead of away from its top left corner.
    painter.translate(whole.center());
    painter.scale(scale, scale);
    painter.translate(-whole.center());

    const double margin = cardGrowthMargin(whole.width());
    // Drawn smaller than the widget, since painting is clipped to the widget: at 180 wide the card
    // is 172, and 172 * 1.03 = 177.16 still fits.
    const QRectF card = whole.adjusted(margin, margin, -margin, -margin);
    QPainterPath background;
    background.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    painter.fillPath(background, whiteAt(0.03 + 0.05 * hover));
    // Focus replaces the border colour outright; otherwise the border brightens with the hover,
    // from 0.06 to 0.18.
    painter.setPen(QPen(hasFocus() ? Brand::primary() : whiteAt(0.06 + 0.12 * hover), 1));
    painter.drawPath(background);

    const QRectF inner = card.adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding);
    const QRectF plate(inner.left(), inner.top(), inner.width(), inner.width() / thumbnailAspect);
    QPainterPath plateShape;
    plateShape.addRoundedRect(plate, kPlateRadius, kPlateRadius);
    QLinearGradient gradient(plate.topLeft(), plate.bottomLeft());
    gradient.setColorAt(0, Brand::surfaceHigh());
    gradient.setColorAt(1, Brand::surface());
    painter.fillPath(plateShape, gradient);
    if (!thumbnail_.isNull()) {
        // Filling the plate with the picture's own shape, cut at its edges.
        const QSizeF fitted = QSizeF(thumbnail_.size()).scaled(plate.size(), Qt::KeepAspectRatioByExpanding);
        // Centred, so the overflow is cut equally at both ends: on a plate of 156 by 97.5, a 1920
        // by 1080 picture becomes about 173.3 by 97.5 and loses some 8.7 on the left and right.
        const QRectF target(plate.center().x() - fitted.width() / 2, plate.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        // The clip has to be undone before the texts are drawn, as they lie below the plate and
        // would be cut away.
        painter.save();
        painter.setClipPath(plateShape);
        painter.drawImage(target, thumbnail_);
        painter.restore();
    } else {
        const double side = 28;
        painter.drawPixmap(QPointF(plate.center().x() - side / 2, plate.center().y() - side / 2),
                           Symbols::pixmap("video.fill", side, whiteAt(0.3), devicePixelRatioF()));
    }

    const QFontMetricsF nameMetrics(cardNameFont());
    // Stacked downwards from the plate in the order heightForWidth() sums them.
    const QRectF nameBox(inner.left(), plate.bottom() + kCardSpacing, inner.width(), nameMetrics.height());
    painter.setFont(cardNameFont());
    painter.setPen(Qt::white);
    painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, nameMetrics.elidedText(text(), Qt::ElideRight, inner.width()));

    const QFontMetricsF metaMetrics(cardMetaFont());
    const QRectF metaBox(inner.left(), nameBox.bottom() + kCardSpacing, inner.width(), metaMetrics.height());
    // Worked out at each repaint, so the age shown is as old as the last painting; no timer here
    // refreshes it.
    const QString meta = durationText() + QStringLiteral("  \u2022  ") + dateText();
    painter.setFont(cardMetaFont());
    painter.setPen(whiteAt(0.5));
    painter.drawText(metaBox, Qt::AlignLeft | Qt::AlignVCenter, metaMetrics.elidedText(meta, Qt::ElideRight, inner.width()));
}
