/*
 * Builds the source picker's screen and keeps it in step with AppState, which holds the sources,
 * the selected ID and the recording switches. A showing or Refresh starts a discovery; its result
 * goes into AppState, whose signal leads to showSources(), which rebuilds the cards of the current
 * kind. Clicks on cards likewise write the ID to AppState, and showSelection() draws what comes
 * back. showContent() then picks the loading, empty or grid page. On the portal path there are no
 * filter tabs and one grid takes every source.
 */
#include "UI/Recording/SourcePickerView.h"

#include "App/AppState.h"
#include "Capture/SourceThumbnailCache.h"
#include "UI/Controls/ActivitySpinner.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Recording/SourceCard.h"
#include "UI/Recording/SourcePickerControls.h"
#include "UI/Recording/SourceGrid.h"
#include "UI/Controls/SymbolSwitch.h"
#include "UI/Controls/SymbolTextButton.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

// The header and filter rows line up with the cards.
constexpr int kPickerSideMargin = SourceGrid::sideMargin;
constexpr int kGridSpacing = SourceGrid::spacing;

QString qtText(std::string_view key) { return localizedText(key); }

} // namespace

// The order is a rule: info() uses the filter's value as an index here, and the tabs are matched
// to these entries by position. A new entry must have the value of its place in the table.
const std::array<SourcePickerView::FilterInfo, 3>& SourcePickerView::filters()
{
    static const std::array<FilterInfo, 3> table{{
        {SourceFilter::display, "Displays", "source.filter.displays", CaptureSource::Kind::display,
         "display.trianglebadge.exclamationmark", "source.empty.display.title", "source.empty.display.subtitle"},
        {SourceFilter::window, "Windows", "source.filter.windows", CaptureSource::Kind::window, "macwindow.badge.plus",
         "source.empty.window.title", "source.empty.window.subtitle"},
        {SourceFilter::app, "Apps", "source.filter.apps", CaptureSource::Kind::app, "app.badge", "source.empty.app.title",
         "source.empty.app.subtitle"},
    }};
    return table;
}

const SourcePickerView::FilterInfo& SourcePickerView::info(SourceFilter filter)
{
    return filters()[static_cast<std::size_t>(filter)];
}

std::optional<SourcePickerView::SourceFilter> SourcePickerView::filterFromRawValue(std::string_view rawValue)
{
    // The raw value must match exactly, so "Windows" gives the window filter while "windows" gives
    // nullopt.
    for (const FilterInfo& entry : filters()) {
        if (entry.rawValue == rawValue)
            return entry.filter;
    }
    return std::nullopt;
}

SourcePickerView::Discovery SourcePickerView::workerDiscovery(AppState& state)
{
    // The discovery function is copied out of the environment here, on the caller's thread, so the
    // worker doesn't reach into AppState. Each call of the returned function starts a new run in
    // Qt's thread pool.
    return [discover = state.environment().discoverSources] {
        return QtConcurrent::run([discover] { return discover(); });
    };
}

SourcePickerView::SourcePickerView(AppState& state, Discovery discover, SourceThumbnailCache& thumbnails, QWidget* parent)
    : QWidget(parent), state_(state), discover_(std::move(discover)), thumbnails_(thumbnails)
{
    setObjectName(QStringLiteral("SourcePickerView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    if (showsPortalCards()) {
        // The desktop's own chooser picks the screen or the window, so there is one grid
        // of the kinds it offers, and a line on what Wayland keeps from the recording.
        QLabel* note = textLabel(qtText("source.portal.note"), systemFont(TextRole::caption), whiteAt(0.55), this);
        note->setObjectName(QStringLiteral("portalNote"));
        note->setAlignment(Qt::AlignHCenter);
        note->setContentsMargins(kPickerSideMargin, 0, kPickerSideMargin, 14);
        layout->addWidget(note);
    } else {
        layout->addWidget(makeFilterBar());
    }

    // Takes part in the layout from the start but stays hidden until showSources() finds a card
    // whose kind calls for it.
    layout->addWidget(makeOwnWindowsNote());

    // The stack comes before its pages, since makeLoadingState() and makeEmptyState() create
    // theirs as its children.
    contentStack_ = new QStackedWidget(this);
    loadingState_ = makeLoadingState();
    emptyState_ = makeEmptyState();
    scroll_ = new QScrollArea(contentStack_);
    scroll_->setObjectName(QStringLiteral("sourceGrid"));
    // The grid gets the viewport's width, which sets its columns; the minimum height it then asks
    // for is what makes the area scroll.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    grid_ = new SourceGrid(scroll_);
    // A new width or a longer grid moves the chosen card: it stays in view.
    grid_->onArranged([this] { revealChosenCard(); });
    grid_->setAutoFillBackground(false);
    scroll_->setWidget(grid_);
    // Scrolling moves cards without resizing them, so the cards have to be told to look whether
    // they are in view.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &SourcePickerView::updateCardVisibility);
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &SourcePickerView::updateCardVisibility);
    contentStack_->addWidget(loadingState_);
    contentStack_->addWidget(emptyState_);
    contentStack_->addWidget(scroll_);
    layout->addWidget(contentStack_, 1);

    auto* divider = new FilledArea(whiteAt(0.08), this);
    divider->setFixedHeight(1);
    layout->addWidget(divider);
    layout->addWidget(makeFooter());

    // The signals tell of later changes only, so the three calls below show the present state.
    // They come last because they use the note, the stack, the refresh button and the start
    // button, which must exist by then.
    connect(&state_, &AppState::availableSourcesChanged, this, &SourcePickerView::showSources);
    connect(&state_, &AppState::selectedSourceIDChanged, this, &SourcePickerView::showSelection);
    showSources();
    showSelection();
    showLoading();
}

