#include "UI/Onboarding/OnboardingView.h"

#include "App/AppState.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Onboarding/OnboardingModel.h"
#include "UI/Onboarding/OnboardingRows.h"
#include "UI/Design/StyleKit.h"
#include "UI/Welcome/BrandBadge.h"
#include "UI/Controls/WrappedText.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Status = PermissionsState::Status;

constexpr int kMaxContentWidth = 720;

QColor onboardingAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QFont sizedFont(TextRole role, FontDesign design, QFont::Weight weight, int pixels)
{
    QFont font = systemFont(role, design, weight);
    font.setPixelSize(pixels);
    return font;
}

QGraphicsDropShadowEffect* shadowOf(QWidget* owner, const QColor& color, double blur, double down)
{
    auto* shadow = new QGraphicsDropShadowEffect(owner);
    shadow->setColor(color);
    shadow->setBlurRadius(blur);
    shadow->setOffset(0, down);
    return shadow;
}

// A symbol filled with a two-colour gradient, unseen by screen readers.
class GradientSymbol final : public QWidget {
public:
    GradientSymbol(std::string name, double side, QColor from, QColor to, bool diagonal, QWidget* parent)
        : QWidget(parent), name_(std::move(name)), from_(std::move(from)), to_(std::move(to)), diagonal_(diagonal)
    {
        setFixedSize(static_cast<int>(std::ceil(side)), static_cast<int>(std::ceil(side)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const std::optional<QPainterPath> glyph = Symbols::path(name_);
        if (!glyph)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(width(), height());
        QLinearGradient gradient(diagonal_ ? QPointF(0, 0.5) : QPointF(0.5, 0), diagonal_ ? QPointF(1, 0.5) : QPointF(0.5, 1));
        gradient.setColorAt(0, from_);
        gradient.setColorAt(1, to_);
        painter.fillPath(*glyph, gradient);
    }

private:
    std::string name_;
    QColor from_;
    QColor to_;
    bool diagonal_;
};

// The primary button: its title on the primary gradient, glowing below.
class OnboardingPrimaryButton final : public QAbstractButton {
public:
    explicit OnboardingPrimaryButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFont(systemFont(TextRole::callout, FontDesign::standard, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setGraphicsEffect(shadowOf(this, onboardingAlpha(Brand::primaryHigh(), 0.5), 18, 8));
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 52)), static_cast<int>(std::ceil(metrics.height() + 24))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, isDown() ? Brand::primary().darker(115) : Brand::primary());
        gradient.setColorAt(1, isDown() ? Brand::primaryHigh().darker(115) : Brand::primaryHigh());
        painter.fillPath(shape, gradient);
        if (hasFocus()) {
            painter.setPen(QPen(whiteAt(0.6), 1));
            painter.drawPath(shape);
        }
        painter.setFont(font());
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Skip: quiet text on a faint plate.
class OnboardingSkipButton final : public QAbstractButton {
public:
    OnboardingSkipButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
    {
        setText(title);
        setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 28)), static_cast<int>(std::ceil(metrics.height() + 12))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(plate, whiteAt(isDown() ? 0.12 : 0.06));
        if (hasFocus()) {
            painter.setPen(QPen(whiteAt(0.4), 1));
            painter.drawPath(plate);
        }
        painter.setFont(font());
        painter.setPen(whiteAt(0.55));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A link: underlined text in one colour.
class OnboardingLinkButton final : public QAbstractButton {
public:
    OnboardingLinkButton(const QString& title, QFont::Weight weight, double opacity, QWidget* parent)
        : QAbstractButton(parent), opacity_(opacity)
    {
        setText(title);
        QFont font = systemFont(TextRole::caption, FontDesign::standard, weight);
        font.setUnderline(true);
        setFont(font);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 4)), static_cast<int>(std::ceil(metrics.height() + 2))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(whiteAt(isDown() || hasFocus() ? std::min(1.0, opacity_ + 0.3) : opacity_));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    double opacity_;
};

// The sample recording's button: ready (record symbol) or started (hourglass, disabled).
class SampleRecordButton final : public QAbstractButton {
public:
    explicit SampleRecordButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFont(systemFont(TextRole::headline, FontDesign::standard, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setGraphicsEffect(shadowOf(this, onboardingAlpha(Brand::destructive(), 0.45), 22, 10));
        setStarted(false);
    }
    void setStarted(bool started)
    {
        symbol_ = started ? "hourglass" : "record.circle.fill";
        setText(localizedText(started ? "onboarding.tryIt.recording" : "onboarding.tryIt.recordSample"));
        setEnabled(!started);
        updateGeometry();
        update();
    }
    const char* symbol() const { return symbol_; }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        const double symbol = QFontMetricsF(systemFont(TextRole::title3)).height() * 0.9;
        return {static_cast<int>(std::ceil(56 + symbol + 10 + metrics.horizontalAdvance(text()))),
                static_cast<int>(std::ceil(32 + std::max(symbol, metrics.height())))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 14, 14);
        painter.fillPath(shape, isDown() ? Brand::destructive().darker(115) : Brand::destructive());
        if (hasFocus()) {
            painter.setPen(QPen(whiteAt(0.6), 1));
            painter.drawPath(shape);
        }
        const QFontMetricsF metrics(font());
        const double symbol = QFontMetricsF(systemFont(TextRole::title3)).height() * 0.9;
        const double content = symbol + 10 + metrics.horizontalAdvance(text());
        const double left = (width() - content) / 2;
        painter.drawPixmap(QPointF(left, (height() - symbol) / 2), Symbols::pixmap(symbol_, symbol, Qt::white, devicePixelRatioF()));
        painter.setFont(font());
        painter.setPen(Qt::white);
        painter.drawText(QRectF(left + symbol + 10, 0, metrics.horizontalAdvance(text()) + 2, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    const char* symbol_ = "record.circle.fill";
};

WrappedText* centredText(const QString& text, const QFont& font, const QColor& color, double lineSpacing, int maximumWidth,
                         WrappedText::Role role, QWidget* parent)
{
    auto* label = new WrappedText(text, font, color, lineSpacing, role, parent);
    label->setAlignment(Qt::AlignHCenter);
    if (maximumWidth > 0)
        label->setMaximumWidth(maximumWidth);
    return label;
}

// A column at most `maximumWidth` wide, centred in the width it is given.
QWidget* limitedColumn(QWidget* column, int maximumWidth, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    column->setParent(row);
    column->setMaximumWidth(maximumWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addStretch(1);
    layout->addWidget(column, 100);
    layout->addStretch(1);
    return row;
}

// A step: its items in a centred column, 28 apart, 40 in from either side, in the middle
// of the height it is given.
QVBoxLayout* stepColumn(QWidget* step)
{
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(40, 0, 40, 0);
    column->setSpacing(28);
    return column;
}

} // namespace

// The progress dots: the current one brighter and larger, moving over 0.2 s.
class OnboardingDots final : public QWidget {
public:
    explicit OnboardingDots(int current, QWidget* parent) : QWidget(parent)
    {
        setFixedSize(OnboardingModel::stepCount * 6 + (OnboardingModel::stepCount - 1) * 8 + 4, 12);
        emphasis_.fill(0);
        from_ = emphasis_;
        setCurrent(current, false);
        animation_.setDuration(OnboardingView::dotMilliseconds);
        animation_.setEasingCurve(QEasingCurve::InOutQuad);
        animation_.setStartValue(0.0);
        animation_.setEndValue(1.0);
        connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            const double progress = value.toDouble();
            for (int index = 0; index < OnboardingModel::stepCount; ++index)
                emphasis_[index] = from_[index] + (target(index) - from_[index]) * progress;
            update();
        });
    }

    void setCurrent(int current, bool animated)
    {
        from_ = emphasis_;
        current_ = current;
        animation_.stop();
        if (animated && isVisible()) {
            animation_.start();
            return;
        }
        for (int index = 0; index < OnboardingModel::stepCount; ++index)
            emphasis_[index] = target(index);
        update();
    }
    double opacity(int index) const { return 0.22 + 0.70 * emphasis_.at(index); }
    double scale(int index) const { return 1.0 + 0.4 * emphasis_.at(index); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int index = 0; index < OnboardingModel::stepCount; ++index) {
            const QPointF centre(2 + 3 + index * 14, height() / 2.0);
            const double radius = 3 * scale(index);
            painter.setBrush(whiteAt(opacity(index)));
            painter.drawEllipse(centre, radius, radius);
        }
    }

private:
    double target(int index) const { return index == current_ ? 1.0 : 0.0; }

