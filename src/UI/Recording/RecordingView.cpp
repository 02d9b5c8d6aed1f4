#include "UI/Recording/RecordingView.h"

#include "App/AppState.h"
#include "UI/Controls/ActivitySpinner.h"
#include "UI/Accessibility/Announcer.h"
#include "UI/Design/Brand.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedFormat.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Recording/PulsingRecordMark.h"
#include "UI/Recording/RecordingTimecode.h"
#include "UI/Controls/SymbolTextButton.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <string>

namespace {

// The big number in its ring. Each new number pops in at 1.4 times its size and settles
// to its own size in 0.5 s.
class CountdownDial final : public QWidget {
public:
    static constexpr double poppedScale = 1.4;

    explicit CountdownDial(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("countdownNumber"));
        setFixedSize(220, 220);
        scale_.setDuration(500);
        scale_.setEasingCurve(QEasingCurve::OutCubic);
        scale_.setStartValue(poppedScale);
        scale_.setEndValue(1.0);
        connect(&scale_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    int value() const { return value_; }
    void setValue(int value)
    {
        if (value == value_)
            return;
        value_ = value;
        setAccessibleName(localizedFormat(localizedString("recording.countdown.a11y"), value));
        // Only a change pops: the number first shown settles from the pop started on show.
        if (shown_)
            scale_.start();
        update();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        shown_ = true;
        scale_.start();
        QWidget::showEvent(event);
    }

    void hideEvent(QHideEvent* event) override
    {
        shown_ = false;
        QWidget::hideEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(width() / 2.0, height() / 2.0);
        painter.setPen(QPen(whiteAt(0.15), 6));
        painter.drawEllipse(centre, 107, 107);

        QFont font = systemFont(TextRole::largeTitle, FontDesign::rounded, QFont::Bold);
        font.setPixelSize(140);
        const double scale = scale_.state() == QAbstractAnimation::Running ? scale_.currentValue().toDouble() : 1.0;
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(-200, -110, 400, 220), Qt::AlignCenter, QString::number(value_));
    }

private:
    int value_ = -1;
    bool shown_ = false;
    QVariantAnimation scale_;
};

// "Press [Esc] to cancel", the key drawn as a key cap.
class CancelCountdownButton final : public QAbstractButton {
public:
    explicit CancelCountdownButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("cancelCountdown"));
        setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(localizedText("recording.countdown.cancel"));
        setAccessibleDescription(localizedText("recording.countdown.cancel.hint"));
        setText(pieces().join(QLatin1Char(' ')));
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        double width = 0;
        for (const QString& piece : pieces())
            width += metrics.horizontalAdvance(piece);
        return {static_cast<int>(width + 12 + 2 * kSpacing + 2), static_cast<int>(metrics.height() + 6)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font());
        const QFontMetricsF metrics(font());
        const QStringList parts = pieces();
        double x = 1;
        for (int index = 0; index < parts.size(); ++index) {
            const double advance = metrics.horizontalAdvance(parts[index]);
            QRectF box(x, 0, advance, height());
            if (index == 1) {
                // The key cap: 6 px either side of the text, 2 above and below.
                box.setWidth(advance + 12);
                const QRectF cap(box.x(), height() / 2.0 - metrics.height() / 2 - 2, box.width(), metrics.height() + 4);
                QPainterPath shape;
                shape.addRoundedRect(cap, 4, 4);
                painter.fillPath(shape, whiteAt(0.12));
            }
            painter.setPen(whiteAt(0.5));
            painter.drawText(box, Qt::AlignCenter, parts[index]);
            x += box.width() + kSpacing;
        }
    }

private:
    static constexpr double kSpacing = 6;

    static QStringList pieces()
    {
        return {localizedText("recording.countdown.press"), localizedText("recording.countdown.esc"),
                localizedText("recording.countdown.toCancel")};
    }
};

