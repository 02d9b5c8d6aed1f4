#pragma once

#include "UI/Onboarding/OnboardingModel.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <string>

// The controls of the onboarding steps, drawn in the onboarding's own look.

// `color` at the given opacity.
QColor onboardingAlpha(QColor color, double alpha);

// A symbol filled with a two-colour gradient, unseen by screen readers.
class GradientSymbol final : public QWidget {
public:
    GradientSymbol(std::string name, double side, QColor from, QColor to, bool diagonal, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string name_;
    QColor from_;
    QColor to_;
    bool diagonal_;
};

// The primary button: its title on the primary gradient, glowing below.
class OnboardingPrimaryButton final : public QAbstractButton {
public:
    explicit OnboardingPrimaryButton(QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// Skip: quiet text on a faint plate.
class OnboardingSkipButton final : public QAbstractButton {
public:
    OnboardingSkipButton(const QString& title, QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A link: underlined text in one colour.
class OnboardingLinkButton final : public QAbstractButton {
public:
    OnboardingLinkButton(const QString& title, QFont::Weight weight, double opacity, QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double opacity_;
};

// The sample recording's button: ready (record symbol) or started (hourglass, disabled).
class SampleRecordButton final : public QAbstractButton {
public:
    explicit SampleRecordButton(QWidget* parent);
    void setStarted(bool started);
    const char* symbol() const { return symbol_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const char* symbol_ = "record.circle.fill";
};

// The progress dots: the current one brighter and larger, moving over 0.2 s.
class OnboardingDots final : public QWidget {
public:
    OnboardingDots(int current, QWidget* parent);
    void setCurrent(int current, bool animated);
    double opacity(int index) const { return 0.22 + 0.70 * emphasis_.at(index); }
    double scale(int index) const { return 1.0 + 0.4 * emphasis_.at(index); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double target(int index) const { return index == current_ ? 1.0 : 0.0; }

    int current_ = 0;
    std::array<double, OnboardingModel::stepCount> emphasis_{};
    std::array<double, OnboardingModel::stepCount> from_{};
    QVariantAnimation animation_;
};
