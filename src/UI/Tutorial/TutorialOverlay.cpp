/*
 * Runs the tour: holds the current step, paints the dimming, hole, ring and card shadow, and turns
 * clicks and keys into steps. A step picks a target rectangle from the anchors, and moveHole
 * brings the drawn hole there, as it does after anchor changes and host resizes. dismiss() fades
 * out and stores the completion, while a completion stored elsewhere hides the overlay at once.
 * visible_ says that the tour has not been ended, not that the widget is on screen.
 */
#include "UI/Tutorial/TutorialOverlay.h"

#include "Platform/Settings/UserSettings.h"
#include "UI/Design/Brand.h"
#include "UI/Design/SpringCurve.h"
#include "UI/Design/StyleKit.h"
#include "UI/Tutorial/TutorialAnchors.h"
#include "UI/Tutorial/TutorialCard.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr SpringCurve kSpotlightSpring{0.45, 0.85};
// QEasingCurve takes a plain function pointer for a custom curve, so the spring is a constant that
// this free function can reach.
qreal spotlightProgress(qreal fraction) { return kSpotlightSpring.progress(fraction); }

constexpr double kCardMaxWidth = 420;
constexpr double kCardBottom = 36;

} // namespace

QRectF TutorialOverlay::currentRect(const std::map<TutorialStep, QRectF>& anchors, TutorialStep step, QSizeF containerSize)
{
    // An anchor of 100 × 30 at (50, 20) gives 116 × 46 at (42, 12). With no usable anchor, a 1000
    // × 700 container gives the fallback at (380, 320).
    if (const auto found = anchors.find(step); found != anchors.end()) {
        const QRectF& anchor = found->second;
        if (anchor.width() > 1 && anchor.height() > 1)
            return anchor.adjusted(-8, -8, 8, 8);
    }
    return QRectF(std::max(0.0, (containerSize.width() - 240) / 2), std::max(0.0, (containerSize.height() - 60) / 2), 240, 60);
}

bool TutorialOverlay::isCompleted(const UserSettings* defaults)
{
    // Without a settings store, or without a stored value, the tour counts as not completed.
    return defaults != nullptr && defaults->boolValue(QString::fromLatin1(completedKey)).value_or(false);
}

TutorialOverlay::TutorialOverlay(const TutorialAnchors& anchors, UserSettings* defaults, QWidget& host)
    : QWidget(&host),
      anchors_(anchors),
      defaults_(defaults),
      spring_(new QVariantAnimation(this)),
      fade_(new QVariantAnimation(this)),
      opacity_(new QGraphicsOpacityEffect(this)),
      card_(new TutorialCard(this))
{
    setObjectName(QStringLiteral("TutorialOverlay"));
    setGeometry(host.rect());
    // Qt does not resize a child along with its parent, so the host's resize events are watched.
    host.installEventFilter(this);
    setGraphicsEffect(opacity_);

    QEasingCurve spring;
    spring.setCustomType(spotlightProgress);
    spring_->setEasingCurve(spring);
    spring_->setDuration(static_cast<int>(std::lround(kSpotlightSpring.settlingSeconds() * 1000)));
    connect(spring_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hole_ = value.toRectF();
        update();
    });
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { opacity_->setOpacity(value.toDouble()); });
    connect(fade_, &QVariantAnimation::finished, this, [this] {
        // The fade-in ends here too; only a fade-out finds visible_ already false.
        if (!visible_) {
            hide();
            emit finished();
        }
    });
    connect(&anchors_, &TutorialAnchors::changed, this, [this] { moveHole(true); });
    if (defaults_ != nullptr) {
        connect(defaults_, &UserSettings::valueChanged, this, [this](const QString& key) {
            if (key == QLatin1String(completedKey))
                followCompletion();
        });
    }
    connect(card_->next, &QPushButton::clicked, this, &TutorialOverlay::advance);
    connect(card_->skip, &QPushButton::clicked, this, &TutorialOverlay::dismiss);
    // Keys only while the overlay is on screen: a hidden widget's shortcuts are off.
    auto* next = new QShortcut(QKeySequence(Qt::Key_Return), this);
    connect(next, &QShortcut::activated, this, [this] {
        // During the fade-out the overlay is still on screen and its shortcuts still fire, but
        // isShown() is already false.
        if (isShown())
            advance();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (isShown())
            dismiss();
    });

    showStep();
    // Set directly, so the first hole stands in place and does not spring from an empty rectangle.
    hole_ = targetRect();
    // A tour completed earlier starts hidden while visible_ stays true, which is why isShown()
    // asks the store as well.
    setVisible(!isCompleted(defaults_));
    raise();
}

TutorialOverlay::~TutorialOverlay() = default;

bool TutorialOverlay::isShown() const { return visible_ && !isCompleted(defaults_); }

QRectF TutorialOverlay::targetRect() const { return currentRect(anchors_.rects(), step_, QSizeF(size())); }

QWidget* TutorialOverlay::card() const { return card_; }

QAbstractButton* TutorialOverlay::nextButton() const { return card_->next; }

QAbstractButton* TutorialOverlay::skipButton() const { return card_->skip; }

QString TutorialOverlay::counterText() const { return card_->counter->text(); }

void TutorialOverlay::fadeIn(const QEasingCurve& curve, std::chrono::milliseconds duration)
{
    fade_->stop();
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    fade_->setEasingCurve(curve);
    fade_->setDuration(static_cast<int>(duration.count()));
    opacity_->setOpacity(0);
    fade_->start();
}

