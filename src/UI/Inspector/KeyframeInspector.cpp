/*
 * Shows the keyframes of a clip, one block per animatable property, and lets the user add and
 * delete them. The blocks are built once; setClip() then stores a clip and has showBlock() bring
 * each block up to date, rebuilding the details of the one that is open. Buttons never edit the
 * stored clip: they hand a mutation to onUpdate, and the panel shows the result when setClip() is
 * next called. Key times are in the clip's source time throughout, so the playhead is converted on
 * the way in and the graph converts back.
 */
#include "UI/Controls/RoundedPanel.h"
#include "UI/Inspector/KeyframeInspector.h"

#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Inspector/InspectorParts.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Controls/SectionHeader.h"
#include "UI/Sheets/SheetChrome.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The length is passed along because a string_view need not end in a null character.
QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QToolButton* symbolButton(std::string_view symbol, double size, const QColor& color, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(QIcon(Symbols::pixmap(symbol, size, color, parent ? parent->devicePixelRatioF() : 1.0)));
    button->setIconSize(QSize(static_cast<int>(size), static_cast<int>(size)));
    button->setAccessibleName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    return button;
}

// The pointer leads into the clip's own map, so it must not outlive the clip or a change to its
// tracks. Null means the property has no entry.
const KeyframeTrack<double>* trackOf(const Clip& clip, AnimatablePropertyID property)
{
    const auto found = clip.animations.tracks.find(property);
    return found == clip.animations.tracks.end() ? nullptr : &found->second;
}

// An entry whose track is empty counts as not keyed, the same as no entry at all.
bool hasKeyframes(const Clip& clip, AnimatablePropertyID property)
{
    const KeyframeTrack<double>* track = trackOf(clip, property);
    return track && !track->isEmpty();
}

} // namespace

// The new key takes the value the track already has at that time, so it starts out on the existing
// curve; the first key of a property takes the property's default. The time must already be in the
// clip's source time.
void addKeyframe(AnimationBag& animations, AnimatablePropertyID property, ProjectTime at)
{
    const double fallback = defaultValue(property);
    KeyframeTrack<double>& track = animations.tracks[property];   // made empty when absent
    const double value = track.isEmpty() ? fallback : track.value(at, fallback);
    track.insert({at, value, EasingCurve::cinematic});
}

std::string KeyframeInspector::formatTime(double seconds)
{
    // 2^63 itself does not fit; every double below it truncates into 64 bits.
    constexpr double limit = 9223372036854775808.0;
    // Casting a double that is not finite or does not fit into 64 bits is undefined, so this test
    // has to come before the casts below. The lower bound is inclusive because -2^63 itself fits.
    if (!std::isfinite(seconds) || !(std::trunc(seconds) >= -limit && std::trunc(seconds) < limit))
        return "--:--.--";
    const auto whole = static_cast<std::int64_t>(seconds);
    // Truncated, not rounded: 75.5 gives whole 75, hundredths 50 and minutes 1, shown as
    // "1:15.50", while 1.999 shows "0:01.99".
    const auto hundredths = static_cast<std::int64_t>((seconds - static_cast<double>(whole)) * 100);
    const std::int64_t minutes = whole / 60;
    return fmt::format("{}:{:02d}.{:02d}", minutes, whole - minutes * 60, hundredths);
}

std::string KeyframeInspector::formatPropertyValue(double value, AnimatablePropertyID property)
{
    // Stored values are scaled only for opacity, where 0.5 reads "50%". Exposure always carries
    // its sign, so 0.5 reads "+0.50 EV". The properties that merely break share the plain two
    // decimals below.
    switch (property) {
    case AnimatablePropertyID::opacity: return fmt::format("{:.0f}%", value * 100);
    case AnimatablePropertyID::scale: return fmt::format("{:.2f}x", value);
    case AnimatablePropertyID::rotation: return fmt::format("{:.1f}°", value);
    case AnimatablePropertyID::exposure: return fmt::format("{:+.2f} EV", value);
    case AnimatablePropertyID::blur: return fmt::format("{:.1f} px", value);
    case AnimatablePropertyID::positionX:
    case AnimatablePropertyID::positionY:
    case AnimatablePropertyID::contrast:
    case AnimatablePropertyID::saturation: break;
    }
    return fmt::format("{:.2f}", value);
}