    int current_ = 0;
    std::array<double, OnboardingModel::stepCount> emphasis_{};
    std::array<double, OnboardingModel::stepCount> from_{};
    QVariantAnimation animation_;
};

OnboardingView::OnboardingView(OnboardingModel& model, QWidget* parent)
    : QWidget(parent), model_(model), state_(model.state())
{
    setObjectName(QStringLiteral("OnboardingView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeTopBar());
    stage_ = new QWidget(this);
    stage_->setObjectName(QStringLiteral("onboardingStage"));
    stage_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(stage_, 1);
    column->addWidget(makeBottomBar());

    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), this);
    connect(enter, &QShortcut::activated, this, &OnboardingView::primaryAction);

    connect(&model_, &OnboardingModel::stepChanged, this, &OnboardingView::showStep);
    connect(&model_, &OnboardingModel::statusesChanged, this, &OnboardingView::showStatuses);
    connect(&model_, &OnboardingModel::sampleChanged, this, &OnboardingView::showSample);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState applicationState) {
            if (applicationState == Qt::ApplicationActive && isVisible())
                model_.refreshPermissions();
        });
    }
    showStep();
}

OnboardingView::~OnboardingView() = default;

QWidget* OnboardingView::makeTopBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("onboardingTopBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(28, 28, 28, 0);
    auto* brand = new QHBoxLayout;
    brand->setSpacing(8);
    const QFont nameFont = systemFont(TextRole::body, FontDesign::rounded, QFont::DemiBold);
    brand->addWidget(new GradientSymbol("video.fill", QFontMetricsF(nameFont).height(), Brand::primary(), Brand::accent(),
                                        true, bar),
                     0, Qt::AlignVCenter);
    QLabel* name = textLabel(localizedText("onboarding.appName"), nameFont, whiteAt(0.7), bar);
    name->setObjectName(QStringLiteral("onboardingAppName"));
    brand->addWidget(name);
    row->addLayout(brand);
    row->addStretch(1);
    skip_ = new OnboardingSkipButton(localizedText("onboarding.skip"), bar);
    skip_->setObjectName(QStringLiteral("skip"));
    skip_->setAccessibleName(localizedText("onboarding.skip.a11y"));
    skip_->setAccessibleDescription(localizedText("onboarding.skip.a11yHint"));
    connect(skip_, &QAbstractButton::clicked, this, [this] { model_.setHasCompletedOnboarding(true); });
    row->addWidget(skip_);
    return bar;
}

