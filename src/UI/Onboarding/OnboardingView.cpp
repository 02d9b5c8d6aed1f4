/*
 * Builds the introduction's fixed frame once and its steps one at a time, from the step number the
 * model holds. Clicks and Return go to the model, whose signals lead to showStep, showStatuses and
 * showSample, so the view keeps only what is on screen. showStep builds the new step, takes a
 * picture of the old one for the slide and then deletes it, which is why the pointers into a step
 * are reset before the next is built. A step lies in the stage without a layout: placeContent sets
 * its geometry during a slide, on a resize and on show.
 */
#include "UI/Onboarding/OnboardingView.h"

#include "App/AppState.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Onboarding/OnboardingControls.h"
#include "UI/Onboarding/OnboardingModel.h"
#include "UI/Onboarding/OnboardingRows.h"
#include "UI/Design/StyleKit.h"
#include "UI/Welcome/BrandBadge.h"
#include "UI/Controls/WrappedText.h"

#include <QAbstractButton>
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

// The widest a step gets. On a narrower stage it takes the full width, on a wider one placeContent
// centres it.
constexpr int kMaxContentWidth = 720;

QFont sizedFont(TextRole role, FontDesign design, QFont::Weight weight, int pixels)
{
    // The role still chooses the font, but its own size gives way to the exact pixel size.
    QFont font = systemFont(role, design, weight);
    font.setPixelSize(pixels);
    return font;
}

WrappedText* centredText(const QString& text, const QFont& font, const QColor& color, double lineSpacing, int maximumWidth,
                         WrappedText::Role role, QWidget* parent)
{
    auto* label = new WrappedText(text, font, color, lineSpacing, role, parent);
    label->setAlignment(Qt::AlignHCenter);
    // Zero means no limit. Passed on to Qt, it would squeeze the text to no width at all.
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
    // The large stretch factor gives the column nearly all the width until its maximum stops it;
    // the two outer stretches then share the rest. With 640 to fill and a maximum of 520, 120 is
    // left over, 60 on either side.
    layout->addWidget(column, 100);
    layout->addStretch(1);
    return row;
}

// A step: its items in a centred column, 28 apart, 40 in from either side, in the middle
// of the height it is given.
QVBoxLayout* stepColumn(QWidget* step)
{
    // This sets only the margins and the spacing. The vertical centring comes from the callers,
    // which add one stretch before their first item and another after their last; leaving one out
    // would push the step to an edge.
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(40, 0, 40, 0);
    column->setSpacing(28);
    return column;
}

} // namespace