// Maps a key to a spot in the graph, with the highest value at the top. With sourceIn 2 s, speed 2
// and a timeline length of 4 s, a key at 6 s lies (6 - 2) / 2 = 2 s into the clip, so x is half
// the width. A value of 0.75 in a range of 0 to 1 gives y = 60 * 0.25 = 15 at height 60. The lower
// limits on speed and duration prevent a division by zero.
QPointF MiniCurveView::point(const Keyframe<double>& keyframe, const Clip& clip, ClosedRange valueRange, QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    // Keys are kept in the clip's source time; the graph spans its timeline length.
    const double intoClip = (keyframe.time - clip.sourceIn).seconds / std::max(clip.speed, 0.01);
    const double x = w * (intoClip / std::max(clip.timelineDuration().seconds, 0.001));
    const double span = valueRange.upperBound - valueRange.lowerBound;
    // A range without extent would divide by zero; its keys sit at mid height instead.
    const double n = span > 0 ? (keyframe.value - valueRange.lowerBound) / span : 0.5;
    const double y = h * (1 - n);
    // The margin of 3 matches the dot radius in paintEvent(), so no dot is cut off. Keys outside
    // the visible part of the clip are pinned to the nearest side rather than hidden. Below a
    // width of 6 the outer max wins and x stays 3.
    return {std::max(std::min(x, w - 3), 3.0), std::max(std::min(y, h - 3), 3.0)};
}

MiniCurveView::MiniCurveView(const Clip& clip, const KeyframeTrack<double>& track, ClosedRange valueRange, QWidget* parent)
    : QWidget(parent), clip_(clip), track_(track), valueRange_(valueRange)
{
    setObjectName(QStringLiteral("MiniCurveView"));
    setFixedHeight(60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Worked out from the current size on each call, so the positions follow a resize without any
// cache to renew.
std::vector<QPointF> MiniCurveView::points() const
{
    std::vector<QPointF> positions;
    for (const Keyframe<double>& keyframe : track_.keyframes())
        positions.push_back(point(keyframe, clip_, valueRange_, QSizeF(size())));
    return positions;
}

void MiniCurveView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(plate, whiteAt(0.03));
    painter.setPen(QPen(whiteAt(0.06), 0.5));
    // The 0.5 wide pen straddles its path, so an inset of 0.25 keeps the whole stroke inside the
    // widget; the radius shrinks by the same amount, from 4 to 3.75, to stay parallel to the
    // plate.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 3.75, 3.75);

    const std::vector<QPointF> positions = points();
    if (drawsLine()) {
        QPainterPath line;
        // front() needs at least one position, so drawsLine() must not be true for a track without
        // keys.
        line.moveTo(positions.front());
        for (std::size_t i = 1; i < positions.size(); ++i)
            line.lineTo(positions[i]);
        painter.setPen(QPen(withOpacity(Brand::primary(), 0.6), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(line);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::primary());
    // Drawn after the line so that the dots cover its joints.
    for (const QPointF& dot : positions)
        painter.drawEllipse(dot, 3, 3);
}

KeyframeInspector::KeyframeInspector(const Clip& clip, ClipUpdate onUpdate, std::function<double()> playhead)
    : InspectorPanel(std::move(onUpdate)), clip_(clip), playhead_(std::move(playhead)), empty_(new QWidget)
{
    setObjectName(QStringLiteral("KeyframeInspector"));
    column().setSpacing(14);
    column().addWidget(sectionHeader(localizedText("inspector.keyframe.header")));

    empty_->setObjectName(QStringLiteral("KeyframeEmptyState"));
    auto* centred = new QVBoxLayout(empty_);
    centred->setContentsMargins(0, 8, 0, 0);
    centred->setSpacing(10);
    centred->addWidget(new SheetDecoration("diamond", 24, whiteAt(0.25), empty_), 0, Qt::AlignHCenter);
    QLabel* note = textLabel(localizedText("inspector.keyframe.noKeyframesYetTap"),
                             systemFont(TextRole::caption), whiteAt(0.4), empty_);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignHCenter);
    centred->addWidget(note);
    column().addWidget(empty_);

    for (const AnimatablePropertyID property : allCases<AnimatablePropertyID>())
        makeBlock(property);
    // Must come last: showBlock() dereferences the header, symbol, count and buttons that
    // makeBlock() creates for each property.
    setClip(clip);
}

// Builds the parts of a block that last as long as the panel: the header with its buttons and an
// empty details column. What depends on the clip is left to showBlock(). The property's numeric
// value is its index into blocks_, so the enum's values and the size of blocks_ have to agree.
void KeyframeInspector::makeBlock(AnimatablePropertyID property)
{
    Block& block = blocks_[static_cast<std::size_t>(property)];
    const QString name = text(displayName(property));
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("KeyframeProperty") + name);
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);

    auto* header = new RoundedPanel({.fill = QColor(), .radius = 6});
    block.header = header;
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(10, 7, 10, 7);
    line->setSpacing(8);
    block.symbol = new QLabel(header);
    block.symbol->setFixedWidth(18);
    block.symbol->setAlignment(Qt::AlignCenter);
    block.symbol->setAccessibleName({});
    line->addWidget(block.symbol);
    line->addWidget(textLabel(name, systemFont(TextRole::caption, FontDesign::standard, QFont::Medium), whiteAt(0.85), header));
    line->addStretch();
    block.count = textLabel({}, systemFont(TextRole::caption2, FontDesign::monospaced), whiteAt(0.4), header);
    line->addWidget(block.count);
    block.expand = symbolButton("chevron.down", 10, whiteAt(0.4), localizedText("inspector.keyframe.toggleKeyframeDetails"), header);
    connect(block.expand, &QAbstractButton::clicked, this, [this, property] { toggle(property); });
    line->addWidget(block.expand);
    block.add = symbolButton("diamond.fill", 10, Brand::primary(), localizedText("inspector.keyframe.addKeyframe").arg(name), header);
    block.add->setToolTip(localizedText("inspector.keyframe.addKeyframePlayhead"));
    connect(block.add, &QAbstractButton::clicked, this, [this, property] {
        // The playhead is read once, at the click, and the mutation carries the resulting time by
        // value. It edits the clip it is given, not clip_, so it does not depend on the panel when
        // it runs.
        const ProjectTime at = currentTime();
        onUpdate([property, at](Clip& changed) { addKeyframe(changed.animations, property, at); });
    });
    line->addWidget(block.add);
    stack->addWidget(header);

    block.details = new QWidget;
    block.detailsColumn = new QVBoxLayout(block.details);
    block.detailsColumn->setContentsMargins(0, 0, 0, 4);
    block.detailsColumn->setSpacing(6);
    stack->addWidget(block.details);
    column().addWidget(holder);
}

