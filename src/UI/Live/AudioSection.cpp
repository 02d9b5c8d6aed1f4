/*
 * Keeps a list of meter rows matched to the live state's inputs. A change of inputs runs
 * rebuildRows(), which reuses rows by name and then fills them all; a change of levels or mute
 * states only refills the rows that exist. No reading is cached here: each pass looks the rows up
 * in the state by name.
 */
#include "UI/Live/AudioSection.h"

#include "Live/LiveState.h"
#include "Live/ObsLiveClient.h"
#include "UI/Design/Brand.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/SystemFont.h"
#include "UI/Live/AudioMeterRow.h"
#include "UI/Live/KeyedWidgets.h"
#include "UI/Live/LiveStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

AudioSection::AudioSection(LiveState& state, EnsureLiveClient ensureClient, QWidget* parent)
    : RoundedPanel({whiteAt(0.04), whiteAt(0.08), 1, 12}, parent), state_(state), ensureClient_(std::move(ensureClient))
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(symbolLabel("speaker.wave.2.fill", 12, Brand::primary(), this));
    header->addWidget(textLabel(localizedText("live.audio.audioInputs"),
                                 systemFont(TextRole::subheadline, FontDesign::rounded, QFont::DemiBold), Qt::white, this));
    header->addStretch(1);
    column_->addLayout(header);

    connect(&state_, &LiveState::audioInputsChanged, this, &AudioSection::rebuildRows);
    connect(&state_, &LiveState::audioLevelsChanged, this, &AudioSection::showReadings);
    connect(&state_, &LiveState::muteStatesChanged, this, &AudioSection::showMuteStates);
    // Fills the section from what the state already holds; the signals tell only of later changes.
    rebuildRows();
}

void AudioSection::rebuildRows()
{
    followNames(rows_, state_.audioInputs(), [this](const std::string& name) {
        auto* row = new AudioMeterRow(name, this);
        // The name is captured by value because the handler runs long after this call. The client
        // is asked for at the press, not here.
        connect(row, &AudioMeterRow::muteTapped, this, [this, name] { ensureClient_().toggleMute(name); });
        row->show();
        return row;
    });
    for (AudioMeterRow* row : rows_) {
        // Kept rows sit at their old places in the layout, so each is taken out and put back at
        // the end. If the inputs go from A, B to B, A, the rows end up as B, A under the header.
        column_->removeWidget(row);
        column_->addWidget(row);
    }
    // New rows have no reading and count as unmuted, so both passes must follow.
    showReadings();
    showMuteStates();
}

void AudioSection::showReadings()
{
    for (AudioMeterRow* row : rows_) {
        // An input without a snapshot gets empty lists, which removes its bars.
        const auto snapshot = state_.audioLevels().find(row->name());
        if (snapshot == state_.audioLevels().end())
            row->setReading({}, {});
        else
            row->setReading(snapshot->second.magnitudes, snapshot->second.peaks);
    }
}

void AudioSection::showMuteStates()
{
    for (AudioMeterRow* row : rows_) {
        const auto muted = state_.muteStates().find(row->name());
        row->setMuted(muted != state_.muteStates().end() && muted->second);
    }
}