QLabel* centredLabel(const QString& content, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = textLabel(content, font, color, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget* centredColumn(int spacing, std::initializer_list<QWidget*> items, QWidget* parent)
{
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // The stretches keep the items together in a page as tall as the tallest display.
    layout->addStretch(1);
    for (QWidget* item : items) {
        item->setParent(column);
        layout->addWidget(item, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    return column;
}

double secondsBetween(std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

// The countdown: the dial over the cancel button, which calls cancelCountdown().
class CountdownDisplay final : public QWidget {
public:
    CountdownDisplay(AppState& state, QWidget* parent) : QWidget(parent), dial_(new CountdownDial(this))
    {
        setObjectName(QStringLiteral("CountdownDisplay"));
        auto* cancel = new CancelCountdownButton(this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(24);
        layout->addWidget(dial_, 0, Qt::AlignHCenter);
        layout->addWidget(cancel, 0, Qt::AlignHCenter);
        connect(cancel, &QAbstractButton::clicked, this, [&state] { state.recording().cancelCountdown(); });
        // Escape acts at once (a button's own shortcut clicks it a moment later), and only
        // while the cancel button is on screen.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), cancel);
        connect(escape, &QShortcut::activated, this, [&state] { state.recording().cancelCountdown(); });
    }

    void setValue(int value) { dial_->setValue(value); }

private:
    CountdownDial* dial_;
};

RecordingView::RecordingView(AppState& state, Announcer* announcer, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , announcer_(announcer)
    , ticker_(new QTimer(this))
    , displays_(new QStackedWidget(this))
    , countdown_(new CountdownDisplay(state, displays_))
{
    setObjectName(QStringLiteral("RecordingView"));
    if (!announcer_) {
        ownAnnouncer_ = std::make_unique<AccessibleAnnouncer>(*this);
        announcer_ = ownAnnouncer_.get();
    }

    timecode_ = centredLabel(recordingTimecodeString(0),
                             systemFont(TextRole::largeTitle, FontDesign::monospaced, QFont::DemiBold), Qt::white, nullptr);
    timecode_->setObjectName(QStringLiteral("timecode"));
    indicator_ = centredColumn(24,
                               {new PulsingRecordMark({.ringDiameter = 120, .ringWidth = 2, .ringOpacity = 0.3,
                                                       .dotDiameter = 64, .glowRadius = 24, .symbolSize = 28}),
                                timecode_},
                               displays_);
    auto* spinner = new ActivitySpinner(32, Qt::white);
    QLabel* caption = centredLabel(localizedText("recording.finalizing"),
                                   systemFont(TextRole::body, FontDesign::standard, QFont::Medium), whiteAt(0.7), nullptr);
    caption->setObjectName(QStringLiteral("finalizingCaption"));
    finalizing_ = centredColumn(18, {spinner, caption}, displays_);
    displays_->addWidget(countdown_);
    displays_->addWidget(indicator_);
    displays_->addWidget(finalizing_);

    stopButton_ = new SymbolTextButton({.symbol = "stop.fill",
                                        .font = systemFont(TextRole::body, FontDesign::standard, QFont::DemiBold),
                                        .fill = Brand::destructive(),
                                        .spacing = 10,
                                        .padding = QMarginsF(28, 14, 28, 14),
                                        .cornerRadius = 12,
                                        .shadow = SymbolTextButton::Shadow{[] {
                                                                               QColor c = Brand::destructive();
                                                                               c.setAlphaF(0.5f);
                                                                               return c;
                                                                           }(),
                                                                           18, QPointF(0, 8)}},
                                       localizedText("recording.stopButton"));
    stopButton_->setObjectName(QStringLiteral("stopRecording"));
    stopButton_->setAccessibleName(localizedText("recording.stopButton"));
    stopButton_->setAccessibleDescription(localizedText("recording.stopButton.hint"));
    // As on the panel, the recording ends where Stop goes down (Space too), not at the release.
    connect(stopButton_, &QAbstractButton::pressed, this, [this] { (void)state_.recording().stopCapture(); });
    stopArea_ = new QWidget(this);
    auto* stopLayout = new QVBoxLayout(stopArea_);
    stopLayout->setContentsMargins(0, 0, 0, 60);
    stopLayout->addWidget(stopButton_, 0, Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(32);
    layout->addStretch(1);
    layout->addWidget(displays_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    layout->addWidget(stopArea_);

    showPhase();
    connect(&state_.recording(), &RecordingSession::phaseChanged, this, [this] {
        showPhase();
        announce(state_.recording().phase());
    });
    ticker_->setObjectName(QStringLiteral("recordingTicker"));
    ticker_->setInterval(tickInterval);
    connect(ticker_, &QTimer::timeout, this, &RecordingView::tick);
    ticker_->start();
}

RecordingView::~RecordingView() = default;

QString RecordingView::timecodeText() const { return timecode_->text(); }

void RecordingView::showPhase()
{
    const RecordingPhase& phase = state_.recording().phase();
    if (const auto* counting = std::get_if<RecordingPhase::CountingDown>(&phase.value)) {
        display_ = Display::countdown;
        countdown_->setValue(counting->remaining);
        displays_->setCurrentWidget(countdown_);
    } else if (phase.is<RecordingPhase::Recording>()) {
        display_ = Display::indicator;
        displays_->setCurrentWidget(indicator_);
    } else {
        display_ = Display::finalizing;
        displays_->setCurrentWidget(finalizing_);
    }
    stopArea_->setVisible(display_ == Display::indicator);
}

void RecordingView::announce(const RecordingPhase& phase)
{
    if (const auto* counting = std::get_if<RecordingPhase::CountingDown>(&phase.value))
        announcer_->announce(localizedFormat(localizedString("recording.a11y.countdown", "Recording starts in %d"),
                                             counting->remaining));
    else if (phase.is<RecordingPhase::Recording>())
        announcer_->announce(localizedText("recording.a11y.started", "Recording started"));
    else
        announcer_->announce(localizedText("recording.a11y.stopped", "Recording stopped, finalizing"));
}

void RecordingView::tick()
{
    const auto* recording = std::get_if<RecordingPhase::Recording>(&state_.recording().phase().value);
    if (!recording)
        return;
    elapsed_ = secondsBetween(recording->startedAt, state_.environment().clock.wall());
    const QString shown = recordingTimecodeString(elapsed_);
    timecode_->setText(shown);
    timecode_->setAccessibleName(localizedFormat(localizedString("recording.elapsedTime"), shown.toStdString()));
}
