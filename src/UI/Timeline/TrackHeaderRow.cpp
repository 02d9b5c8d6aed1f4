/*
 * Draws one track's header and turns mouse input on it into signals, without changing the track
 * itself. The row holds a copy of its track, and showTrack derives every icon, label and colour
 * from that copy, so a click shows its effect only once setTrack brings a changed track. The
 * resize grip lies over the row's bottom edge, outside the layout, and reports vertical travel
 * that the row passes on.
 */
#include "UI/Timeline/TrackHeaderRow.h"

#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Timeline/TrackLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

// Shared by the layout and fittingWidth, so that the width asked for counts the same spacer that
// is laid out.
constexpr int kSpacerWidth = 4;

QToolButton* makeToggle(QWidget* parent)
{
    auto* toggle = new QToolButton(parent);
    toggle->setAutoRaise(true);
    toggle->setFocusPolicy(Qt::NoFocus);
    toggle->setFixedSize(12, 18);
    toggle->setIconSize(QSize(10, 10));
    return toggle;
}

// A toggle's symbol, colour and the key of its accessible label ("Mute %1": the track's name).
struct ToggleLook {
    // The view points at a string literal, so the symbol getters can return it after the
    // ToggleLook they took it from is gone.
    std::string_view symbol;
    QColor color;
    const char* labelKey;
};

// The icon shows the present state while the label names what a click would do: a muted track gets
// the slashed speaker and the "unmute" label. The pixmap is made for the toggle's device pixel
// ratio to stay sharp on dense screens.
void showToggle(QToolButton& toggle, const ToggleLook& look, const QString& trackName, const char* hintKey)
{
    toggle.setIcon(QIcon(Symbols::pixmap(look.symbol, 10, look.color, toggle.devicePixelRatioF())));
    toggle.setAccessibleName(localizedText(look.labelKey).arg(trackName));
    toggle.setAccessibleDescription(localizedText(hintKey));
    toggle.setToolTip(toggle.accessibleName());
}

ToggleLook muteLook(bool muted)
{
    return muted ? ToggleLook{"speaker.slash.fill", Brand::destructive(), "timeline.trackHeader.unmute"}
                 : ToggleLook{"speaker.wave.2.fill", whiteAt(0.55), "timeline.trackHeader.mute"};
}

ToggleLook lockLook(bool locked)
{
    return locked ? ToggleLook{"lock.fill", Brand::warning(), "timeline.trackHeader.unlock"} : ToggleLook{"lock.open", whiteAt(0.55), "timeline.trackHeader.lock"};
}

ToggleLook visibilityLook(bool visible)
{
    return visible ? ToggleLook{"eye", whiteAt(0.55), "timeline.trackHeader.hide"} : ToggleLook{"eye.slash", Brand::destructive(), "timeline.trackHeader.show"};
}

// Decides both whether the visibility toggle is shown and whether fittingWidth counts it, so the
// two agree.
bool hasVisibility(Timeline::TrackKind kind)
{
    return kind == Timeline::TrackKind::video || kind == Timeline::TrackKind::overlay;
}

} // namespace

TrackResizeGrip::TrackResizeGrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TrackResizeGrip"));
    setFixedHeight(gripHeight);
}

void TrackResizeGrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(12, (height() - 1.5) / 2, width() - 24, 1.5), whiteAt(0.18));
}

void TrackResizeGrip::enterEvent(QEnterEvent* event)
{
    // Each push on entering is matched by one pop on leaving; losing either would leave the depth
    // wrong.
    cursors_.push(Qt::SizeVerCursor);
    QWidget::enterEvent(event);
}

void TrackResizeGrip::leaveEvent(QEvent* event)
{
    cursors_.pop();
    QWidget::leaveEvent(event);
}

void TrackResizeGrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Measured in global coordinates because the grip moves with the row's bottom edge during the
    // drag, which would shift a local position under a resting pointer. A press at 400 and a move
    // to 430 report 30.
    pressY_ = event->globalPosition().y();
    emit resizeChanged(0);
}

void TrackResizeGrip::mouseMoveEvent(QMouseEvent* event)
{
    // Holds a value only from a left press to its release, so other moves report nothing.
    if (pressY_)
        emit resizeChanged(event->globalPosition().y() - *pressY_);
}

void TrackResizeGrip::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button in mid-drag does not end the drag.
    if (event->button() != Qt::LeftButton || !pressY_)
        return QWidget::mouseReleaseEvent(event);
    pressY_.reset();
    emit resizeEnded();
}

