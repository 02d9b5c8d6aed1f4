#pragma once

#include "UI/Inspector/InspectorPanel.h"

#include <QPointF>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSizeF>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class RoundedPanel;
class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Adds a keyframe of `property` at source time `at`, holding the value the property has
// there (the track's value, or the property's default without keyframes) and easing
// cinematically; the track is made when absent, and a keyframe at exactly that time is
// replaced. Neither time nor value is clamped.
void addKeyframe(AnimationBag& animations, AnimatablePropertyID property, ProjectTime at);


// The small graph of one property's keyframes over the clip's length: straight lines
// between the keyframes (two or more) and a dot on each.
class MiniCurveView final : public QWidget {
public:
    // Where a keyframe sits in a graph of `size`: across by its time into the clip (source
    // time back to timeline time) over the clip's length, at least 1 ms; up by its value
    // within `valueRange` (the middle for an empty range); then pinned 3 points inside the
    // frame, the upper bound first.
    static QPointF point(const Keyframe<double>& keyframe, const Clip& clip, ClosedRange valueRange, QSizeF size);

    MiniCurveView(const Clip& clip, const KeyframeTrack<double>& track, ClosedRange valueRange, QWidget* parent = nullptr);

    // The keyframes' positions in the current size, in track order.
    std::vector<QPointF> points() const;
    bool drawsLine() const { return track_.count() >= 2; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Clip clip_;
    KeyframeTrack<double> track_;
    ClosedRange valueRange_;
};

// The Keyframes tab: the nine animatable properties, each with its keyframe count and a
// button that adds a keyframe at the editor's playhead (the clip's source time under it, or
// 0 without a playhead). One property at a time can be opened to its graph, its keyframes
// with a delete button each, and "Remove All". Which one is open is the panel's own state:
// kept across clip changes and while the track is empty, gone with the panel.
// Deletes ask nothing; nothing here records an undo step.
class KeyframeInspector final : public InspectorPanel {
public:
    KeyframeInspector(const Clip& clip, ClipUpdate onUpdate, std::function<double()> playhead);

    void setClip(const Clip& clip) override;

    // "m:ss.hh", minutes never folded into hours, seconds and hundredths truncated toward
    // zero; "--:--.--" for a time that is not finite or whose whole seconds do not fit 64 bits.
    static std::string formatTime(double seconds);
    // A keyframe value as its property shows it: "50%", "1.25x", "45.0°", "+0.50 EV", "-0.10".
    static std::string formatPropertyValue(double value, AnimatablePropertyID property);

    const std::optional<AnimatablePropertyID>& expandedProperty() const { return expanded_; }
    QWidget* emptyBlock() const { return empty_; }

    // What one property's block shows.
    struct Block {
        RoundedPanel* header = nullptr;   // white at 6 % with keyframes, 3 % without
        QLabel* symbol = nullptr;
        QLabel* count = nullptr;
        QAbstractButton* expand = nullptr;
        QAbstractButton* add = nullptr;
        QWidget* details = nullptr;
        QVBoxLayout* detailsColumn = nullptr;
        MiniCurveView* curve = nullptr;
        std::vector<std::pair<QLabel*, QLabel*>> lines;   // time and value of each keyframe
        std::vector<QAbstractButton*> deletes;
        QPushButton* removeAll = nullptr;
    };
    const Block& block(AnimatablePropertyID property) const { return blocks_[static_cast<std::size_t>(property)]; }
    // The 0.15 s growth of the details just opened; none when it has ended.
    QPropertyAnimation* opening() const
    {
        return opening_ && opening_->state() == QAbstractAnimation::Running ? opening_.data() : nullptr;
    }

private:
    void makeBlock(AnimatablePropertyID property);
    void showBlock(AnimatablePropertyID property);
    void toggle(AnimatablePropertyID property);
    ProjectTime currentTime() const;

    Clip clip_;
    std::function<double()> playhead_;
    std::optional<AnimatablePropertyID> expanded_;
    QWidget* empty_;
    std::array<Block, 9> blocks_;
    QPointer<QPropertyAnimation> opening_;
};
