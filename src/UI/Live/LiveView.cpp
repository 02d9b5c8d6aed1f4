/*
 * Builds the live screen's widgets once and then keeps them in step with the live state. Signals
 * from the state and its cursor switcher run the show… methods, which take no data from the signal
 * but read the state again and set texts, colours and visibility. User actions go the other way,
 * to the client that AppState supplies at the moment of use. Two tickers, for the elapsed time and
 * for the current scene's thumbnail, run between showing and hiding the screen. The widgets have
 * to exist before the signals are connected and the first show… calls are made, since those use
 * the widget pointers unchecked.
 */
#include "UI/Live/LiveView.h"

#include "App/AppState.h"
#include "Live/LiveCursorAutoSwitch.h"
#include "Live/LiveState.h"
#include "Live/ObsLiveClient.h"
#include "UI/Design/Brand.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Live/AudioSection.h"
#include "UI/Live/ElapsedTime.h"
#include "UI/Live/LiveButtons.h"
#include "UI/Live/LiveControlBar.h"
#include "UI/Live/LiveSettingsView.h"
#include "UI/Live/LiveStyle.h"
#include "UI/Controls/RoundedPanel.h"
#include "UI/Live/SceneGrid.h"
#include "UI/Live/StatusBadges.h"
#include "UI/Live/StopConfirmation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using ConnectionState = LiveState::ConnectionState;
using namespace std::chrono_literals;

// The outer column has no side margins, so the header row, connection panel, scenes page and
// footer each apply this one themselves, while the hint, progress and error pages span the full
// width.
constexpr int kSideMargin = 28;
// Used twice: on the hint page, and on the error page after a failure that was not a refusal.
constexpr const char* kObsHintKey = "live.view.obsHint";
constexpr const char* kObsRefusedHintKey = "live.view.obsRefusedHint";
constexpr int kConnectLabelWidth = 140;
constexpr int kDisconnectLabelWidth = 110;
// The button's horizontal padding around its label (see LiveButtons).
constexpr int kButtonPadding = 32;

// An icon-and-title button drawn without a frame, in one colour.
QToolButton* plainButton(const QString& title, std::string_view symbol, const QColor& color, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    // Reachable with the Tab key, but a mouse click does not move the focus here.
    button->setFocusPolicy(Qt::TabFocus);
    button->setText(title);
    // The icon is drawn once, in this colour and at the parent's pixel ratio of this moment;
    // neither follows a later change.
    button->setIcon(QIcon(Symbols::pixmap(symbol, 14, color, parent->devicePixelRatioF())));
    button->setIconSize(QSize(14, 14));
    // An empty title, as the settings button has, leaves the icon alone with no room kept for
    // text.
    button->setToolButtonStyle(title.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    // All four channels are written as integers from 0 to 255, the alpha included.
    button->setStyleSheet(QStringLiteral("QToolButton { color: rgba(%1, %2, %3, %4); border: none; background: transparent; }")
                              .arg(color.red())
                              .arg(color.green())
                              .arg(color.blue())
                              .arg(color.alpha()));
    return button;
}

// Puts side margins around a widget that is to sit in a layout without any. Adding the content to
// the holder's layout makes the holder its parent, whatever parent it was created with.
QWidget* wrapped(QWidget* content, int sideMargin, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(sideMargin, 0, sideMargin, 0);
    layout->addWidget(content);
    return holder;
}

} // namespace

LiveView::LiveView(AppState& appState, QWidget* parent) : LiveView(appState, AppClock::system(), parent) {}

