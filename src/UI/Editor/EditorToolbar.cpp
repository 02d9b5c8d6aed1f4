/*
 * Lays out the editor's top row once and afterwards only updates it. Clicks write to the root
 * state, the editor state or the user settings, or run the auto-zoom command; they don't alter the
 * toolbar's look themselves. Changes come back as signals that lead to refresh(), which works out
 * names, enabled states and texts afresh from those sources. followBundle() moves the project
 * subscription whenever another bundle opens. The spinner's frames and the timed clearing of the
 * status message are the two things driven by time.
 */
#include "UI/Editor/EditorToolbar.h"

#include "App/AppState.h"
#include "App/UserPreferences.h"
#include "Document/ProjectBundle.h"
#include "Platform/Settings/UserSettings.h"
#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Editor/EditorState.h"
#include "UI/Editor/ExportQueueIndicator.h"
#include "UI/Editor/RippleSwitch.h"
#include "UI/Localization/LocalizedText.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVariantAnimation>

namespace {

// QColor::name() leaves out the alpha, so translucent colours need this form in a style sheet.
QString rgba(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

// A name the symbol table lacks gives a null pixmap and so an empty icon, not a failure.
QIcon symbolIcon(std::string_view name, double size, const QColor& color, double devicePixelRatio)
{
    return QIcon(Symbols::pixmap(name, size, color, devicePixelRatio));
}

// The pieces of a toolbar menu button: its look and no drop-down arrow.
QToolButton* menuButton(const QString& objectName, QMenu* menu)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    // The button doesn't take ownership of its menu; the callers give each menu the toolbar as
    // parent.
    button->setMenu(menu);
    // A press opens the menu at once, as the button has no action of its own.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }"
                                         " QToolButton::menu-indicator { image: none; width: 0; }")
                              .arg(rgba(whiteAt(0.85))));
    return button;
}

// The ripple switch's setting (UserPreferences), on while there are no settings at all.
bool toolbarRippleOn(const UserSettings* defaults) { return defaults == nullptr || UserPreferences::rippleEdit(*defaults); }

} // namespace