// The order matters: the first showStep puts the step into stage_ and sets the dots and the
// primary button, so the stage and the bottom bar must exist before it runs. shownStep_ starts at
// -1, which matches no step, so this first call gets past the check for an unchanged step. It
// doesn't animate, as there is no earlier content.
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

    // A shortcut belongs to the whole window by default, so Return works whichever of its widgets
    // has the focus.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), this);
    connect(enter, &QShortcut::activated, this, &OnboardingView::primaryAction);

    connect(&model_, &OnboardingModel::stepChanged, this, &OnboardingView::showStep);
    connect(&model_, &OnboardingModel::statusesChanged, this, &OnboardingView::showStatuses);
    connect(&model_, &OnboardingModel::sampleChanged, this, &OnboardingView::showSample);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Permissions can be changed in another application, so coming back is the moment to read
        // them. A hidden view leaves this out, because showEvent reads them when it is next shown.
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
    // The symbol takes its size from the line height of the name beside it, so the two stay
    // matched if the font changes.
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
    // Skipping only tells the model. The view doesn't hide itself here, and neither does the link
    // on the last step, which makes the same call.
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
    // The dots start at the model's step, so a view made halfway through the introduction begins
    // there without moving from the first dot.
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
    // These point into the step that showStep is about to delete. Clearing them first means that
    // each is either null or part of the new step, which showStatuses and showSample rely on to
    // tell whether they have anything to update. A new pointer to a step's widget has to be reset
    // here too.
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
    // The title and subtitle get a layout of their own, so that they stand 12 apart and not the
    // column's 28.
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
    // The symbol, title and line count as one item of the step's column, 10 apart inside it. A
    // bodyWidth of 0 leaves the line unlimited, as in centredText.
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

    // A widget of its own keeps the rows 10 apart and lets limitedColumn cap their width together.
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
    // The order is fixed: showStatuses finds the rows by index, 0 for the screen, 1 for the
    // microphone and 2 for the camera. The statuses are read once here, and later changes arrive
    // through showStatuses. The callbacks capture the view, which outlives the rows because they
    // are its descendants.
    const RowEntry entries[] = {
        {"screenPermission", "rectangle.on.rectangle", "onboarding.perm.screen.title",
         state_.environment().capturePath == CapturePath::screenCastPortal ? "onboarding.perm.screen.subtitle.portal"
                                                                           : "onboarding.perm.screen.subtitle",
         model_.screenStatus(), [this] { model_.checkScreenRecording(); }},
        {"microphonePermission", "mic.fill", "onboarding.perm.mic.title", "onboarding.perm.mic.subtitle",
         model_.microphoneStatus(), [this] { (void)model_.requestMicrophone(); }},
        {"cameraPermission", "camera.fill", "onboarding.perm.camera.title", cameraSubtitleKey(),
         model_.cameraStatus(), [this] { (void)model_.requestCamera(); }},
    };
    for (const RowEntry& entry : entries) {
        auto* row = new PermissionRow(entry.icon, localizedText(entry.titleKey), localizedText(entry.subtitleKey), entry.status,
                                      entry.grant, rows);
        row->setObjectName(QLatin1String(entry.name));
        rowColumn->addWidget(row);
        // Only a pointer is kept; the row belongs to its parent widget and goes with the step.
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
    // Nothing in these rows depends on the model, so no pointers to them are kept.
    const RowEntry entries[] = {
        {1, "rectangle.dashed.badge.record", "onboarding.step1.title", "onboarding.step1.subtitle", Brand::primary()},
        {2, "record.circle.fill", "onboarding.step2.title", "onboarding.step2.subtitle", Brand::destructive()},
        {3, "stop.circle.fill", "onboarding.step3.title", "onboarding.step3.subtitle", Brand::primary()},
    };
    for (const RowEntry& entry : entries) {
        auto* row = new HowItWorksRow(entry.number, entry.icon, localizedText(entry.titleKey), localizedText(entry.subtitleKey),
                                      entry.accent, rows);
        // Gives the names step1, step2 and step3.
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
    // Kept as a plain QAbstractButton. showSample casts it back, so nothing but a
    // SampleRecordButton may be stored here.
    sampleButton_ = sample;

    // The message and its link share one box, so that a single setVisible shows or hides both.
    // While hidden, the box takes no room in the column.
    sampleErrorBox_ = new QWidget(step);
    sampleErrorBox_->setObjectName(QStringLiteral("sampleErrorBox"));
    auto* errorColumn = new QVBoxLayout(sampleErrorBox_);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    errorColumn->setSpacing(8);
    // The text stays empty until showSample fills it from the model.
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
    // The model outlives the step and may already hold an error or a started recording, so the new
    // widgets are brought up to date at once. This has to come last, since showSample uses the
    // button, the message and the box.
    showSample();
    return step;
}

// The caller gets a copy of the list, but the rows themselves are deleted at the next change of
// step, so the pointers must not be kept beyond it.
std::vector<PermissionRow*> OnboardingView::permissionRows() const { return rows_; }

// Null before the first slide and again once a finished one has been deleted, which happens from
// the event loop shortly after its end.
QVariantAnimation* OnboardingView::stepTransition() const { return transition_; }

double OnboardingView::dotOpacity(int index) const { return dots_->opacity(index); }
double OnboardingView::dotScale(int index) const { return dots_->scale(index); }

void OnboardingView::showStep()
{
    // Keeps a step number outside the range on the first or last step: with four steps, -1 shows
    // step 0 and 7 shows step 3.
    const int step = std::clamp(model_.step(), 0, OnboardingModel::stepCount - 1);
    if (step == shownStep_)
        return;
    // Read before content_ is replaced. A hidden view, or one without a step yet, switches at
    // once.
    const bool animated = content_ != nullptr && isVisible();
    QWidget* previous = content_;
    shownStep_ = step;
    // The old step is still alive here, held by previous, because its picture is taken further
    // down.
    content_ = makeStep(step);

    // Every step but the last offers to continue; the last one offers to get started.
    const QString title = localizedText(step < OnboardingModel::stepCount - 1 ? "onboarding.continue" : "onboarding.getStarted");
    primary_->setText(title);
    primary_->setAccessibleName(title);
    primary_->updateGeometry();
    dots_->setCurrent(step, animated);

    // A slide may still be running when the next step comes. Its picture and animation go first,
    // since its callbacks hold the opacity effect of the step that is about to be deleted and
    // would otherwise go on using it.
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
        // The new step starts out invisible and fades in while it moves. The widget owns the
        // effect, so it is deleted when the effect is replaced or the step goes.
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
                    // The outgoing effect is deleted along with its picture, so the picture's
                    // guarded pointer tells whether the effect may still be used.
                    if (outgoing_)
                        outgoingOpacity->setOpacity(1 - progress);
                    incomingOpacity->setOpacity(progress);
                    placeContent(progress);
                });
        QWidget* incoming = content_;
        connect(transition_, &QVariantAnimation::finished, this, [this, incoming] {
            delete outgoing_.data();
            // The effect is only needed for the fade. Setting null deletes it, and the step is
            // then painted directly again.
            if (content_ == incoming)
                content_->setGraphicsEffect(nullptr);
            // The animation is still sending this signal, so it can't be deleted on the spot.
            // transition_ becomes null by itself once it is gone.
            transition_->deleteLater();
        });
        transition_->start();
    }
    // Only now, as the picture and its geometry were taken from this widget.
    delete previous;
    // Puts the new step at the start of the slide, or straight in its place when nothing is
    // animated.
    placeContent(animated ? 0.0 : 1.0);
    // A child added to a parent that is already visible stays hidden until it is shown.
    content_->show();
    if (outgoing_)
        outgoing_->raise();
}

