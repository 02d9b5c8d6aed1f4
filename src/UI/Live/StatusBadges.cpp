/*
 * Builds the two badges as a row of dot and word on a tinted capsule. The live badge is roomier
 * and adds a time label, which starts hidden and which setElapsed() fills and shows.
 */
#include "UI/Live/StatusBadges.h"

#include "UI/Design/Brand.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/SystemFont.h"
#include "UI/Live/LiveStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

RoundedPanel::Look capsule(const QColor& color)
{
    // Both tones come from the badge's one colour, at opacities 0.2 and 0.4.
    return {withOpacity(color, 0.2), withOpacity(color, 0.4), 1, 0, true};
}

QFont badgeWordFont() { return systemFont(TextRole::caption, FontDesign::rounded, QFont::Bold); }

} // namespace

RecordingBadge::RecordingBadge(QWidget* parent) : RoundedPanel(capsule(Brand::standardRed()), parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(6);
    row->addWidget(new DotMark(6, Brand::standardRed(), this), 0, Qt::AlignVCenter);
    row->addWidget(textLabel(localizedText("live.badges.rec"), badgeWordFont(), Qt::white, this));
}

LiveBadge::LiveBadge(QWidget* parent) : RoundedPanel(capsule(Brand::destructive()), parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    row->addWidget(new DotMark(8, Brand::destructive(), this), 0, Qt::AlignVCenter);
    row->addWidget(textLabel(localizedText("live.badges.live"), badgeWordFont(), Qt::white, this));
    time_ = textLabel({}, systemFont(TextRole::caption, FontDesign::monospaced, QFont::DemiBold), whiteAt(0.85), this);
    time_->setObjectName(QStringLiteral("elapsed"));
    // A hidden label takes no room in the row, so the capsule fits closely around the word until a
    // time arrives.
    time_->hide();
    row->addWidget(time_);
}

void LiveBadge::setElapsed(const QString& elapsed)
{
    time_->setText(elapsed);
    // Hiding the label, not just emptying it, also removes the gap of 8 before it.
    time_->setVisible(!elapsed.isEmpty());
}

// The label's text is the only place where the time is kept.
QString LiveBadge::elapsed() const { return time_->text(); }
