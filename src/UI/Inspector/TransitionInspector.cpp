/*
 * Edits the transition at the start of a clip: its kind, duration and easing, with a button that
 * previews it. The controls send functions that change a clip through onUpdate(), and setClip()
 * brings the result back into all of them, so the clip and not the widgets holds the state. clip_
 * is a copy that the preview button reads when pressed. The defaults setClip() shows for a clip
 * without a transition match those choose() gives a new one.
 */
#include "UI/Inspector/TransitionInspector.h"

#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Inspector/FineSlider.h"
#include "UI/Inspector/InspectorParts.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Controls/SectionHeader.h"

#include <QComboBox>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

namespace {

// A string view need not end in a zero byte, so its length is passed along.
QString transitionText(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QLabel* controlLabel(const QString& title, QWidget* parent)
{
    return textLabel(title, systemFont(TextRole::caption, FontDesign::standard, QFont::Medium), whiteAt(0.85), parent);
}

// A category's title: like a section header, a little tighter and fainter.
QLabel* categoryHeader(std::string_view title)
{
    QLabel* header = sectionHeader(transitionText(title));
    QFont font = header->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    header->setFont(font);
    QPalette palette = header->palette();
    palette.setColor(QPalette::WindowText, whiteAt(0.35));
    header->setPalette(palette);
    return header;
}

// The kinds grouped by category, categories in the order their first kind comes.
std::vector<std::pair<std::string_view, std::vector<TransitionKind>>> kindsByCategory()
{
    std::vector<std::pair<std::string_view, std::vector<TransitionKind>>> groups;
    for (const TransitionKind kind : allCases<TransitionKind>()) {
        const std::string_view name = category(kind);
        // Only the last group is compared, so a category must come as one unbroken run: kinds in
        // the order A, A, B give two groups, while A, B, A would give three, with A's title shown
        // twice.
        if (groups.empty() || groups.back().first != name)
            groups.emplace_back(name, std::vector<TransitionKind>{});
        // The kind joins the group just found or just opened, so no group is left empty.
        groups.back().second.push_back(kind);
    }
    return groups;
}

// A clip without a transition counts as the kind none, which lets the chips treat both cases
// alike.
TransitionKind currentKind(const Clip& clip) { return clip.transitionIn ? clip.transitionIn->kind : TransitionKind::none; }

} // namespace

const std::vector<std::pair<const char*, EasingCurve::Kind>>& TransitionInspector::easingItems()
{
    // Built on the first call and shared from then on, which keeps the returned reference valid.
    // The order here is the order in the menu.
    static const std::vector<std::pair<const char*, EasingCurve::Kind>> items{
        {"inspector.transition.easing.cinematic", EasingCurve::Kind::cinematic},
        {"inspector.transition.easing.easeInOut", EasingCurve::Kind::easeInOut},
        {"inspector.transition.easing.easeIn", EasingCurve::Kind::easeIn},
        {"inspector.transition.easing.easeOut", EasingCurve::Kind::easeOut},
        {"inspector.transition.easing.smoothStep", EasingCurve::Kind::smoothStep},
        {"inspector.transition.easing.spring", EasingCurve::Kind::spring},
        {"inspector.transition.easing.linear", EasingCurve::Kind::linear},
    };
    return items;
}

TransitionInspector::TransitionInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session,
                                         std::function<void(ProjectTime)> onScrubTo,
                                         std::function<void(ProjectTime, ProjectTime)> onPlay)
    : InspectorPanel(std::move(onUpdate))
    , clip_(clip)
    , onScrubTo_(std::move(onScrubTo))
    , onPlay_(std::move(onPlay))
    , note_(textLabel(localizedText("inspector.transition.transitionsOnlyApplyBetween"),
                      systemFont(TextRole::caption2), whiteAt(0.5), nullptr))
    , durationReadout_(textLabel({}, systemFont(TextRole::caption2, FontDesign::monospaced), whiteAt(0.6), nullptr))
    , duration_(new FineSlider(SettingLimits::transitionDuration.offered))
    , easing_(new QComboBox)
    , preview_(new QPushButton(localizedText("inspector.transition.previewTransition")))
{
    setObjectName(QStringLiteral("TransitionInspector"));
    column().setSpacing(14);
    column().addWidget(sectionHeader(localizedText("inspector.transition.header")));
    note_->setObjectName(QStringLiteral("TransitionNote"));
    note_->setWordWrap(true);
    column().addWidget(note_);

    auto* picker = new QVBoxLayout;
    picker->setContentsMargins(0, 0, 0, 0);
    picker->setSpacing(8);
    picker->addWidget(controlLabel(localizedText("inspector.transition.type"), this));
    // The look shared by all chips, made once before the loops. The checked fill is worked out on
    // the spot by a function called at once, because the brand colour needs its alpha changed
    // first.
    const SymbolTile::Style chipStyle{
        .symbolSize = 15,
        .titleFont = systemFont(TextRole::caption2, FontDesign::standard, QFont::DemiBold),
        .ink = whiteAt(0.6),
        .checkedInk = Qt::white,
        .fill = whiteAt(0.06),
        .checkedFill = [] {
            QColor selected = Brand::primary();
            selected.setAlphaF(0.7f);
            return selected;
        }(),
        .spacing = 3,
        .verticalPadding = 0,
    };
    for (const auto& [title, kinds] : kindsByCategory()) {
        auto* section = new QVBoxLayout;
        section->setContentsMargins(0, 0, 0, 0);
        section->setSpacing(4);
        section->addWidget(categoryHeader(title));
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        for (const TransitionKind kind : kinds) {
            auto* chip = new SymbolTile(symbolName(kind), transitionText(displayName(kind)), chipStyle);
            chip->setCheckable(true);   // the checked state is the clip's, set on every refresh
            chip->setFixedSize(64, 44);
            connect(chip, &QAbstractButton::clicked, this, [this, kind] { choose(kind); });
            // Kept beside its kind so that chip() can find it and setClip() can set its checked
            // state.
            chips_.emplace_back(kind, chip);
            row->addWidget(chip);
        }
        // Takes up the spare width, so that rows with few chips start at the left as well.
        row->addStretch();
        section->addLayout(row);
        picker->addLayout(section);
    }
    column().addLayout(picker);

    auto* durationLine = new QHBoxLayout;
    durationLine->setContentsMargins(0, 0, 0, 0);
    durationLine->addWidget(controlLabel(localizedText("inspector.transition.duration"), this));
    durationLine->addStretch();
    durationReadout_->setObjectName(QStringLiteral("TransitionDurationReadout"));
    durationLine->addWidget(durationReadout_);
    auto* durationGroup = new QVBoxLayout;
    durationGroup->setContentsMargins(0, 0, 0, 0);
    durationGroup->setSpacing(4);
    durationGroup->addLayout(durationLine);
    duration_->setAccessibleName(localizedText("inspector.transition.transitionDuration"));
    makeDragsOneStep(*duration_, session);
    // The duration is written only into a transition that exists, so moving the slider cannot
    // create one.
    duration_->onMoved = [this](double seconds) {
        this->onUpdate([seconds](Clip& changed) {
            if (changed.transitionIn)
                changed.transitionIn->duration = ProjectTime{seconds};
        });
    };
    durationGroup->addWidget(duration_);
    column().addLayout(durationGroup);

    auto* easingGroup = new QVBoxLayout;
    easingGroup->setContentsMargins(0, 0, 0, 0);
    easingGroup->setSpacing(6);
    easingGroup->addWidget(controlLabel(localizedText("inspector.transition.easing"), this));
    easing_->setAccessibleName(localizedText("inspector.transition.easing"));
    easing_->setFont(systemFont(TextRole::caption));
    // The kind travels with each item as a number, so reading and finding an item do not depend on
    // its place in the list.
    for (const auto& [labelKey, kind] : easingItems())
        easing_->addItem(localizedText(labelKey), static_cast<int>(kind));
    // This signal comes only when the user picks an item, not from setCurrentIndex(), so a refresh
    // in setClip() does not write the easing back as a new change.
    connect(easing_, &QComboBox::activated, this, [this](int index) {
        const auto kind = static_cast<EasingCurve::Kind>(easing_->itemData(index).toInt());
        this->onUpdate([kind](Clip& changed) {
            if (changed.transitionIn)
                changed.transitionIn->easing = EasingCurve{kind, 0.65, 0, 0.35, 1};
        });
    });
    easingGroup->addWidget(easing_, 0, Qt::AlignLeft);
    column().addLayout(easingGroup);

    column().addWidget(hairlineDivider(nullptr, 0.10));
    preview_->setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::Medium));
    preview_->setIcon(QIcon(Symbols::pixmap("play.rectangle", 12, Qt::white, devicePixelRatioF())));
    preview_->setAccessibleName(localizedText("inspector.transition.previewTransition"));
    preview_->setAccessibleDescription(localizedText("inspector.transition.playsTransition"));
    preview_->setCursor(Qt::PointingHandCursor);
    connect(preview_, &QPushButton::clicked, this, [this] {
        const double cut = clip_.timelineStart.seconds;
        // Playing has precedence; moving the playhead to the cut is the fallback when only that
        // callback was given.
        if (onPlay_) {
            // The last second before the cut, the transition, and a moment of what follows.
            const double length = clip_.transitionIn ? clip_.transitionIn->duration.seconds : 0;
            // A cut at 10 s with a transition of 0.5 s plays from 9 to 11 s. A cut at 0.4 s would
            // begin at -0.6 and is held at 0.
            onPlay_(ProjectTime{std::max(0.0, cut - 1)}, ProjectTime{cut + length + 0.5});
        } else if (onScrubTo_) {
            onScrubTo_(clip_.timelineStart);
        }
    });
    auto* previewRow = new QHBoxLayout;
    previewRow->setContentsMargins(0, 0, 0, 0);
    previewRow->addWidget(preview_);
    previewRow->addStretch();
    column().addLayout(previewRow);
    // Comes last, since it sets the state of the chips, slider, menu and button built above.
    setClip(clip);
}

