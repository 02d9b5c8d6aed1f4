/*
 * Lays out one input's mute button, name and level bars, and redraws them from stored state.
 * setReading() and setMuted() store what they are given and call refresh(), which restyles the
 * button and the name and fits the number of bars to the channels. A click on the button goes
 * straight out as muteTapped() without touching muted_.
 */
#include "UI/Live/AudioMeterRow.h"

#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Live/AudioLevelBar.h"
#include "UI/Live/LiveStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int kNameWidth = 140;
constexpr double kIconSize = 13;

} // namespace

AudioMeterRow::AudioMeterRow(std::string name, QWidget* parent) : QWidget(parent), name_(std::move(name))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    muteButton_ = new QToolButton(this);
    muteButton_->setAutoRaise(true);
    muteButton_->setFixedWidth(24);
    muteButton_->setIconSize(QSize(kIconSize, kIconSize));
    muteButton_->setFocusPolicy(Qt::NoFocus);
    connect(muteButton_, &QToolButton::clicked, this, &AudioMeterRow::muteTapped);
    row->addWidget(muteButton_, 0, Qt::AlignVCenter);

    const QFont font = systemFont(TextRole::caption, FontDesign::rounded, QFont::Medium);
    const QString name_text = QString::fromStdString(name_);
    // The text is cut to the same 140 pixels as the label's fixed width; the accessible name below
    // keeps it whole.
    nameLabel_ = textLabel(QFontMetrics(font).elidedText(name_text, Qt::ElideRight, kNameWidth), font, Qt::white, this);
    nameLabel_->setFixedWidth(kNameWidth);
    nameLabel_->setAccessibleName(name_text);
    row->addWidget(nameLabel_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    refresh();
}

void AudioMeterRow::setReading(std::vector<double> levels, std::vector<double> peaks)
{
    levels_ = std::move(levels);
    peaks_ = std::move(peaks);
    refresh();
}

void AudioMeterRow::setMuted(bool muted)
{
    if (muted == muted_)
        return;
    muted_ = muted;
    refresh();
}

void AudioMeterRow::refresh()
{
    muteButton_->setIcon(Symbols::pixmap(muted_ ? "speaker.slash.fill" : "speaker.wave.2.fill", kIconSize,
                                         muted_ ? Brand::destructive() : whiteAt(0.7), devicePixelRatioF()));
    muteButton_->setProperty("symbol", muted_ ? "speaker.slash.fill" : "speaker.wave.2.fill");
    setLabelColor(*nameLabel_, muted_ ? whiteAt(0.3) : QColor(Qt::white));

    // Three channels give two bars, and an empty reading gives none.
    const std::size_t count = std::min(levels_.size(), maxBars);
    auto* row = static_cast<QHBoxLayout*>(layout());
    while (bars_.size() > count) {
        // Deleting the widget also takes it out of the layout.
        delete bars_.back();
        bars_.pop_back();
    }
    while (bars_.size() < count) {
        auto* bar = new AudioLevelBar(this);
        // After the mute button, the name and the bars before it.
        row->insertWidget(2 + static_cast<int>(bars_.size()), bar, 0, Qt::AlignVCenter);
        // A child made after its parent is on screen starts hidden.
        bar->show();
        bars_.push_back(bar);
    }
    // With levels for two channels and only one peak, the second bar gets peak 0.
    for (std::size_t channel = 0; channel < count; ++channel)
        bars_[channel]->setReading(levels_[channel], channel < peaks_.size() ? peaks_[channel] : 0.0, muted_);
}