void TutorialOverlay::advance()
{
    if (!isShown())
        return;
    if (step_ == TutorialStep::exportButton) {
        dismiss();
        return;
    }
    // Relies on exportButton being the last step: the raw values 0 to 3 that get here become 1 to
    // 4, for which step() has a value.
    step_ = *Tutorial::step(Tutorial::rawValue(step_) + 1);
    showStep();
    moveHole(true);
}

void TutorialOverlay::dismiss()
{
    if (!visible_)
        return;
    // Cleared before the store is written: the store's change signal can lead to followCompletion,
    // which would otherwise hide the overlay at once and cut the fade short.
    visible_ = false;
    fade_->stop();
    // Starts from the present opacity, so a tour dismissed at 0.4 during its fade-in goes from 0.4
    // to 0 without a jump.
    fade_->setStartValue(opacity_->opacity());
    fade_->setEndValue(0.0);
    fade_->setEasingCurve(QEasingCurve::OutQuad);
    fade_->setDuration(static_cast<int>(fadeOutDuration.count()));
    fade_->start();
    if (defaults_ != nullptr)
        defaults_->setValue(QString::fromLatin1(completedKey), true);
}

void TutorialOverlay::followCompletion()
{
    // Stored elsewhere while the tour shows: gone at once, not faded.
    if (visible_ && isCompleted(defaults_)) {
        visible_ = false;
        fade_->stop();
        hide();
        emit finished();
    }
}

void TutorialOverlay::showStep()
{
    card_->showTip(step_);
    placeCard();
}

void TutorialOverlay::moveHole(bool animated)
{
    const QRectF target = targetRect();
    // A spring stopped midway leaves hole_ where it was last drawn, and the next one sets off from
    // there.
    spring_->stop();
    if (!animated || !isVisible() || target == hole_) {
        hole_ = target;
        update();
        return;
    }
    spring_->setStartValue(hole_);
    spring_->setEndValue(target);
    spring_->start();
}

void TutorialOverlay::placeCard()
{
    const int width = static_cast<int>(std::min(kCardMaxWidth, static_cast<double>(this->width())));
    const int height = card_->heightForWidth(width);
    // In a 1000 × 700 overlay a card 200 high lands at (290, 464). Below a width of 420 the card
    // takes the full width.
    card_->setGeometry((this->width() - width) / 2, this->height() - static_cast<int>(kCardBottom) - height, width, height);
    // The overlay paints the card's shadow itself, so it must repaint when the card moves.
    update();
}

bool TutorialOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // The geometry comes first, because placeCard and targetRect both read the overlay's own
        // size.
        setGeometry(parentWidget()->rect());
        placeCard();
        moveHole(false);
    }
    return QWidget::eventFilter(watched, event);
}

// Tests the hole as it is drawn now, even mid-spring, and leaves out its rounded corners.
bool TutorialOverlay::inHole(QPointF point) const { return roundedRectPath(hole_, holeRadius).contains(point); }

void TutorialOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath dimmed;
    dimmed.addRect(QRectF(rect()));
    const QPainterPath hole = roundedRectPath(hole_, holeRadius);
    painter.fillPath(dimmed.subtracted(hole), QColor(0, 0, 0, qRound(0.72 * 255)));

    // The glow: the ring's colour fading outward over 18 pixels.
    constexpr int glowSteps = 9;
    // Strokes from 20 wide (i = 9) down to 4 (i = 1) lie over each other, each narrower and more
    // opaque than the last, so the glow is strongest at the hole's edge.
    for (int i = glowSteps; i >= 1; --i) {
        QColor glow = Brand::primary();
        glow.setAlphaF(static_cast<float>(0.55 * 0.16 * (1.0 - double(i - 1) / glowSteps)));
        painter.setPen(QPen(glow, 2.0 * i * 18.0 / glowSteps / 2.0 + 2));
        painter.drawPath(roundedRectPath(hole_, holeRadius));
    }

    // The ring: a 2-pixel border inside the hole's edge, primary to accent corner to corner.
    QLinearGradient gradient(hole_.topLeft(), hole_.bottomRight());
    gradient.setColorAt(0, Brand::primary());
    gradient.setColorAt(1, Brand::accent());
    painter.setPen(QPen(QBrush(gradient), 2));
    // With a 2-pixel pen, an inset of 1 puts the stroke's outer side on the hole's edge; the
    // radius shrinks by the same 1 to keep the corners parallel.
    painter.drawPath(roundedRectPath(hole_.adjusted(1, 1, -1, -1), holeRadius - 1));

    // The card's shadow, under the card.
    const QRectF card = card_->geometry();
    // Eight stacked layers, all shifted down by 12: the first reaches 16 beyond the card at alpha
    // 2, the last only 2 at alpha 16. The corner radius grows with the reach.
    for (int i = 8; i >= 1; --i) {
        const double spread = 32.0 * i / 8;
        painter.fillPath(roundedRectPath(card.adjusted(-spread / 2, -spread / 2 + 12, spread / 2, spread / 2 + 12), 16 + spread / 2),
                         QColor(0, 0, 0, qRound(0.5 * 255 / 8 * (1.0 - double(i - 1) / 8))));
    }
}

void TutorialOverlay::mousePressEvent(QMouseEvent* event)
{
    // The whole dimmed area takes the click; nothing under it sees it.
    pressedInHole_ = event->button() == Qt::LeftButton && inHole(event->position());
    event->accept();
}

void TutorialOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Press and release must both fall in the hole, so dragging out before letting go cancels the
    // click.
    if (pressedInHole_ && inHole(event->position()))
        advance();
    pressedInHole_ = false;
}

// An ignored wheel event would pass on to the host.
void TutorialOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }
