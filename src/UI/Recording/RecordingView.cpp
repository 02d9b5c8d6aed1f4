/*
 * Builds one stacked page each for the countdown, the running recording and the finalizing wait,
 * and switches between them as the recording session changes phase. The constructor shows the
 * current phase first and then subscribes to phaseChanged, which updates the page and speaks the
 * new phase. A timer runs for the whole life of the view, but its ticks change the time only while
 * the phase is Recording. The phase itself lives in the session: the Stop button asks the session
 * to stop, and the page changes when the signal comes back.
 */
#include "UI/Recording/RecordingView.h"

#include "App/AppState.h"
#include "UI/Controls/ActivitySpinner.h"
#include "UI/Accessibility/Announcer.h"
#include "UI/Design/Brand.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedFormat.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Recording/CountdownDisplay.h"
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

QLabel* centredLabel(const QString& content, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = textLabel(content, font, color, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Takes over the items: each gets the new column as its Qt parent and is deleted with it, so
// callers may create them without a parent.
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

// Fractional seconds, negative when `to` is earlier than `from`.
double secondsBetween(std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

// The countdown page is created with displays_ as its parent, so displays_ must stay declared
// before countdown_ in the class: members are initialized in declaration order, not in the order
// of this list. A given announcer is kept as a plain pointer and must outlive the view.
RecordingView::RecordingView(AppState& state, Announcer* announcer, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , announcer_(announcer)
    , ticker_(new QTimer(this))
    , displays_(new QStackedWidget(this))
    , countdown_(new CountdownDisplay(state, displays_))
{
    setObjectName(QStringLiteral("RecordingView"));
    // The fallback is owned here while announcer_ merely points at it, so the rest of the class
    // uses one pointer in both cases.
    if (!announcer_) {
        ownAnnouncer_ = std::make_unique<AccessibleAnnouncer>(*this);
        announcer_ = ownAnnouncer_.get();
    }

    // Starts at the zero time so that the page has text before the first tick, which comes one
    // interval after the timer starts. It has no parent until centredColumn adopts it below.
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
                                                                               // setAlphaF changes the colour in place and returns
                                                                               // nothing, so the half-transparent shadow colour is
                                                                               // made from a copy inside a lambda called on the
                                                                               // spot.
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
    // Button and bottom margin sit in one wrapper, so hiding the wrapper removes both from the
    // layout.
    stopArea_ = new QWidget(this);
    auto* stopLayout = new QVBoxLayout(stopArea_);
    stopLayout->setContentsMargins(0, 0, 0, 60);
    stopLayout->addWidget(stopButton_, 0, Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(32);
    // Equal stretches above and below centre the pages in the height left over by the stop area.
    layout->addStretch(1);
    layout->addWidget(displays_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    layout->addWidget(stopArea_);

    // Called before the connection is made, so the phase found at construction is displayed but
    // not spoken.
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

// Defined here because the header only forward-declares AccessibleAnnouncer, and unique_ptr needs
// the complete type to delete it.
RecordingView::~RecordingView() = default;

QString RecordingView::timecodeText() const { return timecode_->text(); }

// Reads the phase afresh on each call, so it serves both the first display and later changes. Any
// phase other than CountingDown and Recording falls through to the finalizing page.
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
    // A hidden widget takes no room in a box layout, so the countdown and finalizing pages are
    // centred in the full height.
    stopArea_->setVisible(display_ == Display::indicator);
}

void RecordingView::announce(const RecordingPhase& phase)
{
    // The branches match those of showPhase, so what is spoken agrees with the page on screen. A
    // countdown is announced with its remaining value, again on each phaseChanged signal.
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
    // Outside Recording nothing is touched, so elapsed_ and the label keep the values of the last
    // tick once the recording has stopped.
    const auto* recording = std::get_if<RecordingPhase::Recording>(&state_.recording().phase().value);
    if (!recording)
        return;
    // The time is recomputed from the start instant rather than adding up intervals, so late or
    // skipped timer events cause no drift. It uses the wall clock because startedAt is a
    // system_clock time; a clock set back before the start makes elapsed_ negative, which the
    // label shows as zero.
    elapsed_ = secondsBetween(recording->startedAt, state_.environment().clock.wall());
    const QString shown = recordingTimecodeString(elapsed_);
    timecode_->setText(shown);
    // The accessible name wraps the same text in a localized phrase, so it has to be renewed
    // together with the label.
    timecode_->setAccessibleName(localizedFormat(localizedString("recording.elapsedTime"), shown.toStdString()));
}