TrackHeaderRow::TrackHeaderRow(const Timeline::Track& track, QWidget* parent)
    : QWidget(parent),
      track_(track),
      symbol_(new QLabel(this)),
      name_(new ElidedLabel(1, Qt::ElideRight, this)),
      mute_(makeToggle(this)),
      lock_(makeToggle(this)),
      visibility_(makeToggle(this)),
      grip_(new TrackResizeGrip(this))
{
    setObjectName(QStringLiteral("TrackHeaderRow"));
    symbol_->setFixedWidth(14);
    symbol_->setAlignment(Qt::AlignCenter);
    name_->setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::DemiBold));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    row->addWidget(symbol_);
    // The stretch of 1 gives the name all the width left over, so in a narrow row it is the name
    // that gets shortened, not the toggles.
    row->addWidget(name_, 1, Qt::AlignVCenter);
    row->addSpacing(kSpacerWidth);
    row->addWidget(mute_);
    row->addWidget(lock_);
    row->addWidget(visibility_);
    grip_->setAccessibleDescription(localizedText("timeline.trackHeader.dragChangeTrackRow"));
    connect(mute_, &QToolButton::clicked, this, &TrackHeaderRow::muteClicked);
    connect(lock_, &QToolButton::clicked, this, &TrackHeaderRow::lockClicked);
    connect(visibility_, &QToolButton::clicked, this, &TrackHeaderRow::visibilityClicked);
    connect(grip_, &TrackResizeGrip::resizeChanged, this, &TrackHeaderRow::resizeChanged);
    connect(grip_, &TrackResizeGrip::resizeEnded, this, &TrackHeaderRow::resizeEnded);
    // Called directly, since setTrack would return early for the track already stored.
    showTrack();
}

void TrackHeaderRow::setTrack(const Timeline::Track& track)
{
    if (track == track_)
        return;
    track_ = track;
    showTrack();
}

int TrackHeaderRow::fittingWidth() const
{
    // The row's parts side by side (the spacer of 4 among them), the name at its whole width;
    // counted from the track, as a row not yet shown has every part hidden.
    const auto* row = static_cast<const QHBoxLayout*>(layout());
    const QMargins margins = row->contentsMargins();
    const bool visibility = hasVisibility(track_.kind);
    const int parts = visibility ? 6 : 5;   // symbol, name, spacer, mute, lock (and visibility)
    // For a video row this is 20 of margins, 14 for the symbol, 4 for the spacer, 36 for three
    // toggles and 30 for five gaps, 104 in all, plus the name: a name 80 pixels wide asks for 184.
    // An audio row has one toggle and one gap fewer, so 86 plus the name.
    return margins.left() + margins.right() + symbol_->width() + QFontMetrics(name_->font()).horizontalAdvance(name_->text())
           + kSpacerWidth + mute_->width() + lock_->width() + (visibility ? visibility_->width() : 0)
           + row->spacing() * (parts - 1);
}

std::string_view TrackHeaderRow::muteSymbol() const { return muteLook(track_.muted).symbol; }
std::string_view TrackHeaderRow::lockSymbol() const { return lockLook(track_.locked).symbol; }
std::string_view TrackHeaderRow::visibilitySymbol() const { return visibilityLook(track_.visible).symbol; }

void TrackHeaderRow::showTrack()
{
    const QString name = QString::fromStdString(track_.name);
    symbol_->setPixmap(Symbols::pixmap(trackSymbol(track_.kind), 12, trackTint(track_.kind), devicePixelRatioF()));
    name_->setText(name);
    name_->setColor(whiteAt(track_.muted ? 0.4 : 1));
    showToggle(*mute_, muteLook(track_.muted), name, "timeline.trackHeader.toggleMute");
    showToggle(*lock_, lockLook(track_.locked), name, "timeline.trackHeader.toggleLock");
    showToggle(*visibility_, visibilityLook(track_.visible), name, "timeline.trackHeader.toggleVisibility");
    // A hidden toggle takes no room in the layout, which leaves more of the row to the name.
    visibility_->setVisible(hasVisibility(track_.kind));
    grip_->setAccessibleName(localizedText("timeline.trackHeader.resizeRow").arg(name));
    update();
}

void TrackHeaderRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath back;
    back.addRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 6, 6);
    // A copy, because trackTint returns a const reference and the faint alpha is wanted only for
    // this background.
    QColor tint = trackTint(track_.kind);
    tint.setAlphaF(0.08f);
    painter.fillPath(back, tint);
}

void TrackHeaderRow::resizeEvent(QResizeEvent* event)
{
    // No layout manages the grip, so it is placed again at every resize: in a row 40 pixels high
    // it starts at 34. Raising it lets it take presses along that edge ahead of the widgets it
    // overlaps.
    grip_->setGeometry(0, height() - TrackResizeGrip::gripHeight, width(), TrackResizeGrip::gripHeight);
    grip_->raise();
    QWidget::resizeEvent(event);
}