// Controls join the row from left to right, so the order of the blocks is the order on screen. All
// of them must exist before followBundle() at the end, because its refresh() touches most of them.
// The toolbar keeps references to both states and the clock, which must outlive it.
EditorToolbar::EditorToolbar(AppState& state, EditorState& editorState, AppClock& clock, std::function<void()> runAutoZoom,
                             QWidget* parent)
    : QWidget(parent), state_(state), editorState_(editorState), clock_(clock)
{
    setObjectName(QStringLiteral("EditorToolbar"));
    const double ratio = devicePixelRatioF();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(14);

    projects_ = new QPushButton(symbolIcon("chevron.left", 12, whiteAt(0.7), ratio), localizedText("editor.projects"));
    projects_->setObjectName(QStringLiteral("EditorProjects"));
    projects_->setFlat(true);
    projects_->setCursor(Qt::PointingHandCursor);
    projects_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }").arg(rgba(whiteAt(0.7))));
    projects_->setAccessibleName(localizedText("editor.projects"));
    projects_->setAccessibleDescription(localizedText("editor.projects.hint"));
    connect(projects_, &QPushButton::clicked, this, [this] { state_.setScreen(AppScreen::welcome); });
    row->addWidget(projects_);

    auto* imports = new QMenu(this);
    importVideo_ = imports->addAction(symbolIcon("film", 14, Qt::white, ratio), localizedText("editor.importVideo"));
    importAudio_ = imports->addAction(symbolIcon("music.note", 14, Qt::white, ratio), localizedText("editor.importAudio"));
    connect(importVideo_, &QAction::triggered, this, [this] { state_.presentImportVideoPanel(); });
    // The playhead is read when the action fires, not when the menu is built, so the audio import
    // gets the time current at that moment.
    connect(importAudio_, &QAction::triggered, this, [this] { state_.presentImportAudioPanel(ProjectTime{editorState_.playheadTime()}); });
    importMenu_ = menuButton(QStringLiteral("EditorImportMenu"), imports);
    importMenu_->setIcon(symbolIcon("plus.circle.fill", 20, Brand::primary(), ratio));
    importMenu_->setIconSize(QSize(20, 20));
    importMenu_->setToolTip(localizedText("editor.importMedia.help"));
    importMenu_->setAccessibleName(localizedText("editor.importMedia.a11y"));
    importMenu_->setAccessibleDescription(localizedText("editor.importMedia.a11yHint"));
    row->addWidget(importMenu_);

    // This stretch and the one after the name share the free width equally. The name thus sits
    // midway between the controls on its left and right, and the two groups stay at the row's ends
    // even while the name is hidden.
    row->addStretch(1);
    projectName_ = new QLabel;
    projectName_->setObjectName(QStringLiteral("EditorProjectName"));
    // Plain text shows a name such as "<b>Demo</b>" as typed instead of reading it as markup.
    projectName_->setTextFormat(Qt::PlainText);
    projectName_->setFont(systemFont(TextRole::callout, FontDesign::standard, QFont::DemiBold));
    projectName_->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(projectName_);
    row->addStretch(1);

    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("EditorAutoZoomStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::Medium));
    QColor green = Brand::standardGreen();
    green.setAlphaF(0.85f);
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(green)));
    status_->hide();
    row->addWidget(status_);

    auto* ripple = new RippleSwitch;
    ripple->setText(localizedText("editor.toolbar.ripple", "Ripple"));
    ripple_ = ripple;
    // The click stores the opposite of the setting and leaves the switch alone; refresh() sets the
    // switch from the stored value. With no settings object nothing is written and the switch
    // stays on.
    connect(ripple_, &QAbstractButton::clicked, this, [this] {
        if (UserSettings* defaults = state_.environment().defaults)
            defaults->setValue(QString::fromLatin1(UserPreferences::rippleEditKey), !toolbarRippleOn(defaults));
    });
    // Listening to the settings also covers a change of the key made elsewhere. The test on the
    // key spares a refresh for unrelated settings.
    if (UserSettings* defaults = state_.environment().defaults) {
        connect(defaults, &UserSettings::valueChanged, this, [this](const QString& key) {
            if (key == QLatin1String(UserPreferences::rippleEditKey))
                refresh();
        });
    }
    row->addWidget(ripple_);

    autoZoom_ = new QPushButton;
    autoZoom_->setObjectName(QStringLiteral("EditorAutoZoom"));
    autoZoom_->setCursor(Qt::PointingHandCursor);
    autoZoom_->setStyleSheet(QStringLiteral("QPushButton { color: %1; padding: 3px 10px; }").arg(rgba(whiteAt(0.85))));
    autoZoom_->setToolTip(localizedText("editor.autoZoom.help"));
    autoZoom_->setAccessibleName(localizedText("editor.autoZoom.button"));
    autoZoom_->setAccessibleDescription(localizedText("editor.autoZoom.help"));
    // The command is called without a test, so it must not be an empty function.
    connect(autoZoom_, &QPushButton::clicked, this, [run = std::move(runAutoZoom)] { run(); });
    spinner_ = new QVariantAnimation(this);
    spinner_->setStartValue(0.0);
    spinner_->setEndValue(360.0);
    spinner_->setDuration(900);
    // A loop count of -1 repeats the 900 ms turn until refreshAutoZoom() stops it.
    spinner_->setLoopCount(-1);
    connect(spinner_, &QVariantAnimation::valueChanged, this, [this](const QVariant& angle) {
        // A quarter-open ring turning: the busy mark, at 0.7 of a small control's size.
        QPixmap mark(QSize(12, 12) * devicePixelRatioF());
        // The pixmap is 12 logical pixels square: at a ratio of 2 it holds 24 by 24 device pixels,
        // and setting the ratio lets the painter go on in logical units.
        mark.setDevicePixelRatio(devicePixelRatioF());
        // A new pixmap has undefined content, so it must be cleared before the arc is drawn.
        mark.fill(Qt::transparent);
        QPainter painter(&mark);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(whiteAt(0.85), 1.6, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The minus sign
        // therefore turns the ring clockwise: at 90 degrees the arc starts at -1440. The span of
        // 270 degrees leaves a quarter open, and the rectangle's inset of 1.5 leaves room for half
        // the pen's width, 0.8.
        painter.drawArc(QRectF(1.5, 1.5, 9, 9), -qRound(angle.toDouble() * 16), 270 * 16);
        // Painting must end before the icon takes its copy of the pixmap.
        painter.end();
        autoZoom_->setIcon(QIcon(mark));
    });
    row->addWidget(autoZoom_);

    auto* ai = new QMenu(this);
    removeSilences_ = ai->addAction(symbolIcon("waveform.and.magnifyingglass", 14, Qt::white, ratio),
                                    localizedText("editor.toolbar.removeSilences", "Remove Silences…"));
    ai->addSeparator();
    // The text stays empty until refresh() fills in "show" or "hide" wording.
    aiChat_ = ai->addAction(symbolIcon("sparkles", 14, Qt::white, ratio), QString());
    connect(removeSilences_, &QAction::triggered, this, [this] { editorState_.setShowingSilenceSheet(true); });
    // Only the flag is flipped here; its signal brings refresh() round to reword the action.
    connect(aiChat_, &QAction::triggered, this, [this] { editorState_.setShowingAIChat(!editorState_.showingAIChat()); });
    aiMenu_ = menuButton(QStringLiteral("EditorAIMenu"), ai);
    aiMenu_->setText(localizedText("editor.toolbar.ai", "AI"));
    aiMenu_->setIcon(symbolIcon("cpu", 14, whiteAt(0.85), ratio));
    aiMenu_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    aiMenu_->setToolTip(localizedText("editor.toolbar.aiPoweredEditingTools", "AI-powered editing tools"));
    aiMenu_->setAccessibleName(localizedText("editor.toolbar.aiEditingMenu", "AI editing menu"));
    row->addWidget(aiMenu_);

    indicator_ = new ExportQueueIndicator(state_.exportQueue(), state_.environment().exportQueueController);
    row->addWidget(indicator_);

    export_ = new QPushButton(symbolIcon("square.and.arrow.up", 14, Qt::white, ratio), localizedText("editor.export"));
    export_->setObjectName(QStringLiteral("EditorExport"));
    export_->setCursor(Qt::PointingHandCursor);
    export_->setFont(systemFont(TextRole::body, FontDesign::standard, QFont::DemiBold));
    // The enabled colours would also apply to a disabled button, so the sheet spells out a
    // separate disabled look.
    export_->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; border-radius: 8px; padding: 7px 16px;"
                                          " background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %1, stop: 1 %2); }"
                                          " QPushButton:disabled { color: %3; background: %4; }")
                               .arg(Brand::primary().name(), Brand::primaryHigh().name(), rgba(whiteAt(0.4)), rgba(whiteAt(0.08))));
    export_->setAccessibleName(localizedText("editor.export"));
    export_->setAccessibleDescription(localizedText("editor.export.hint"));
    connect(export_, &QPushButton::clicked, this, [this] { editorState_.setShowingExportSheet(true); });
    row->addWidget(export_);

    connect(&state_, &AppState::currentBundleChanged, this, &EditorToolbar::followBundle);
    // These are the editor values that refresh() and its helpers read; a new one read there needs
    // its signal in this list. The playhead is absent because only the audio import uses it, on
    // demand.
    for (auto changed : {&EditorState::selectedClipIDChanged, &EditorState::isAnalyzingZoomChanged,
                         &EditorState::lastAutoZoomMessageChanged, &EditorState::showingAIChatChanged})
        connect(&editorState_, changed, this, &EditorToolbar::refresh);
    // Gives the controls their first state and subscribes to a bundle that is already open, for
    // which no change signal would come.
    followBundle();
}

EditorToolbar::~EditorToolbar() = default;

void EditorToolbar::followBundle()
{
    // The previous bundle may live on through another owner and would keep triggering refreshes
    // here. On the first call the handle is empty and this does nothing.
    disconnect(projectChanged_);
    if (const std::shared_ptr<ProjectBundle>& bundle = state_.currentBundle())
        projectChanged_ = connect(bundle.get(), &ProjectBundle::projectDidChange, this, &EditorToolbar::refresh);
    refresh();
}

// Safe to call at any time and in any number, since it derives everything from the current state
// instead of from what changed.
void EditorToolbar::refresh()
{
    const std::shared_ptr<ProjectBundle>& bundle = state_.currentBundle();
    // Only the presence of an ID counts; it isn't looked up in the project, so one that names a
    // removed clip still enables the commands.
    const bool selected = editorState_.selectedClipID().has_value();
    projectName_->setText(bundle ? QString::fromStdString(bundle->project().name) : QString());
    projectName_->setVisible(bundle != nullptr);
    // The cast holds because the constructor always puts a RippleSwitch into this field.
    static_cast<RippleSwitch*>(ripple_)->setOn(toolbarRippleOn(state_.environment().defaults));
    autoZoom_->setEnabled(bundle && selected && !editorState_.isAnalyzingZoom());
    removeSilences_->setEnabled(bundle && selected);
    aiChat_->setText(editorState_.showingAIChat() ? localizedText("editor.toolbar.hideAiChat", "Hide AI Chat")
                                                  : localizedText("editor.toolbar.showAiChat", "Show AI Chat"));
    export_->setEnabled(bundle != nullptr);
    refreshAutoZoom();
    refreshStatus();
}

void EditorToolbar::refreshAutoZoom()
{
    if (editorState_.isAnalyzingZoom()) {
        autoZoom_->setText(localizedText("editor.autoZoom.analyzing"));
        // Any refresh during a run comes through here, and the ring must keep turning from where
        // it is.
        if (spinner_->state() != QAbstractAnimation::Running)
            spinner_->start();
        return;
    }
    // The spinner has to stop before the icon is set, or its next frame would replace the wand
    // with the ring.
    spinner_->stop();
    autoZoom_->setText(localizedText("editor.autoZoom.button"));
    autoZoom_->setIcon(symbolIcon("wand.and.stars", 14, whiteAt(0.85), devicePixelRatioF()));
}

// Schedules a clearing only on the step from hidden to shown. If one message appears at 0 s and
// another replaces it at 3 s, no new timer starts and the second goes at 4 s. If a run hides the
// message in between, its return schedules another clearing, but the first still fires at its own
// time.
void EditorToolbar::refreshStatus()
{
    const std::optional<QString>& message = editorState_.lastAutoZoomMessage();
    const bool show = message && !editorState_.isAnalyzingZoom();
    status_->setText(message.value_or(QString()));
    status_->setVisible(show);
    if (show && !statusShown_) {
        // Clears whatever message is stored when it fires, not only the one shown now.
        statusClears_.push_back(clock_.schedule(statusLifetime, [this] { editorState_.setLastAutoZoomMessage(std::nullopt); }));
    }
    // Remembered after the test above, so the next call can tell a message that has just appeared
    // from one already in view. The clearing itself leads back here with no message, which resets
    // the flag for the next one.
    statusShown_ = show;
}