QWidget* SourcePickerView::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kPickerSideMargin, 18, kPickerSideMargin, 18);
    auto* back = new SymbolLinkButton("chevron.left", qtText("common.back"), header);
    back->setObjectName(QStringLiteral("back"));
    back->setAccessibleName(qtText("common.back"));
    back->setAccessibleDescription(qtText("source.back.hint"));
    // Leaves through AppState: the picker doesn't hide itself.
    connect(back, &QAbstractButton::clicked, this, [this] { state_.setScreen(AppScreen::welcome); });
    QLabel* title = textLabel(qtText("source.title"), systemFont(TextRole::headline, FontDesign::standard, QFont::DemiBold),
                              Qt::white, header);
    title->setObjectName(QStringLiteral("title"));
    title->setAccessibleName(title->text());
    auto* refresh = new RefreshButton(header);
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setAccessibleName(qtText("source.refresh"));
    refresh->setAccessibleDescription(qtText("source.refresh.hint"));
    connect(refresh, &QAbstractButton::clicked, this, &SourcePickerView::refresh);
    refreshButton_ = refresh;
    // Equal stretch either side keeps the title centred between Back and Refresh.
    row->addWidget(back);
    row->addStretch(1);
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(refresh);
    return header;
}

QWidget* SourcePickerView::makeFilterBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("filterBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(kPickerSideMargin, 0, kPickerSideMargin, 14);
    row->setSpacing(12);
    for (const FilterInfo& entry : filters()) {
        auto* tab = new FilterTab(qtText(entry.labelKey), bar);
        tab->setObjectName(QString::fromUtf8(entry.rawValue.data(), static_cast<qsizetype>(entry.rawValue.size())));
        connect(tab, &QAbstractButton::clicked, this, [this, filter = entry.filter] { setFilterMode(filter); });
        row->addWidget(tab);
        // Kept in the order of filters(), which setFilterMode() and showSources() rely on when
        // they pair a tab with its entry by index.
        filterButtons_.push_back(tab);
    }
    row->addStretch(1);
    filterButtons_.front()->setChecked(true);
    return bar;
}

QWidget* SourcePickerView::makeOwnWindowsNote()
{
    ownWindowsNote_ = new QWidget(this);
    ownWindowsNote_->setObjectName(QStringLiteral("ownWindowsNote"));
    auto* row = new QHBoxLayout(ownWindowsNote_);
    row->setContentsMargins(kPickerSideMargin, 0, kPickerSideMargin, 14);
    row->setSpacing(8);
    row->addWidget(symbolLabel("exclamationmark.triangle.fill", 14, Brand::warning(), ownWindowsNote_), 0, Qt::AlignTop);
    QLabel* text = textLabel(qtText("source.ownWindowsNote"), systemFont(TextRole::caption, FontDesign::standard, QFont::Medium),
                             whiteAt(0.8), ownWindowsNote_);
    text->setObjectName(QStringLiteral("ownWindowsNoteText"));
    text->setWordWrap(true);
    text->setAccessibleName(text->text());
    row->addWidget(text, 1);
    // Hidden explicitly, which showsOwnWindowsNote() reads back through isHidden().
    ownWindowsNote_->hide();
    return ownWindowsNote_;
}