QAbstractButton* TransitionInspector::chip(TransitionKind kind) const
{
    for (const auto& [shown, button] : chips_) {
        if (shown == kind)
            return button;
    }
    // Null for a kind that has no chip, so callers must check the result.
    return nullptr;
}

void TransitionInspector::setClip(const Clip& clip)
{
    InspectorPanel::setClip(clip);
    clip_ = clip;
    // The note shows for a clip at the very start of the timeline; the small tolerance lets a
    // start that rounding has moved slightly off zero still count.
    note_->setVisible(clip.timelineStart.seconds <= 0.0001);

    const TransitionKind kind = currentKind(clip);
    // Each chip is set, so a click that toggled one by itself is corrected to what the clip holds.
    // setChecked() does not send clicked(), so this cannot call choose() again.
    for (const auto& [shown, button] : chips_)
        button->setChecked(shown == kind);
    const double seconds = clip.transitionIn ? clip.transitionIn->duration.seconds : 0.5;
    durationReadout_->setText(QString::fromStdString(fmt::format("{:.2f} s", seconds)));
    duration_->showValue(seconds);
    duration_->setReadout(localizedText("inspector.transition.seconds").arg(QString::fromStdString(fmt::format("{:.2f}", seconds))));

    const EasingCurve::Kind easing = clip.transitionIn ? clip.transitionIn->easing.kind : EasingCurve::Kind::cinematic;
    easing_->setCurrentIndex(easing_->findData(static_cast<int>(easing)));   // -1 for bezier: no item

    // Without a transition the duration and easing still show their defaults but cannot be
    // changed.
    const bool active = kind != TransitionKind::none;
    duration_->setEnabled(active);
    easing_->setEnabled(active);
    // The preview also needs at least one callback, since its handler does nothing without one.
    preview_->setEnabled(active && (static_cast<bool>(onScrubTo_) || static_cast<bool>(onPlay_)));
}

void TransitionInspector::choose(TransitionKind kind)
{
    // The function looks at the clip it is given and not at clip_, so it decides by the state at
    // the time of the update.
    onUpdate([kind](Clip& changed) {
        if (kind == TransitionKind::none) {
            changed.transitionIn.reset();
            return;
        }
        // Only the kind changes: a transition of 0.8 s with linear easing keeps both when another
        // chip is pressed.
        if (changed.transitionIn) {
            changed.transitionIn->kind = kind;
            return;
        }
        // After none was chosen the old duration and easing are gone, so the next kind starts
        // again from 0.5 s and the cinematic curve.
        changed.transitionIn = Transition{kind, ProjectTime{0.5}, EasingCurve::cinematic};
    });
}