// Without a playhead function the answer is time zero itself, with no conversion through the clip.
ProjectTime KeyframeInspector::currentTime() const
{
    // Keys live in the clip's source time, where the compositor evaluates them.
    return playhead_ ? clip_.sourceTime(ProjectTime{playhead_()}) : ProjectTime::zero;
}

void KeyframeInspector::setClip(const Clip& clip)
{
    InspectorPanel::setClip(clip);
    // Stored before the blocks are shown, since showBlock() reads clip_ and not the argument.
    // expanded_ is left alone, so an open property stays open when another clip with keys for it
    // arrives.
    clip_ = clip;
    empty_->setVisible(clip.animations.isEmpty());
    for (const AnimatablePropertyID property : allCases<AnimatablePropertyID>())
        showBlock(property);
}

void KeyframeInspector::showBlock(AnimatablePropertyID property)
{
    Block& block = blocks_[static_cast<std::size_t>(property)];
    const bool keyed = hasKeyframes(clip_, property);
    // An open property that loses its last key closes here, but expanded_ still names it, so its
    // details open again as soon as it has a key.
    const bool expanded = keyed && expanded_ == property;
    block.header->setFill(whiteAt(keyed ? 0.06 : 0.03));
    block.symbol->setPixmap(Symbols::pixmap(icon(property), 12, keyed ? Brand::primary() : whiteAt(0.5), devicePixelRatioF()));
    block.count->setVisible(keyed);
    block.count->setText(keyed ? QString::number(trackOf(clip_, property)->count()) : QString());
    block.expand->setVisible(keyed);
    block.expand->setIcon(QIcon(Symbols::pixmap(expanded_ == property ? "chevron.up" : "chevron.down", 10, whiteAt(0.4),
                                                devicePixelRatioF())));

    dropWidgets(*block.detailsColumn);
    // These pointed at widgets that dropWidgets() has just given up for deletion. They are cleared
    // before the early return, so a closed block keeps no pointer to them.
    block.curve = nullptr;
    block.lines.clear();
    block.deletes.clear();
    block.removeAll = nullptr;
    block.details->setVisible(expanded);
    if (!expanded)
        return;

    // The dereference relies on the return above: expanded implies keyed, and keyed means the
    // track exists and has a key.
    const KeyframeTrack<double>& track = *trackOf(clip_, property);
    auto* graph = new QWidget;
    auto* graphRow = new QHBoxLayout(graph);
    graphRow->setContentsMargins(4, 0, 4, 0);
    block.curve = new MiniCurveView(clip_, track, range(property), graph);
    graphRow->addWidget(block.curve);
    block.detailsColumn->addWidget(graph);

    for (const Keyframe<double>& keyframe : track.keyframes()) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("KeyframeLine"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(26, 0, 10, 0);
        line->setSpacing(6);
        auto* mark = new SheetDecoration("diamond", 8, withOpacity(Brand::primary(), 0.6), row);
        mark->setFixedWidth(18);
        line->addWidget(mark);
        const QFont mono = systemFont(TextRole::caption2, FontDesign::monospaced);
        // This is the key's source time, not its place on the timeline: in a clip whose sourceIn
        // is 2 s, a key on the first frame reads "0:02.00".
        QLabel* time = textLabel(QString::fromStdString(formatTime(keyframe.time.seconds)), mono, whiteAt(0.6), row);
        QLabel* value = textLabel(QString::fromStdString(formatPropertyValue(keyframe.value, property)), mono, whiteAt(0.5), row);
        line->addWidget(time);
        line->addWidget(value);
        line->addStretch();
        QToolButton* remove = symbolButton("xmark", 9, whiteAt(0.3), localizedText("inspector.keyframe.deleteKeyframe"), row);
        // Copied because the button outlives the loop and its keyframe reference. The time is also
        // what identifies the key to remove.
        const ProjectTime at = keyframe.time;
        connect(remove, &QAbstractButton::clicked, this, [this, property, at] {
            onUpdate([property, at](Clip& changed) {
                const auto found = changed.animations.tracks.find(property);
                // The clip being changed is looked up afresh and may no longer have this track;
                // then the mutation leaves it as it is.
                if (found == changed.animations.tracks.end())
                    return;
                found->second.remove(at);
                // Deleting the last key takes the map entry with it, so no empty track is left
                // behind.
                if (found->second.isEmpty())
                    changed.animations.tracks.erase(found);
            });
        });
        line->addWidget(remove);
        block.lines.emplace_back(time, value);
        block.deletes.push_back(remove);
        block.detailsColumn->addWidget(row);
    }

    auto* removeRow = new QWidget;
    auto* removeLine = new QHBoxLayout(removeRow);
    removeLine->setContentsMargins(26, 0, 0, 0);
    block.removeAll = new QPushButton(localizedText("inspector.keyframe.removeAll"), removeRow);
    block.removeAll->setFont(systemFont(TextRole::caption2, FontDesign::standard, QFont::Medium));
    block.removeAll->setIcon(QIcon(Symbols::pixmap("trash", 10, Brand::destructive(), devicePixelRatioF())));
    block.removeAll->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(Brand::destructive().name()));
    block.removeAll->setCursor(Qt::PointingHandCursor);
    // Erases the whole track within a single onUpdate call, so the host receives one change
    // however many keys there were.
    connect(block.removeAll, &QPushButton::clicked, this,
            [this, property] { onUpdate([property](Clip& changed) { changed.animations.tracks.erase(property); }); });
    removeLine->addWidget(block.removeAll);
    removeLine->addStretch();
    block.detailsColumn->addWidget(removeRow);
    // Each item must be a widget: a stretch or spacer added to this column would make widget()
    // null here.
    for (int i = 0; i < block.detailsColumn->count(); ++i)
        block.detailsColumn->itemAt(i)->widget()->show();   // a layout shows them only later
}