QWidget* OnboardingView::makeBottomBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("onboardingBottomBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(28, 0, 28, 36);
    dots_ = new OnboardingDots(model_.step(), bar);
    dots_->setObjectName(QStringLiteral("progressDots"));
    row->addWidget(dots_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    primary_ = new OnboardingPrimaryButton(bar);
    primary_->setObjectName(QStringLiteral("primary"));
    connect(primary_, &QAbstractButton::clicked, this, &OnboardingView::primaryAction);
    row->addWidget(primary_);
    return bar;
}

void OnboardingView::primaryAction()
{
    // The primary button is never held back: on the last step it finishes.
    model_.advance();
}

QWidget* OnboardingView::makeStep(int step)
{
    rows_.clear();
    sampleButton_ = nullptr;
    sampleErrorBox_ = nullptr;
    sampleError_ = nullptr;
    tryAgain_ = nullptr;
    skipExplore_ = nullptr;
    switch (step) {
    case 0: return makeBrandStep();
    case 1: return makePermissionsStep();
    case 2: return makeHowItWorksStep();
    default: return makeTryItNowStep();
    }
}

QWidget* OnboardingView::makeBrandStep()
{
    auto* step = new QWidget(stage_);
    step->setObjectName(QStringLiteral("brandStep"));
    QVBoxLayout* column = stepColumn(step);
    column->addStretch(1);
    column->addWidget(new BrandBadge(128, 56, {onboardingAlpha(Brand::primaryHigh(), 0.55), 36, 14}, step), 0,
                      Qt::AlignHCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(12);
    titles->addWidget(centredText(localizedText("onboarding.brand.title"),
                                  sizedFont(TextRole::largeTitle, FontDesign::rounded, QFont::Bold, 42), Qt::white, 0, 0,
                                  WrappedText::Role::heading, step));
    titles->addWidget(centredText(localizedText("onboarding.brand.subtitle"),
                                  systemFont(TextRole::title3, FontDesign::standard, QFont::Medium), whiteAt(0.65), 0, 0,
                                  WrappedText::Role::text, step));
    column->addLayout(titles);
    column->addWidget(centredText(localizedText("onboarding.brand.body"), systemFont(TextRole::callout), whiteAt(0.55), 4, 520,
                                  WrappedText::Role::text, step),
                      0, Qt::AlignHCenter);
    column->addStretch(1);
    return step;
}

namespace {

// A step's heading: a gradient symbol, a title heard as a heading, and a line below it.
void addStepHeading(QVBoxLayout* column, QWidget* step, const char* symbol, const QColor& from, const QColor& to,
                    const char* titleKey, const char* bodyKey, double bodySpacing, int bodyWidth)
{
    auto* heading = new QVBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(new GradientSymbol(symbol, 48, from, to, false, step), 0, Qt::AlignHCenter);
    heading->addWidget(centredText(localizedText(titleKey), sizedFont(TextRole::title, FontDesign::rounded, QFont::Bold, 28),
                                   Qt::white, 0, 0, WrappedText::Role::heading, step));
    heading->addWidget(centredText(localizedText(bodyKey), systemFont(TextRole::body), whiteAt(0.6), bodySpacing, bodyWidth,
                                   WrappedText::Role::text, step),
                       0, Qt::AlignHCenter);
    column->addLayout(heading);
}

} // namespace

QWidget* OnboardingView::makePermissionsStep()
{
    auto* step = new QWidget(stage_);
    step->setObjectName(QStringLiteral("permissionsStep"));
    QVBoxLayout* column = stepColumn(step);
    column->addStretch(1);
    addStepHeading(column, step, "lock.shield.fill", Brand::primary(), Brand::primaryHigh(), "onboarding.permissions.title",
                   "onboarding.permissions.body", 3, 480);

    auto* rows = new QWidget(step);
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(10);
    struct RowEntry {
        const char* name;
        const char* icon;
        const char* titleKey;
        const char* subtitleKey;
        Status status;
        std::function<void()> grant;
    };
    const RowEntry entries[] = {
        {"screenPermission", "rectangle.on.rectangle", "onboarding.perm.screen.title",
         state_.environment().capturePath == CapturePath::screenCastPortal ? "onboarding.perm.screen.subtitle.portal"
                                                                           : "onboarding.perm.screen.subtitle",
         model_.screenStatus(), [this] { model_.checkScreenRecording(); }},
        {"microphonePermission", "mic.fill", "onboarding.perm.mic.title", "onboarding.perm.mic.subtitle",
         model_.microphoneStatus(), [this] { (void)model_.requestMicrophone(); }},
        {"cameraPermission", "camera.fill", "onboarding.perm.camera.title", "onboarding.perm.camera.subtitle",
         model_.cameraStatus(), [this] { (void)model_.requestCamera(); }},
    };
    for (const RowEntry& entry : entries) {
        auto* row = new PermissionRow(entry.icon, localizedText(entry.titleKey), localizedText(entry.subtitleKey), entry.status,
                                      entry.grant, rows);
        row->setObjectName(QLatin1String(entry.name));
        rowColumn->addWidget(row);
        rows_.push_back(row);
    }
    column->addWidget(limitedColumn(rows, 520, step));
    column->addStretch(1);
    return step;
}

QWidget* OnboardingView::makeHowItWorksStep()
{
    auto* step = new QWidget(stage_);
    step->setObjectName(QStringLiteral("howItWorksStep"));
    QVBoxLayout* column = stepColumn(step);
    column->addStretch(1);
    addStepHeading(column, step, "wand.and.stars", Brand::primary(), Brand::accent(), "onboarding.howItWorks.title",
                   "onboarding.howItWorks.subtitle", 0, 0);
    auto* rows = new QWidget(step);
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(14);
    struct RowEntry {
        int number;
        const char* icon;
        const char* titleKey;
        const char* subtitleKey;
        QColor accent;
    };
    const RowEntry entries[] = {
        {1, "rectangle.dashed.badge.record", "onboarding.step1.title", "onboarding.step1.subtitle", Brand::primary()},
        {2, "record.circle.fill", "onboarding.step2.title", "onboarding.step2.subtitle", Brand::destructive()},
        {3, "stop.circle.fill", "onboarding.step3.title", "onboarding.step3.subtitle", Brand::primary()},
    };
    for (const RowEntry& entry : entries) {
        auto* row = new HowItWorksRow(entry.number, entry.icon, localizedText(entry.titleKey), localizedText(entry.subtitleKey),
                                      entry.accent, rows);
        row->setObjectName(QStringLiteral("step%1").arg(entry.number));
        rowColumn->addWidget(row);
    }
    column->addWidget(limitedColumn(rows, 520, step));
    column->addStretch(1);
    return step;
}

QWidget* OnboardingView::makeTryItNowStep()
{
    auto* step = new QWidget(stage_);
    step->setObjectName(QStringLiteral("tryItNowStep"));
    QVBoxLayout* column = stepColumn(step);
    column->addStretch(1);
    addStepHeading(column, step, "sparkles", Brand::accent(), Brand::primary(), "onboarding.tryIt.title",
                   "onboarding.tryIt.body", 0, 0);

    auto* sample = new SampleRecordButton(step);
    sample->setObjectName(QStringLiteral("recordSample"));
    sample->setAccessibleName(localizedText("onboarding.tryIt.a11y"));
    connect(sample, &QAbstractButton::clicked, this, [this] { model_.recordSample(); });
    column->addWidget(sample, 0, Qt::AlignHCenter);
    sampleButton_ = sample;

    sampleErrorBox_ = new QWidget(step);
    sampleErrorBox_->setObjectName(QStringLiteral("sampleErrorBox"));
    auto* errorColumn = new QVBoxLayout(sampleErrorBox_);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    errorColumn->setSpacing(8);
    sampleError_ = centredText({}, systemFont(TextRole::caption), onboardingAlpha(Brand::destructive(), 0.9), 0, 520,
                               WrappedText::Role::text, sampleErrorBox_);
    sampleError_->setObjectName(QStringLiteral("sampleError"));
    errorColumn->addWidget(sampleError_, 0, Qt::AlignHCenter);
    tryAgain_ = new OnboardingLinkButton(localizedText("onboarding.tryIt.tryAgain"), QFont::DemiBold, 0.7, sampleErrorBox_);
    tryAgain_->setObjectName(QStringLiteral("tryAgain"));
    tryAgain_->setAccessibleName(tryAgain_->text());
    connect(tryAgain_, &QAbstractButton::clicked, this, [this] { model_.dismissSampleError(); });
    errorColumn->addWidget(tryAgain_, 0, Qt::AlignHCenter);
    column->addWidget(sampleErrorBox_);

    skipExplore_ = new OnboardingLinkButton(localizedText("onboarding.tryIt.skipExplore"), QFont::Medium, 0.55, step);
    skipExplore_->setObjectName(QStringLiteral("skipExplore"));
    skipExplore_->setAccessibleName(localizedText("onboarding.tryIt.skipExplore.a11y"));
    skipExplore_->setAccessibleDescription(localizedText("onboarding.tryIt.skipExplore.a11yHint"));
    connect(skipExplore_, &QAbstractButton::clicked, this, [this] { model_.setHasCompletedOnboarding(true); });
    column->addWidget(skipExplore_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    showSample();
    return step;
}

std::vector<PermissionRow*> OnboardingView::permissionRows() const { return rows_; }

QVariantAnimation* OnboardingView::stepTransition() const { return transition_; }

double OnboardingView::dotOpacity(int index) const { return dots_->opacity(index); }
double OnboardingView::dotScale(int index) const { return dots_->scale(index); }

void OnboardingView::showStep()
{
    const int step = std::clamp(model_.step(), 0, OnboardingModel::stepCount - 1);
    if (step == shownStep_)
        return;
    const bool animated = content_ != nullptr && isVisible();
    QWidget* previous = content_;
    shownStep_ = step;
    content_ = makeStep(step);

    const QString title = localizedText(step < OnboardingModel::stepCount - 1 ? "onboarding.continue" : "onboarding.getStarted");
    primary_->setText(title);
    primary_->setAccessibleName(title);
    primary_->updateGeometry();
    dots_->setCurrent(step, animated);

    delete outgoing_.data();
    delete transition_.data();
    if (animated) {
        // The old step leaves as a picture, so that nothing of it reacts any more.
        outgoing_ = new QLabel(stage_);
        outgoing_->setObjectName(QStringLiteral("outgoingStep"));
        outgoing_->setAttribute(Qt::WA_TransparentForMouseEvents);
        outgoing_->setPixmap(previous->grab());
        outgoing_->setGeometry(previous->geometry());
        auto* outgoingOpacity = new QGraphicsOpacityEffect(outgoing_);
        outgoing_->setGraphicsEffect(outgoingOpacity);
        outgoing_->show();
        auto* incomingOpacity = new QGraphicsOpacityEffect(content_);
        incomingOpacity->setOpacity(0);
        content_->setGraphicsEffect(incomingOpacity);

        transition_ = new QVariantAnimation(this);
        transition_->setObjectName(QStringLiteral("stepTransition"));
        transition_->setStartValue(0.0);
        transition_->setEndValue(1.0);
        transition_->setDuration(transitionMilliseconds);
        transition_->setEasingCurve(QEasingCurve::InOutQuad);
        connect(transition_, &QVariantAnimation::valueChanged, this,
                [this, outgoingOpacity, incomingOpacity](const QVariant& value) {
                    const double progress = value.toDouble();
                    if (outgoing_)
                        outgoingOpacity->setOpacity(1 - progress);
                    incomingOpacity->setOpacity(progress);
                    placeContent(progress);
                });
        QWidget* incoming = content_;
        connect(transition_, &QVariantAnimation::finished, this, [this, incoming] {
            delete outgoing_.data();
            if (content_ == incoming)
                content_->setGraphicsEffect(nullptr);
            transition_->deleteLater();
        });
        transition_->start();
    }
    delete previous;
    placeContent(animated ? 0.0 : 1.0);
    content_->show();
    if (outgoing_)
        outgoing_->raise();
}

void OnboardingView::placeContent(double progress)
{
    if (content_ == nullptr)
        return;
    const int width = std::min(kMaxContentWidth, stage_->width());
    const QRect centred((stage_->width() - width) / 2, 0, width, stage_->height());
    // Incoming from the right edge, outgoing to the left one.
    const int travel = stage_->width();
    content_->setGeometry(centred.translated(static_cast<int>(std::lround((1 - progress) * travel)), 0));
    if (outgoing_)
        outgoing_->move(centred.left() - static_cast<int>(std::lround(progress * travel)), outgoing_->y());
}

void OnboardingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeContent(transition_ ? transition_->currentValue().toDouble() : 1.0);
}

void OnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    placeContent(transition_ ? transition_->currentValue().toDouble() : 1.0);
    model_.refreshPermissions();
}

void OnboardingView::showStatuses()
{
    if (rows_.size() != 3)
        return;
    rows_[0]->setStatus(model_.screenStatus());
    rows_[1]->setStatus(model_.microphoneStatus());
    rows_[2]->setStatus(model_.cameraStatus());
}

void OnboardingView::showSample()
{
    if (sampleButton_ == nullptr)
        return;
    static_cast<SampleRecordButton*>(sampleButton_)->setStarted(model_.didStartSampleRecording());
    const std::optional<QString>& error = model_.sampleRecordingError();
    sampleError_->setText(error.value_or(QString()));
    sampleErrorBox_->setVisible(error.has_value());
}

void OnboardingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient base(0, 0, width(), height());
    base.setColorAt(0, Brand::background());
    base.setColorAt(0.5, Brand::surface());
    base.setColorAt(1, Brand::background());
    painter.fillRect(rect(), base);
    const QPointF topMiddle(width() / 2.0, 0);
    QRadialGradient glow(topMiddle, 520, topMiddle, 40);
    glow.setColorAt(0, onboardingAlpha(Brand::primary(), 0.2));
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(rect(), glow);
}