// Takes the slide's progress from 0, with the new step a full stage width to the right, to 1, with
// it in place. On a stage 1000 wide the step is 720 wide and rests at 140; at 0.25 it stands at
// 140 + 750 = 890 and the old picture at 140 - 250 = -110. The picture only moves, keeping the
// size it was taken at.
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
    // The step doesn't follow the stage by itself. Using the animation's current value lets a
    // resize in the middle of a slide carry on from the same point.
    placeContent(transition_ ? transition_->currentValue().toDouble() : 1.0);
}

void OnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored, and not from a call to show the view.
    if (event->spontaneous())
        return;
    // The geometry set in the constructor was worked out before the stage had its real size.
    placeContent(transition_ ? transition_->currentValue().toDouble() : 1.0);
    model_.refreshPermissions();
}

const char* OnboardingView::cameraSubtitleKey() const
{
    return model_.noCameraFound() ? "onboarding.perm.camera.none" : "onboarding.perm.camera.subtitle";
}

// Called whenever the model reports new statuses, whatever step is on show. Off the permissions
// step rows_ is empty and there is nothing to do. Only the camera's subtitle is set again, because
// it depends on whether a camera was found.
void OnboardingView::showStatuses()
{
    if (rows_.size() != 3)
        return;
    rows_[0]->setStatus(model_.screenStatus());
    rows_[1]->setStatus(model_.microphoneStatus());
    rows_[2]->setStatus(model_.cameraStatus());
    rows_[2]->setSubtitle(localizedText(cameraSubtitleKey()));
}

void OnboardingView::showSample()
{
    if (sampleButton_ == nullptr)
        return;
    // The cast holds because makeTryItNowStep is the only place that sets this pointer, and it
    // stores a SampleRecordButton.
    static_cast<SampleRecordButton*>(sampleButton_)->setStarted(model_.didStartSampleRecording());
    const std::optional<QString>& error = model_.sampleRecordingError();
    // Without an error the text is emptied and the box hidden, so an old message can't linger.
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
    // The glow is strongest within 40 pixels of the top middle and has faded out at 520. Halfway
    // between, at 280, about half of the 0.2 opacity is left.
    QRadialGradient glow(topMiddle, 520, topMiddle, 40);
    glow.setColorAt(0, onboardingAlpha(Brand::primary(), 0.2));
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(rect(), glow);
}
