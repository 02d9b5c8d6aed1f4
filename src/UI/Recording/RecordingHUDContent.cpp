/*
 * Builds the recording panel's card, with the running time and a Stop button, and in the full form
 * also the pulsing mark and a hotkey hint. A timer drives tick(), which works out the elapsed time
 * from the recording phase in AppState and hands it to showTime(). Stop goes straight to the
 * recording object, and the card does not change its own state on it. The mouse handlers let the
 * card move its window, by the window system where that works and otherwise by hand.
 */
#include "UI/Recording/RecordingHUDContent.h"

#include "App/AppState.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedFormat.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Recording/PulsingRecordMark.h"
#include "UI/Recording/RecordingTimecode.h"
#include "UI/Controls/SymbolTextButton.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Between the card and the panel's transparent edge.
constexpr int kPanelInset = 2;

} // namespace

RecordingHUDContent::RecordingHUDContent(AppState& state, Form form, QWidget* parent)
    : QWidget(parent), state_(state), form_(form), ticker_(new QTimer(this))
{
    setObjectName(QStringLiteral("RecordingHUDContent"));
    const bool full = form_ == Form::full;
    auto* column = new QVBoxLayout(this);
    // The inset is added because paintEvent() draws the card that much inside the widget; the
    // contents keep their 16 or 10 px from the card's edge.
    const int across = (full ? 16 : 10) + kPanelInset;
    const int down = (full ? 12 : 6) + kPanelInset;
    column->setContentsMargins(across, down, across, down);
    column->setSpacing(4);

    auto* main = new QHBoxLayout;
    main->setSpacing(full ? 14 : 10);
    if (full)
        main->addWidget(new PulsingRecordMark({.ringDiameter = 28, .ringWidth = 2, .ringOpacity = 0.4, .dotDiameter = 18}, this));
    time_ = textLabel({}, systemFont(TextRole::title3, FontDesign::monospaced, QFont::DemiBold), Qt::white, this);
    time_->setObjectName(QStringLiteral("hudTime"));
    // The compact card is made to its size once: wide enough for hours, so Stop never moves.
    time_->setMinimumWidth(full ? 110 : QFontMetrics(time_->font()).horizontalAdvance(QStringLiteral("0:00:00")));
    time_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    main->addWidget(time_);
    // Takes up the spare width, which holds Stop at the right edge.
    main->addStretch(1);
    stop_ = new SymbolTextButton({.symbol = "stop.fill",
                                  .font = systemFont(TextRole::body, FontDesign::standard, QFont::DemiBold),
                                  .fill = Brand::destructive(),
                                  .spacing = 6,
                                  .padding = QMarginsF(14, 7, 14, 7),
                                  .cornerRadius = 8},
                                 localizedText("hud.stop"), this);
    stop_->setObjectName(QStringLiteral("hudStop"));
    stop_->setAccessibleName(localizedText("recording.stopButton"));
    stop_->setAccessibleDescription(localizedText("recording.stopButton.hint"));
    // The recording ends where Stop goes down: the release would add the time the button
    // is held, and a press dragged off the button still meant to stop.
    connect(stop_, &QAbstractButton::pressed, this, [this] { (void)state_.recording().stopCapture(); });
    main->addWidget(stop_);
    column->addLayout(main);

    if (full) {
        auto* hint = new QHBoxLayout;
        hint->setContentsMargins(30, 0, 0, 0);
        hint->setSpacing(4);
        auto* glyph = new QLabel(this);
        glyph->setPixmap(Symbols::pixmap("command", 8, whiteAt(0.55), devicePixelRatioF()));
        hint->addWidget(glyph);
        QFont hintFont = systemFont(TextRole::caption2, FontDesign::standard, QFont::Medium);
        // Replaces the size that came with the text role; family and weight stay.
        hintFont.setPixelSize(9);
        QLabel* hintText = textLabel(localizedText("hud.zoomHotkeyHint"), hintFont, whiteAt(0.55), this);
        hintText->setObjectName(QStringLiteral("hudHint"));
        hint->addWidget(hintText);
        hint->addStretch(1);
        column->addLayout(hint);
    }

    // The first timeout comes only after a whole interval, so the label is filled here. In the
    // compact form the text also counts towards the size hint.
    showTime();
    ticker_->setObjectName(QStringLiteral("hudTicker"));
    ticker_->setInterval(tickInterval);
    connect(ticker_, &QTimer::timeout, this, &RecordingHUDContent::tick);
    ticker_->start();
}

QString RecordingHUDContent::timeText() const { return time_->text(); }

// The full form has a fixed size. The compact one takes what its layout asks for, so its fonts,
// margins and the translated Stop label all affect the panel.
QSize RecordingHUDContent::panelSize() const
{
    return form_ == Form::full ? QSize(panelWidth, panelHeight) : sizeHint();
}

void RecordingHUDContent::tick()
{
    // get_if gives null in every phase but Recording. The ticker keeps running then, and the last
    // time shown stays.
    const auto* recording = std::get_if<RecordingPhase::Recording>(&state_.recording().phase().value);
    if (!recording)
        return;
    // Worked out afresh from the start time instead of adding up intervals, so late or skipped
    // ticks cause no drift.
    elapsed_ = std::chrono::duration<double>(state_.environment().clock.wall() - recording->startedAt).count();
    showTime();
}

void RecordingHUDContent::showTime()
{
    const QString shown = hudTimecodeString(elapsed_);
    time_->setText(shown);
    time_->setAccessibleName(localizedFormat(localizedString("hud.recordingTime"), shown.toStdString()));
}

void RecordingHUDContent::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half pixel puts the 1 px outline on whole pixels: the left edge at 2.5 is painted from 2
    // to 3.
    card.addRoundedRect(QRectF(rect()).adjusted(kPanelInset + 0.5, kPanelInset + 0.5, -kPanelInset - 0.5, -kPanelInset - 0.5),
                        Brand::Radius::lg, Brand::Radius::lg);
    // A dark, mostly opaque fill stands in for a blurred backdrop.
    painter.fillPath(card, QColor::fromRgbF(0.11f, 0.11f, 0.14f, 0.88f));
    painter.setPen(QPen(whiteAt(0.08), 1));
    painter.drawPath(card);
}

void RecordingHUDContent::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The handle is null until the window has a native one. When the system takes over the move,
    // dragOffset_ stays unset and mouseMoveEvent() does nothing.
    QWindow* handle = window()->windowHandle();
    if (handle && handle->startSystemMove())
        return;
    // Remembers where the window was gripped: pointer at (500, 300) and window at (450, 280) give
    // (50, 20), so a pointer moved to (510, 300) puts the window at (460, 280).
    dragOffset_ = event->globalPosition().toPoint() - window()->pos();
}

void RecordingHUDContent::mouseMoveEvent(QMouseEvent* event)
{
    if (dragOffset_)
        window()->move(event->globalPosition().toPoint() - *dragOffset_);
}

void RecordingHUDContent::mouseReleaseEvent(QMouseEvent* event)
{
    // The release of any button ends a drag by hand; without the reset, later moves would go on
    // dragging the window.
    dragOffset_.reset();
    QWidget::mouseReleaseEvent(event);
}