QWidget* SourcePickerView::makeLoadingState()
{
    auto* state = new QWidget(contentStack_);
    state->setObjectName(QStringLiteral("loadingState"));
    auto* column = new QVBoxLayout(state);
    column->setSpacing(14);
    column->addStretch(1);
    column->addWidget(new ActivitySpinner(32, Qt::white, state), 0, Qt::AlignHCenter);
    QLabel* text = textLabel(qtText("source.loading"), systemFont(TextRole::caption, FontDesign::standard, QFont::Medium),
                             whiteAt(0.55), state);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return state;
}

QWidget* SourcePickerView::makeEmptyState()
{
    auto* state = new QWidget(contentStack_);
    state->setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(state);
    column->setSpacing(14);
    column->addStretch(1);
    emptySymbol_ = new QLabel(state);
    emptySymbol_->setObjectName(QStringLiteral("emptySymbol"));
    column->addWidget(emptySymbol_, 0, Qt::AlignHCenter);
    // Title, subtitle and symbol stay blank here; showContent() fills them for the current filter
    // whenever the empty page comes up.
    emptyTitle_ = textLabel({}, systemFont(TextRole::callout, FontDesign::standard, QFont::DemiBold), whiteAt(0.65), state);
    emptyTitle_->setObjectName(QStringLiteral("emptyTitle"));
    column->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    emptySubtitle_ = textLabel({}, systemFont(TextRole::caption), whiteAt(0.4), state);
    emptySubtitle_->setObjectName(QStringLiteral("emptySubtitle"));
    emptySubtitle_->setWordWrap(true);
    emptySubtitle_->setAlignment(Qt::AlignHCenter);
    emptySubtitle_->setContentsMargins(60, 0, 60, 0);
    column->addWidget(emptySubtitle_);
    column->addStretch(1);
    return state;
}

