#pragma once

#include "Capture/CaptureEngineError.h"
#include "Capture/CaptureSource.h"
#include "Support/Result.h"

#include <QFuture>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class AppState;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QStackedWidget;
class SourceCard;
class SourceThumbnailCache;
class SymbolSwitch;
class SymbolTextButton;

// The main window's screen for choosing what to record: the displays, windows or apps the
// capture engine finds, one kind at a time as cards in a grid, the three input switches
// bound to the root state, and Start Recording, which only calls beginCapture().
//
// The list, the choice and the switches live in the root state; the picker keeps only the
// kind shown and whether a reload runs. A reload (on every show, and on Refresh) empties
// the thumbnail cache, runs the discovery on a worker and replaces the root state's
// sources with what it found, or with none when it failed (nothing is shown or logged);
// it never touches the choice, so a chosen source may be one no longer listed. A reload
// from Refresh outlives the screen and still writes the sources; the reload of a showing
// ends with the screen. Whichever reload finishes last sets the list.
//
// What is recorded is what is shown: the picker opens on the kind of the chosen source
// with its card scrolled into view, and Start Recording is enabled only while the chosen
// card is in the grid shown (not for a choice on another kind, nor one no longer listed).
class SourcePickerView : public QWidget {
    Q_OBJECT
public:
    enum class SourceFilter { display, window, app };
    struct FilterInfo {
        SourceFilter filter;
        std::string_view rawValue;
        std::string_view labelKey;
        CaptureSource::Kind kind;
        std::string_view emptySymbol;
        std::string_view emptyTitleKey;
        std::string_view emptySubtitleKey;
    };
    static const std::array<FilterInfo, 3>& filters();
    static const FilterInfo& info(SourceFilter filter);
    static std::optional<SourceFilter> filterFromRawValue(std::string_view rawValue);

    enum class Content { loading, empty, grid };

    using DiscoveryResult = Result<std::vector<CaptureSource>, CaptureEngineError>;
    // Starts a discovery; the future may complete on any thread.
    using Discovery = std::function<QFuture<DiscoveryResult>()>;
    // The root state's own discovery, run on a worker.
    static Discovery workerDiscovery(AppState& state);

    SourcePickerView(AppState& state, Discovery discover, SourceThumbnailCache& thumbnails, QWidget* parent = nullptr);

    SourceFilter filterMode() const { return filterMode_; }
    // The kind the user asks for. Until then the picker shows the kind of the chosen source.
    void setFilterMode(SourceFilter filter);
    bool isLoadingSources() const { return reloadsRunning_ > 0; }
    Content content() const { return content_; }
    // The sources of the current kind, in the root state's order; on a Wayland desktop every
    // card the portal offers, without kinds to switch between.
    std::vector<CaptureSource> filteredSources() const;
    bool showsPortalCards() const;
    // Whether the line saying that the recording will show the panel is shown: some source
    // listed now is a display whose picture cannot leave our windows out.
    bool showsOwnWindowsNote() const;
    // The cards of the grid, in order.
    const std::vector<SourceCard*>& cards() const { return cards_; }
    // Whether the chosen source's card is on screen whole, on the kind shown.
    bool showsChosenCard() const;
    QScrollArea& gridScrollArea() const { return *scroll_; }

    // What Refresh runs: a reload that is not bound to the screen.
    void refresh();

signals:
    void isLoadingSourcesChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Binding { screen, none };
    void reload(Binding binding);
    void reloadFinished();
    QWidget* makeHeader();
    QWidget* makeFilterBar();
    QWidget* makeEmptyState();
    QWidget* makeLoadingState();
    QWidget* makeOwnWindowsNote();
    QWidget* makeFooter();
    void showSources();
    void showContent();
    void showSelection();
    // The kind of the chosen source, while the user has not picked a kind.
    std::optional<SourceFilter> kindOfChoice() const;
    void revealChosenCard();
    void showLoading();
    void updateCardVisibility();
    // Without a camera the Camera switch is off, cannot be turned on, and says why.
    void showCameraFound();

    AppState& state_;
    Discovery discover_;
    SourceThumbnailCache& thumbnails_;
    SourceFilter filterMode_ = SourceFilter::display;
    bool filterChosen_ = false;
    int reloadsRunning_ = 0;
    Content content_ = Content::empty;

    QAbstractButton* refreshButton_ = nullptr;
    std::vector<QAbstractButton*> filterButtons_;
    QWidget* ownWindowsNote_ = nullptr;
    QStackedWidget* contentStack_ = nullptr;
    QWidget* loadingState_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QLabel* emptySymbol_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptySubtitle_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    class SourceGrid* grid_ = nullptr;
    std::vector<SourceCard*> cards_;
    std::array<SymbolSwitch*, 3> switches_{};
    QLabel* noCameraNote_ = nullptr;
    SymbolTextButton* startButton_ = nullptr;
};