// The clock drives both tickers and also supplies the first timerTick_, so that the showOutputs()
// call below has a date to measure from before any tick has come.
LiveView::LiveView(AppState& appState, AppClock& clock, QWidget* parent)
    : QWidget(parent),
      appState_(appState),
      state_(appState.liveState()),
      clock_(clock),
      timerTick_(clock.date()),
      tick_(clock, 1s,
            [this](AppClock::Date date) {
                // The date is stored because showOutputs() also runs on status signals, which
                // bring none; between two ticks it measures with the date of the last one.
                timerTick_ = date;
                showOutputs();
            }),
      thumbnailTick_(clock, 5s, [this](AppClock::Date) { refreshProgramThumbnail(); })
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(24);
    column->addWidget(makeHeader());
    column->addWidget(wrapped(makeConnectionPanel(), kSideMargin, this));
    // The only row with a stretch factor: the main area takes the spare height, and the header,
    // panel and footer keep theirs.
    column->addWidget(makeMainArea(), 1);
    column->addWidget(makeFooter());

    connect(&state_, &LiveState::connectionStateChanged, this, &LiveView::showConnection);
    connect(&state_, &LiveState::configChanged, this, &LiveView::showConfig);
    connect(&state_, &LiveState::currentSceneChanged, this, &LiveView::showCurrentScene);
    // Streaming and recording share one slot, which sets both badges whichever of the two changed.
    connect(&state_, &LiveState::streamingStatusChanged, this, &LiveView::showOutputs);
    connect(&state_, &LiveState::recordingStatusChanged, this, &LiveView::showOutputs);
    connect(&state_, &LiveState::audioInputsChanged, this, &LiveView::showAudioInputs);
    const LiveCursorAutoSwitch* switcher = &state_.cursorTracker();
    connect(switcher, &LiveCursorAutoSwitch::currentDisplayChanged, this, &LiveView::showSwitcher);
    connect(switcher, &LiveCursorAutoSwitch::isLockedChanged, this, &LiveView::showSwitcher);
    connect(switcher, &LiveCursorAutoSwitch::isEnabledChanged, this, &LiveView::showSwitcher);

    // The signals report changes only, so the state as it stands now has to be drawn once by hand;
    // otherwise labels would stay empty and marks visible until something changed.
    showConnection();
    showConfig();
    showSwitcher();
    showCurrentScene();
    showOutputs();
    showAudioInputs();
}

LiveView::~LiveView() = default;

LiveSettingsView* LiveView::settingsSheet() const { return settings_; }

QMessageBox* LiveView::confirmation() const { return confirmation_; }

QWidget* LiveView::makeHeader()
{
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    row->setSpacing(12);
    back_ = plainButton(localizedText("live.view.back"), "chevron.left", whiteAt(0.7), header);
    back_->setObjectName(QStringLiteral("back"));
    connect(back_, &QToolButton::clicked, this, [this] { appState_.setScreen(AppScreen::welcome); });
    row->addWidget(back_);
    // With an equal stretch on either side, the title is centred in the space between the back
    // button and the marks on the right, not in the window; it shifts a little as marks come and
    // go.
    row->addStretch(1);
    row->addWidget(textLabel(localizedText("live.view.liveObsCompanion"),
                              systemFont(TextRole::title3, FontDesign::rounded, QFont::DemiBold), Qt::white, header));
    row->addStretch(1);

    const QColor dim = whiteAt(0.5);
    // The screen name and its icon sit in one widget so that showSwitcher() can hide them
    // together.
    displayIndicator_ = new QWidget(header);
    displayIndicator_->setObjectName(QStringLiteral("displayIndicator"));
    auto* display = new QHBoxLayout(displayIndicator_);
    display->setContentsMargins(0, 0, 0, 0);
    display->setSpacing(4);
    display->addWidget(symbolLabel("tv", 11, dim, displayIndicator_));
    displayName_ = textLabel({}, systemFont(TextRole::caption2, FontDesign::standard, QFont::Medium), dim, displayIndicator_);
    display->addWidget(displayName_);
    row->addWidget(displayIndicator_);
    lockMark_ = symbolLabel("lock.fill", 11, Brand::warning(), header);
    lockMark_->setObjectName(QStringLiteral("lockMark"));
    row->addWidget(lockMark_);
    switchingMark_ = symbolLabel("cursorarrow.click.2", 11, Brand::accent(), header);
    switchingMark_->setObjectName(QStringLiteral("switchingMark"));
    row->addWidget(switchingMark_);
    settingsButton_ = plainButton({}, "gearshape", whiteAt(0.6), header);
    settingsButton_->setObjectName(QStringLiteral("settings"));
    connect(settingsButton_, &QToolButton::clicked, this, &LiveView::openSettings);
    row->addWidget(settingsButton_);
    column->addLayout(row);

    QLabel* hint = textLabel(localizedText("live.view.clickSceneSwitchObs"),
                              systemFont(TextRole::caption), whiteAt(0.45), header);
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);
    return header;
}

// The dot, status text, address and button are made here without their final content;
// showConnection() and showConfig() fill them in.
QWidget* LiveView::makeConnectionPanel()
{
    auto* panel = new RoundedPanel({whiteAt(0.04), whiteAt(0.08), 1, 12}, this);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);

    auto* pill = new QHBoxLayout;
    pill->setSpacing(8);
    statusDot_ = new DotMark(10, whiteAt(0.3), panel);
    statusDot_->setObjectName(QStringLiteral("statusDot"));
    statusLabel_ = textLabel({}, systemFont(TextRole::callout, FontDesign::rounded, QFont::Medium), Qt::white, panel);
    statusLabel_->setObjectName(QStringLiteral("status"));
    pill->addWidget(statusDot_, 0, Qt::AlignVCenter);
    pill->addWidget(statusLabel_);
    row->addLayout(pill);

    auto* details = new QVBoxLayout;
    details->setSpacing(2);
    address_ = textLabel({}, systemFont(TextRole::caption, FontDesign::monospaced), whiteAt(0.55), panel);
    address_->setObjectName(QStringLiteral("address"));
    configWarning_ = textLabel(localizedText("live.view.obsConfigUnreadable"), systemFont(TextRole::caption2),
                                Brand::warning(), panel);
    configWarning_->setObjectName(QStringLiteral("configWarning"));
    details->addWidget(address_);
    details->addWidget(configWarning_);
    row->addLayout(details);
    row->addStretch(1);

    connectionButton_ = new QPushButton(panel);
    connectionButton_->setAutoDefault(false);
    connect(connectionButton_, &QPushButton::clicked, this, &LiveView::connectionPressed);
    row->addWidget(connectionButton_, 0, Qt::AlignVCenter);

    // The screen's default action: the keys press the button, only while it connects.
    for (QShortcut** key : {&returnKey_, &enterKey_}) {
        *key = new QShortcut(QKeySequence(key == &returnKey_ ? Qt::Key_Return : Qt::Key_Enter), this);
        (*key)->setContext(Qt::WindowShortcut);
        // Qt tells the main Return key from the keypad's Enter, hence two shortcuts. They go
        // through click(), which does nothing on a disabled button, and showConnection() turns
        // them off while connected, so that neither key can disconnect.
        connect(*key, &QShortcut::activated, connectionButton_, &QPushButton::click);
    }
    return panel;
}

// The pages are added in the order hint, progress, error, scenes. That order has to match the
// values of MainArea, because showConnection() casts a value to a page index and mainArea() casts
// the index back; a page inserted in between without its enum value would show the wrong content.
QWidget* LiveView::makeMainArea()
{
    mainArea_ = new QStackedWidget(this);
    // Adds a page to the stack at once and returns its layout, from which the caller gets the page
    // itself through parentWidget(). The scenes page is built separately, as it needs side margins
    // and fills its height instead of gathering at the top.
    const auto page = [this](int topSpace) {
        auto* widget = new QWidget(mainArea_);
        auto* column = new QVBoxLayout(widget);
        column->setContentsMargins(0, topSpace, 0, 0);
        column->setSpacing(10);
        column->setAlignment(Qt::AlignTop);
        mainArea_->addWidget(widget);
        return column;
    };

    // MainArea::hint
    {
        QVBoxLayout* column = page(32);
        QWidget* parent = column->parentWidget();
        column->addWidget(symbolLabel("bolt.horizontal.circle", 44, Brand::primary(), parent), 0, Qt::AlignHCenter);
        column->addWidget(textLabel(localizedText("live.view.clickConnectObsStart"),
                                     systemFont(TextRole::title3, FontDesign::rounded, QFont::Medium), Qt::white, parent),
                          0, Qt::AlignHCenter);
        QLabel* detail = textLabel(localizedText(kObsHintKey),
                                    systemFont(TextRole::callout), whiteAt(0.55), parent);
        detail->setObjectName(QStringLiteral("hintDetail"));
        // The size is worked out once from the text set above: a text 300 pixels wide gets a width
        // of 301 and stays on one line, one of 900 gets 460 and wraps. Code that changes this text
        // later would have to work out both sizes again.
        detail->setWordWrap(true);
        detail->setAlignment(Qt::AlignHCenter);
        // A wrapping label asks for little width of its own: give it its line, up to 460.
        detail->setFixedWidth(std::min(460, detail->fontMetrics().horizontalAdvance(detail->text()) + 1));
        // Placed by alignment, the label would get the height of its one-line hint.
        detail->setFixedHeight(detail->heightForWidth(detail->width()));
        column->addWidget(detail, 0, Qt::AlignHCenter);
    }
    // MainArea::progress
    {
        QVBoxLayout* column = page(40);
        auto* progress = new QProgressBar(column->parentWidget());
        // A range from 0 to 0 makes Qt show a busy indicator, as there is no measure of how far
        // the connection has come.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(160, 8);
        column->addWidget(progress, 0, Qt::AlignHCenter);
    }
    // MainArea::error
    {
        QVBoxLayout* column = page(32);
        QWidget* parent = column->parentWidget();
        column->addWidget(symbolLabel("exclamationmark.triangle.fill", 36, Brand::destructive(), parent), 0, Qt::AlignHCenter);
        column->addWidget(textLabel(localizedText("live.view.connectionFailed"),
                                     systemFont(TextRole::title3, FontDesign::rounded, QFont::DemiBold), Qt::white, parent),
                          0, Qt::AlignHCenter);
        errorReason_ = textLabel({}, systemFont(TextRole::callout, FontDesign::monospaced), whiteAt(0.7), parent);
        errorReason_->setObjectName(QStringLiteral("errorReason"));
        // The reason comes from the failed state and can be of any length, so it wraps. The label
        // fills the page's width, and its own margins keep the text off the edges.
        errorReason_->setWordWrap(true);
        errorReason_->setAlignment(Qt::AlignHCenter);
        errorReason_->setContentsMargins(40, 0, 40, 0);
        column->addWidget(errorReason_);
        // What to do next, kept in sight after the failure.
        errorHint_ = textLabel({}, systemFont(TextRole::callout), whiteAt(0.55), parent);
        errorHint_->setObjectName(QStringLiteral("errorHint"));
        errorHint_->setWordWrap(true);
        errorHint_->setAlignment(Qt::AlignHCenter);
        errorHint_->setContentsMargins(40, 0, 40, 0);
        column->addWidget(errorHint_);
    }
    // MainArea::scenes
    {
        auto* widget = new QWidget(mainArea_);
        auto* column = new QVBoxLayout(widget);
        column->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
        column->setSpacing(20);
        // The grid and the audio section receive a function, not a client, so they ask AppState at
        // the moment they need one and hold no reference that could go stale. It captures this
        // view, whose child widgets they are.
        const EnsureLiveClient ensureClient = [this]() -> ObsLiveClient& { return appState_.ensureLiveClient(); };
        auto* scroll = new QScrollArea(widget);
        scroll->setFrameShape(QFrame::NoFrame);
        // The grid is resized with the viewport, so it has to fit its cards to the width given;
        // with the horizontal bar off, only the height scrolls.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        // At least a row of cards beside a long list of audio inputs.
        scroll->setMinimumHeight(140);
        sceneGrid_ = new SceneGrid(state_, ensureClient, scroll);
        sceneGrid_->setAutoFillBackground(false);
        scroll->setWidget(sceneGrid_);
        // The grid takes the height that the audio section leaves.
        column->addWidget(scroll, 1);
        audioSection_ = new AudioSection(state_, ensureClient, widget);
        column->addWidget(audioSection_);
        mainArea_->addWidget(widget);
    }
    return mainArea_;
}

QWidget* LiveView::makeFooter()
{
    auto* footer = new QWidget(this);
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    column->setSpacing(12);

    controlBar_ = new LiveControlBar(state_, [this]() -> ObsLiveClient& { return appState_.ensureLiveClient(); }, footer);
    // The bar only asks for a stop. Both requests pass through confirmStopping(), so nothing is
    // stopped here before the user has agreed.
    connect(controlBar_, &LiveControlBar::stopStreamRequested, this, [this] { confirmStopping(StopTarget::stream); });
    connect(controlBar_, &LiveControlBar::stopRecordRequested, this, [this] { confirmStopping(StopTarget::record); });
    column->addWidget(controlBar_, 0, Qt::AlignHCenter);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    nowLine_ = new QWidget(footer);
    auto* now = new QHBoxLayout(nowLine_);
    now->setContentsMargins(0, 0, 0, 0);
    now->setSpacing(6);
    nowLock_ = symbolLabel("lock.fill", 11, Brand::warning(), nowLine_);
    nowLock_->setObjectName(QStringLiteral("nowLock"));
    now->addWidget(nowLock_);
    // One line: "Now:" and the name with nothing between them.
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    QLabel* nowWord = textLabel(localizedText("live.view.now"), systemFont(TextRole::body, FontDesign::rounded), whiteAt(0.5), nowLine_);
    nowWord->setObjectName(QStringLiteral("nowWord"));
    nowScene_ = textLabel({}, systemFont(TextRole::body, FontDesign::rounded, QFont::DemiBold), Qt::white, nowLine_);
    nowScene_->setObjectName(QStringLiteral("nowScene"));
    // Both labels sit on a common baseline, as their weights differ and centring could set them at
    // different heights.
    line->addWidget(nowWord, 0, Qt::AlignBaseline);
    line->addWidget(nowScene_, 0, Qt::AlignBaseline);
    now->addLayout(line);
    row->addWidget(nowLine_);
    row->addStretch(1);
    recordingBadge_ = new RecordingBadge(footer);
    liveBadge_ = new LiveBadge(footer);
    row->addWidget(recordingBadge_);
    row->addWidget(liveBadge_);
    column->addLayout(row);
    return footer;
}

LiveView::MainArea LiveView::mainArea() const { return static_cast<MainArea>(mainArea_->currentIndex()); }

// Sorts the six states into three groups that decide everything below: connected, underway
// (connecting, identifying, loading), and the rest, disconnected or failed, from which a
// connection can be started.
void LiveView::showConnection()
{
    const ConnectionState& connection = state_.connectionState();
    const bool connected = connection.is<ConnectionState::Connected>();
    const bool underway = connection.is<ConnectionState::Connecting>() || connection.is<ConnectionState::Identifying>()
                          || connection.is<ConnectionState::Loading>();
    statusDot_->setColor(statusColor(connection));
    statusLabel_->setText(QString::fromStdString(state_.statusLabel()));

    const QString title = localizedText(connected ? "live.view.disconnect" : "live.view.connectObs");
    if (connected)
        styleLiveButton(*connectionButton_, title, {}, LiveButtonRole::destructive);
    else
        styleLiveButton(*connectionButton_, title, {}, LiveButtonRole::prominent, Brand::primary());
    // The minimum is label plus padding: 140 + 32 = 172 to connect, 110 + 32 = 142 to disconnect.
    // A longer translated title can still widen the button.
    connectionButton_->setMinimumWidth((connected ? kDisconnectLabelWidth : kConnectLabelWidth) + kButtonPadding);
    // While a connection is being made the button still reads as the connect button but cannot be
    // pressed, so no second attempt starts from here.
    connectionButton_->setEnabled(!underway);
    const bool connects = connection.is<ConnectionState::Disconnected>() || connection.is<ConnectionState::Failed>();
    returnKey_->setEnabled(connects);
    enterKey_->setEnabled(connects);

    // The hint is what remains for the disconnected state, which no branch below names.
    MainArea area = MainArea::hint;
    if (connected)
        area = MainArea::scenes;
    else if (underway)
        area = MainArea::progress;
    else if (const auto* failed = std::get_if<ConnectionState::Failed>(&connection.value)) {
        // Reason and hint are written only on a failure. In other states they keep their old text,
        // unseen because another page is on top.
        area = MainArea::error;
        errorReason_->setText(QString::fromStdString(failed->reason));
        errorHint_->setText(localizedText(failed->refused ? kObsRefusedHintKey : kObsHintKey));
    }
    mainArea_->setCurrentIndex(static_cast<int>(area));
    // The bar's commands need a connection; the line with the scene and badges below it stays
    // under its own rules.
    controlBar_->setVisible(connected);
}

void LiveView::showConfig()
{
    const ObsConfig& config = state_.config();
    // This is the address in the config, which the next connect will use; after a change in the
    // settings it need not be that of the connection now running.
    address_->setText(QString::fromStdString("ws://" + config.host + ":" + std::to_string(config.port)));
    configWarning_->setVisible(!state_.configLoadedFromDisk());
}

void LiveView::showSwitcher()
{
    const LiveCursorAutoSwitch& switcher = state_.cursorTracker();
    const std::optional<std::string>& display = switcher.currentDisplay();
    displayIndicator_->setVisible(display.has_value());
    displayName_->setText(display ? QString::fromStdString(*display) : QString());
    lockMark_->setVisible(switcher.isLocked());
    // A lock takes precedence: enabled and locked shows the lock alone, enabled and unlocked shows
    // this mark, and disabled but locked still shows the lock.
    switchingMark_->setVisible(switcher.isEnabled() && !switcher.isLocked());
    // This second lock sits inside nowLine_, so it is seen only while a current scene is known,
    // even if it is set visible here.
    nowLock_->setVisible(switcher.isLocked());
}

