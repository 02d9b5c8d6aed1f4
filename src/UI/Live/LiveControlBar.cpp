/*
 * Wires two buttons to the live state and the OBS client. showStatus() derives both looks from the
 * state, once at the start and again at each status signal. A press reads the same state to choose
 * between starting through the client and emitting a request to stop. No flag is kept here, so
 * look and action both follow the state.
 */
#include "UI/Live/LiveControlBar.h"

#include "Live/LiveState.h"
#include "Live/ObsLiveClient.h"
#include "UI/Design/Brand.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Live/LiveButtons.h"
#include "UI/Live/LiveStyle.h"

#include <QHBoxLayout>
#include <QPushButton>

LiveControlBar::LiveControlBar(LiveState& state, EnsureLiveClient ensureClient, QWidget* parent)
    : RoundedPanel({whiteAt(0.04), Qt::transparent, 0, 10}, parent), state_(state), ensureClient_(std::move(ensureClient))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    stream_ = new QPushButton(this);
    record_ = new QPushButton(this);
    for (QPushButton* button : {stream_, record_}) {
        // Without this, Return in an enclosing dialog could press a button and start an output.
        button->setAutoDefault(false);
        // Tab reaches the buttons, but a click leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::TabFocus);
        row->addWidget(button);
    }
    connect(stream_, &QPushButton::clicked, this, &LiveControlBar::streamPressed);
    connect(record_, &QPushButton::clicked, this, &LiveControlBar::recordPressed);
    connect(&state_, &LiveState::streamingStatusChanged, this, &LiveControlBar::showStatus);
    connect(&state_, &LiveState::recordingStatusChanged, this, &LiveControlBar::showStatus);
    // The signals report only later changes, so the first look is set here; until then the buttons
    // have no text.
    showStatus();
}

void LiveControlBar::showStatus()
{
    // Either signal restyles both buttons; each look depends on the state alone, so the repeat
    // changes nothing.
    if (state_.streamingStatus().isStreaming)
        styleLiveButton(*stream_, localizedText("live.controlBar.stopStream"), "stop.fill", LiveButtonRole::destructive);
    else
        styleLiveButton(*stream_, localizedText("live.controlBar.startStream"), "video.fill", LiveButtonRole::tinted, Brand::success());
    if (state_.recordingStatus().isRecording)
        styleLiveButton(*record_, localizedText("live.controlBar.stopRec"), "stop.circle.fill", LiveButtonRole::destructive);
    else
        styleLiveButton(*record_, localizedText("live.controlBar.startRec"), "record.circle", LiveButtonRole::standard);
}

void LiveControlBar::streamPressed()
{
    // The state is read at the press, not taken from the button's look.
    if (state_.streamingStatus().isStreaming)
        emit stopStreamRequested();
    else
        ensureClient_().startStream();
}

void LiveControlBar::recordPressed()
{
    if (state_.recordingStatus().isRecording)
        emit stopRecordRequested();
    else
        ensureClient_().startRecord();
}