QWidget* SourcePickerView::makeFooter()
{
    auto* footer = new FilledArea(whiteAt(0.02), this);
    footer->setObjectName(QStringLiteral("footer"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(kPickerSideMargin, 18, kPickerSideMargin, 18);
    row->setSpacing(16);
    // Pointers to AppState's getter, setter and change signal let one loop wire the three switches
    // alike.
    struct SwitchSpec {
        const char* name;
        const char* labelKey;
        const char* symbol;
        const char* hintKey;
        bool (AppState::*read)() const;
        void (AppState::*write)(bool);
        void (AppState::*changed)();
    };
    // The camera must stay third, because showCameraFound() takes it as switches_[2].
    const SwitchSpec specs[] = {
        {"systemAudio", "source.toggle.systemAudio", "speaker.wave.2", "source.toggle.systemAudio.hint",
         &AppState::includesSystemAudio, &AppState::setIncludesSystemAudio, &AppState::includesSystemAudioChanged},
        {"microphone", "source.toggle.microphone", "mic", "source.toggle.microphone.hint", &AppState::includesMicrophone,
         &AppState::setIncludesMicrophone, &AppState::includesMicrophoneChanged},
        {"camera", "source.toggle.webcam", "camera", "source.toggle.webcam.hint", &AppState::includesCamera,
         &AppState::setIncludesCamera, &AppState::includesCameraChanged},
    };
    for (std::size_t index = 0; index < std::size(specs); ++index) {
        const SwitchSpec& spec = specs[index];
        auto* toggle = new SymbolSwitch(spec.symbol, qtText(spec.labelKey), footer);
        toggle->setObjectName(QLatin1String(spec.name));
        toggle->setAccessibleName(qtText(spec.labelKey));
        toggle->setAccessibleDescription(qtText(spec.hintKey));
        // Set before toggled is connected, so the first state isn't written back to AppState.
        toggle->setChecked((state_.*spec.read)());
        connect(toggle, &QAbstractButton::toggled, this, [this, write = spec.write](bool on) { (state_.*write)(on); });
        // The two connections don't run in circles: setChecked() with the value a switch already
        // has emits no toggled.
        connect(&state_, spec.changed, toggle, [this, toggle, read = spec.read] { toggle->setChecked((state_.*read)()); });
        row->addWidget(toggle);
        switches_[index] = toggle;
    }
    noCameraNote_ = textLabel(qtText("source.toggle.webcam.none"), systemFont(TextRole::caption), whiteAt(0.55), footer);
    noCameraNote_->setObjectName(QStringLiteral("noCameraNote"));
    row->addWidget(noCameraNote_);
    // Connected after the loop's own handler for this signal. Qt calls slots in the order of
    // connection, so the loop's handler sets the switch to the stored choice first, and this one
    // then turns it off if no camera is found.
    connect(&state_, &AppState::includesCameraChanged, this, &SourcePickerView::showCameraFound);
    connect(&state_, &AppState::permissionsChanged, this, &SourcePickerView::showCameraFound);
    showCameraFound();
    row->addStretch(1);
    startButton_ = new SymbolTextButton({.symbol = "record.circle.fill",
                                         .font = systemFont(TextRole::body, FontDesign::standard, QFont::DemiBold),
                                         .fill = Brand::destructive(),
                                         .spacing = 8,
                                         .padding = QMarginsF(22, 10, 22, 10),
                                         .cornerRadius = 10,
                                         .shadow = SymbolTextButton::Shadow{withOpacity(Brand::destructive(), 0.4), 14, QPointF(0, 6)}},
                                        qtText("source.startRecording"), footer);
    startButton_->setObjectName(QStringLiteral("startRecording"));
    startButton_->setAccessibleName(qtText("source.startRecording"));
    startButton_->setAccessibleDescription(qtText("source.startRecording.hint"));
    // The request and the bundle are asked for at the click, not when the button is made, so they
    // follow the choices made in between.
    connect(startButton_, &QAbstractButton::clicked, this, [this] { (void)state_.recording().beginCapture(state_.recordingRequest(), state_.recordingBundle()); });
    row->addWidget(startButton_);
    return footer;
}

void SourcePickerView::showCameraFound()
{
    // With no camera, the switch is disabled and off, its description says why and the note shows.
    // When permissionsChanged reports one again, the same lines bring back the stored choice.
    const bool none = state_.permissions().noCameraFound;
    SymbolSwitch* camera = switches_[2];
    camera->setEnabled(!none);
    {
        // Shown off, while the user's choice stays for when a camera is there.
        const QSignalBlocker quiet(camera);
        // Unblocked, toggled(false) would go through the footer's connection into
        // setIncludesCamera() and overwrite the stored choice.
        camera->setChecked(!none && state_.includesCamera());
    }
    camera->setAccessibleDescription(qtText(none ? "source.toggle.webcam.none" : "source.toggle.webcam.hint"));
    noCameraNote_->setVisible(none);
}

void SourcePickerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a minimised window being restored;
    // the list is kept then. A show by the program itself loads the sources anew.
    if (!event->spontaneous())
        reload(Binding::screen);
}

// Not bound to the screen: if the user leaves before the discovery ends, AppState still gets the
// new sources.
void SourcePickerView::refresh() { reload(Binding::none); }

void SourcePickerView::reload(Binding binding)
{
    // A count and not a flag, because a showing can start a reload while an earlier one still
    // runs. Two at once make it 2; the first to finish leaves 1, and the last brings it to 0.
    ++reloadsRunning_;
    showLoading();
    thumbnails_.clear();
    QFuture<DiscoveryResult> discovery = discover_();
    AppState* state = &state_;
    // With AppState as context the continuation may run after the picker is destroyed. The
    // QPointer is null by then, where a plain pointer or a captured this would dangle.
    const QPointer<SourcePickerView> view(this);
    // A reload of the showing dies with the screen (its context); one from Refresh lives
    // as long as the root state and reaches the screen only while it exists.
    QObject* context = binding == Binding::screen ? static_cast<QObject*>(this) : static_cast<QObject*>(&state_);
    // The context makes the continuation run on that object's thread, so the worker's result
    // touches AppState and the widgets there and not in the pool. If the context is destroyed
    // first, the continuation doesn't run.
    discovery.then(context, [state, view](DiscoveryResult found) {
        // A failed discovery counts as an empty list, replacing the sources known before. The
        // sources are set before reloadFinished(), so the first load doesn't pass through the
        // empty page: loading ends when the list is already in place.
        state->setAvailableSources(found ? std::move(*found) : std::vector<CaptureSource>{});
        if (view)
            view->reloadFinished();
    });
}

void SourcePickerView::reloadFinished()
{
    // Pairs with the increment in reload(); every start that still has its screen must end here
    // once, or the count never returns to 0.
    --reloadsRunning_;
    showLoading();
}

void SourcePickerView::showLoading()
{
    // The cast holds because makeHeader() stores a RefreshButton in this member.
    static_cast<RefreshButton*>(refreshButton_)->setLoading(isLoadingSources());
    showContent();
    // Emitted on each call, even if the value is the same as before, as when a second reload
    // starts during the first. Listeners should read the state and not count the signals.
    emit isLoadingSourcesChanged();
}

void SourcePickerView::setFilterMode(SourceFilter filter)
{
    // Set before the early return below, so a click on the current tab counts as a choice too.
    // From then on kindOfChoice() gives nullopt, and a selection elsewhere no longer changes the
    // tab.
    filterChosen_ = true;
    // Tabs don't check themselves on a click, so this checks the chosen one and unchecks the
    // others.
    for (std::size_t index = 0; index < filterButtons_.size(); ++index)
        filterButtons_[index]->setChecked(filters()[index].filter == filter);
    if (filter == filterMode_)
        return;
    filterMode_ = filter;
    showSources();
}

// Finds the filter that would show the selected source: its ID is looked up among the available
// sources, then its kind in the filter table. nullopt means the current filter stays, be it that
// the user chose one, the portal grid is in use, nothing is selected or the source is no longer
// listed.
std::optional<SourcePickerView::SourceFilter> SourcePickerView::kindOfChoice() const
{
    if (filterChosen_ || showsPortalCards())
        return std::nullopt;
    const std::optional<std::string>& selected = state_.selectedSourceID();
    if (!selected)
        return std::nullopt;
    const std::vector<CaptureSource>& sources = state_.availableSources();
    const auto chosen = std::find_if(sources.begin(), sources.end(), [&](const CaptureSource& s) { return s.id == *selected; });
    if (chosen == sources.end())
        return std::nullopt;
    for (const FilterInfo& entry : filters()) {
        if (entry.kind == chosen->kind)
            return entry.filter;
    }
    return std::nullopt;
}

bool SourcePickerView::showsPortalCards() const
{
    return state_.environment().capturePath == CapturePath::screenCastPortal;
}

std::vector<CaptureSource> SourcePickerView::filteredSources() const
{
    // The portal path has no tabs, so filterMode_ plays no part and the list is taken whole.
    if (showsPortalCards())
        return state_.availableSources();
    std::vector<CaptureSource> shown;
    const CaptureSource::Kind kind = info(filterMode_).kind;
    for (const CaptureSource& source : state_.availableSources()) {
        if (source.kind == kind)
            shown.push_back(source);
    }
    return shown;
}

void SourcePickerView::showSources()
{
    // Settled before filteredSources() is asked, since that reads filterMode_. It also makes the
    // filter agree with kindOfChoice(), so the showSelection() call further down doesn't come back
    // here.
    if (const std::optional<SourceFilter> kind = kindOfChoice()) {
        filterMode_ = *kind;
        for (std::size_t index = 0; index < filterButtons_.size(); ++index)
            filterButtons_[index]->setChecked(filters()[index].filter == *kind);
    }
    // Cards of unchanged sources are reused, which keeps their images and hover state; a source
    // that differs in what the comparison covers gets a new card. With cards A, B, C and new
    // sources B, D, the card of B is kept, D gets one, and A and C are deleted.
    std::vector<SourceCard*> kept;
    for (const CaptureSource& source : filteredSources()) {
        const auto existing = std::find_if(cards_.begin(), cards_.end(), [&source](const SourceCard* card) {
            return card && card->source() == source;
        });
        if (existing != cards_.end()) {
            // The null marks the card as taken: the search above skips it, so an equal second
            // source gets its own card, and the delete loop below passes over it.
            kept.push_back(std::exchange(*existing, nullptr));
            continue;
        }
        auto* card = new SourceCard(source, thumbnails_, grid_,
                                    showsPortalCards() ? SourceCard::Picture::illustration : SourceCard::Picture::thumbnail);
        // The ID is copied, as the loop's source is gone by the time of a click. The card isn't
        // marked here; that follows from selectedSourceIDChanged.
        connect(card, &QAbstractButton::clicked, this, [this, id = source.id] { state_.setSelectedSourceID(id); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        card->show();
        kept.push_back(card);
    }
    // The grid still holds the old pointers until setCards() below, so nothing may arrange it in
    // between.
    for (SourceCard* gone : cards_)
        delete gone;
    // Replaced before setCards(), which arranges at once and calls back into revealChosenCard();
    // that walks cards_ and would otherwise meet deleted cards.
    cards_ = std::move(kept);
    grid_->setCards(cards_);
    // Said before the recording: a display recorded here will have the panel in it.
    const bool picturesOwnWindows = std::any_of(cards_.begin(), cards_.end(), [this](const SourceCard* card) {
        return state_.environment().picturesOwnWindows(card->source().kind);
    });
    ownWindowsNote_->setVisible(picturesOwnWindows);
    // New cards start unselected, so the selection is applied after each rebuild. showContent()
    // comes after it and picks the page from the new cards_.
    showSelection();
    showContent();
}

void SourcePickerView::showSelection()
{
    // A choice of another kind, before the user picked a kind: that kind is shown (and
    // shows the choice).
    if (const std::optional<SourceFilter> kind = kindOfChoice(); kind && *kind != filterMode_) {
        // showSources() sets the filter to this kind and calls showSelection() again, where the
        // kinds now agree. That inner call does the rest, hence the return.
        showSources();
        return;
    }
    const std::optional<std::string>& selected = state_.selectedSourceID();
    SourceCard* chosen = nullptr;
    for (SourceCard* card : cards_) {
        // With no selection every card is unmarked, chosen stays null and the start button is
        // disabled.
        card->setSelected(selected && card->source().id == *selected);
        if (card->isSelected())
            chosen = card;
    }
    // Only what the user sees chosen is recorded: a choice on another kind, or one no
    // longer listed, is not offered.
    startButton_->setEnabled(chosen != nullptr);
    revealChosenCard();
}

void SourcePickerView::revealChosenCard()
{
    // Called on a selection change and after each arrangement. Without a selected card the scroll
    // position is left alone; otherwise the area scrolls as far as needed, with one grid gap kept
    // above or below the card.
    const auto chosen = std::find_if(cards_.begin(), cards_.end(), [](const SourceCard* card) { return card->isSelected(); });
    if (chosen != cards_.end())
        scroll_->ensureWidgetVisible(*chosen, 0, kGridSpacing);
}

bool SourcePickerView::showsChosenCard() const
{
    return std::any_of(cards_.begin(), cards_.end(), [this](const SourceCard* card) {
        if (!card->isSelected() || card->isHidden() || !isVisible())
            return false;
        const QRect shown = scroll_->viewport()->rect();
        // The card's place is taken in the viewport's coordinates, so scrolling is already counted
        // in. It must fit whole: in a viewport 400 high, a card 150 high at 300 ends at 450 and
        // doesn't count as shown.
        const QRect placed(card->mapTo(scroll_->viewport(), QPoint(0, 0)), card->size());
        return shown.contains(placed);
    });
}

void SourcePickerView::showContent()
{
    const FilterInfo& current = info(filterMode_);
    // The loading page is for a first load, when there is nothing to show yet. A reload with known
    // sources keeps the grid, and the refresh button's spinner tells of it.
    if (isLoadingSources() && state_.availableSources().empty()) {
        content_ = Content::loading;
        // Judged by the cards and not by the sources: with five windows and no display listed, the
        // Displays tab gets the empty page with its own texts.
        contentStack_->setCurrentWidget(loadingState_);
    } else if (cards_.empty()) {
        content_ = Content::empty;
        emptySymbol_->setPixmap(Symbols::pixmap(current.emptySymbol, 48, whiteAt(0.2), devicePixelRatioF()));
        // The portal's kinds share one grid: its empty state is about the portal.
        const bool portal = showsPortalCards();
        emptyTitle_->setText(qtText(portal ? "source.empty.portal.title" : current.emptyTitleKey));
        emptySubtitle_->setText(qtText(portal ? "source.empty.portal.subtitle" : current.emptySubtitleKey));
        contentStack_->setCurrentWidget(emptyState_);
    } else {
        content_ = Content::grid;
        contentStack_->setCurrentWidget(scroll_);
    }
    // Switching pages can reveal or cover the grid without any scrolling, so the cards look again
    // here too.
    updateCardVisibility();
}

void SourcePickerView::updateCardVisibility()
{
    // Cheap to call often: each card decides for itself, and coming into view is what makes it ask
    // for its thumbnail.
    for (SourceCard* card : cards_)
        card->updateVisibility();
}

// Reads the note's own hidden flag. isVisible() would also be false whenever the picker itself
// isn't on screen.
bool SourcePickerView::showsOwnWindowsNote() const { return !ownWindowsNote_->isHidden(); }