// Without a current scene the whole line disappears, word and lock included, so that no "Now:" is
// left with nothing after it.
void LiveView::showCurrentScene()
{
    const std::optional<std::string>& scene = state_.currentScene();
    nowLine_->setVisible(scene.has_value());
    nowScene_->setText(scene ? QString::fromStdString(*scene) : QString());
}

// Runs on every tick as well as on status changes, so it should stay cheap.
void LiveView::showOutputs()
{
    const LiveState::StreamingStatus& streaming = state_.streamingStatus();
    recordingBadge_->setVisible(state_.recordingStatus().isRecording);
    liveBadge_->setVisible(streaming.isStreaming);
    // The time runs from the stream's start to the last tick: started at 10:00:00 with a tick at
    // 10:01:05, formatElapsed() gets dates 65 seconds apart. A stream without a known start shows
    // the badge with no time.
    liveBadge_->setElapsed(streaming.startedAt ? QString::fromStdString(formatElapsed(*streaming.startedAt, timerTick_))
                                               : QString());
}

// With no inputs the section gives its height back to the scene grid.
void LiveView::showAudioInputs() { audioSection_->setVisible(!state_.audioInputs().empty()); }

// Chooses by the state at the moment of the press, not by the button's title. Since the button is
// disabled while a connection is underway, the else branch serves the disconnected and failed
// states.
void LiveView::connectionPressed()
{
    ObsLiveClient& client = appState_.ensureLiveClient();
    if (state_.connectionState().is<ConnectionState::Connected>())
        client.disconnect(false);
    else
        client.connect();
}

void LiveView::refreshProgramThumbnail()
{
    // The ticker runs as long as the screen is shown, connected or not, so this check keeps it
    // from asking for a client and a picture without a connection.
    if (!state_.connectionState().is<ConnectionState::Connected>())
        return;
    // A copy, not a reference as in showCurrentScene(): the name stays valid during the call below
    // even if the state's current scene changes meanwhile.
    const std::optional<std::string> scene = state_.currentScene();
    if (scene)
        appState_.ensureLiveClient().refreshThumbnail(*scene);
}

void LiveView::openSettings()
{
    // One sheet at a time. This relies on settings_ reading as null again once the closed sheet
    // has been deleted.
    if (settings_)
        return;
    settings_ = new LiveSettingsView(state_, this);
    // Each opening makes a new sheet, which takes fresh copies of the settings; a sheet kept for
    // reuse would show values from the time it was made.
    settings_->setAttribute(Qt::WA_DeleteOnClose);
    settings_->setWindowModality(Qt::WindowModal);
    // open() returns at once, unlike exec(), so ticks and signals go on updating the screen behind
    // the sheet.
    settings_->open();
}

void LiveView::confirmStopping(StopTarget target)
{
    // One question at a time, whichever output it concerns: a request to stop recording while the
    // stream's question is open is dropped, not queued.
    if (confirmation_)
        return;
    // The target is captured by value because the action can run after this method has returned,
    // and the client is fetched only then.
    confirmation_ = confirmStop(target, *this, [this, target] {
        ObsLiveClient& client = appState_.ensureLiveClient();
        if (target == StopTarget::stream)
            client.stopStream();
        else
            client.stopRecord();
    });
}

// Rejecting equals "Cancel": edits not yet saved in the sheet are dropped while its live values
// stay, and an open question ends without stopping anything.
void LiveView::closeDialogs()
{
    if (settings_)
        settings_->reject();
    if (confirmation_)
        confirmation_->reject();
}

void LiveView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. The tickers were not stopped for those, and starting them again would only push
    // back the next tick.
    if (event->spontaneous())
        return;
    // The first ticks come one and five seconds from now, not at once.
    tick_.start();
    thumbnailTick_.start();
}

void LiveView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The same test as in showEvent(), so the two stay paired: minimising the window neither stops
    // the tickers nor closes an open sheet or question.
    if (event->spontaneous())
        return;
    tick_.stop();
    thumbnailTick_.stop();
    // The sheet and the confirmations belong to this showing of the screen.
    closeDialogs();
}