// Keeps at most one property open. With opacity open, a click on scale closes opacity, opens scale
// and animates it; a second click on scale only closes it, without animation. expanded_ has to
// change before the showBlock() calls, which read it to decide what is open.
void KeyframeInspector::toggle(AnimatablePropertyID property)
{
    const std::optional<AnimatablePropertyID> before = expanded_;
    expanded_ = expanded_ == property ? std::nullopt : std::optional(property);
    if (before)
        showBlock(*before);
    if (!expanded_)
        return;
    showBlock(*expanded_);
    // The opened details grow into place.
    QWidget* details = blocks_[static_cast<std::size_t>(*expanded_)].details;
    if (QPropertyAnimation* running = opening()) {
        // The target is read before stop(), because an animation started with DeleteWhenStopped is
        // given up for deletion there. Stopping midway does not emit finished, so the height limit
        // of the interrupted details has to be lifted by hand or they would stay cut off.
        auto* other = static_cast<QWidget*>(running->targetObject());
        running->stop();
        other->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    // Parented to the details, so the animation cannot outlive the widget it resizes.
    opening_ = new QPropertyAnimation(details, "maximumHeight", details);
    opening_->setDuration(150);
    opening_->setEasingCurve(QEasingCurve::InOutQuad);
    opening_->setStartValue(0);
    // Measured after showBlock() has filled the details; before that the hint would not include
    // the new rows.
    opening_->setEndValue(details->sizeHint().height());
    // Lifting the limit at the end lets the details grow when keys are added later.
    connect(opening_, &QPropertyAnimation::finished, details, [details] { details->setMaximumHeight(QWIDGETSIZE_MAX); });
    opening_->start(QAbstractAnimation::DeleteWhenStopped);
}
