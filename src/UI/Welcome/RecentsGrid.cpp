/*
 * Keeps a row of header controls above a scrolling set of cards that mirrors the store. A
 * projectsChanged signal leads to showProjects(), which matches cards to entries by projectID,
 * creates and deletes the difference, and then arranges. The RecentCardArea positions the cards,
 * while fitScrollHeight() limits how tall the scroll area may be. Clicks go out to the store or
 * the AppState, both held by reference and so required to outlive the grid.
 */
#include "UI/Welcome/RecentsGrid.h"

#include "App/AppState.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Controls/SectionHeader.h"
#include "UI/Welcome/RecentCardArea.h"
#include "UI/Welcome/RecentScrollArea.h"
#include "UI/Welcome/RecentsClearButton.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

RecentsGrid::RecentsGrid(AppState& state, RecentProjectsStore& store, RecentProjectCard::ThumbnailReader reader,
                         RecentProjectsStore::Clock now, QWidget* parent)
    : QWidget(parent), state_(state), store_(store), reader_(std::move(reader)), now_(std::move(now))
{
    setObjectName(QStringLiteral("RecentsGrid"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    // The shared section title, a little wider and brighter here.
    QLabel* title = sectionHeader(localizedText("welcome.recent.header"), this);
    title->setObjectName(QStringLiteral("recentHeader"));
    QFont headerFont = title->font();
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    title->setFont(headerFont);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, whiteAt(0.45));
    title->setPalette(palette);
    header->addWidget(title);
    header->addStretch(1);
    clear_ = new RecentsClearButton(localizedText("welcome.recent.clear"), this);
    clear_->setObjectName(QStringLiteral("clearRecents"));
    clear_->setAccessibleName(localizedText("welcome.recent.clear"));
    clear_->setAccessibleDescription(localizedText("welcome.recent.clear.hint"));
    // Leaves the cards alone; they go when the store reports its new list through projectsChanged.
    connect(clear_, &QAbstractButton::clicked, this, [this] { store_.clear(); });
    header->addWidget(clear_);
    column->addLayout(header);

    scroll_ = new RecentScrollArea(this);
    // Takes the rows' height; extra room goes to the screen's spacing, not below the cards.
    scroll_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    scroll_->setObjectName(QStringLiteral("recentScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    // The area gets a grid that is still being built, which works because its constructor just
    // keeps the reference.
    area_ = new RecentCardArea(*this, scroll_);
    area_->setAutoFillBackground(false);
    // The cards grow when hovered: the area keeps them clear of the viewport's edges.
    scroll_->setWidget(area_);
    column->addWidget(scroll_);

    connect(&store_, &RecentProjectsStore::projectsChanged, this, &RecentsGrid::showProjects);
    // The signal reports later changes, so the entries already in the store are shown by hand.
    showProjects();
}

void RecentsGrid::showProjects()
{
    const std::vector<RecentProject>& projects = store_.projects();
    const std::size_t shown = std::min(projects.size(), maxCards);
    std::vector<RecentProjectCard*> kept;
    for (std::size_t index = 0; index < shown; ++index) {
        const RecentProject& project = projects[index];
        // Slots already taken are null, hence the check. With cards A, B, C and entries C, A, the
        // kept list becomes C, A, and B is what remains in cards_.
        const auto existing = std::find_if(cards_.begin(), cards_.end(), [&project](const RecentProjectCard* card) {
            return card != nullptr && card->project().projectID == project.projectID;
        });
        if (existing != cards_.end()) {
            (*existing)->setProject(project);
            // Emptying the slot marks the card as kept, so the deletion below passes it over.
            kept.push_back(std::exchange(*existing, nullptr));
            continue;
        }
        auto* card = new RecentProjectCard(project, store_, reader_, now_, area_);
        // Capturing the raw pointer is fine here because the card is the sender: the connection
        // ends with it.
        connect(card, &QAbstractButton::clicked, this, [this, card] {
            // A copy: opening re-orders the store, which updates this card.
            const std::filesystem::path bundle = card->project().bundlePath;
            (void)state_.openProjectInBackground(bundle);
        });
        // A child added to a parent that is already visible stays hidden until shown. Showing is
        // also what starts the card's first picture read.
        card->show();
        kept.push_back(card);
    }
    // What is left are cards whose entries are no longer shown; deleting the null slots does
    // nothing.
    for (RecentProjectCard* gone : cards_)
        delete gone;
    // Has to precede arrange(), which reads cards_ for both the positions and the row count.
    cards_ = std::move(kept);
    arrange();
}

void RecentsGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitScrollHeight();
}

void RecentsGrid::arrange()
{
    // The area also arranges itself when resized; this call covers a change of cards at an
    // unchanged width.
    area_->arrange();
    fitScrollHeight();
}

void RecentsGrid::fitScrollHeight()
{
    // As tall as the rows while there is room for them, and at least one row tall; the
    // rest scrolls.
    const RecentCardArea::Layout layout = area_->layoutFor(width());
    scroll_->setMaximumHeight(layout.height);
    // With 5 cards in 4 columns the height may range from one card to two cards plus 12; with a
    // single row both limits are equal, and with no cards both are 0.
    scroll_->setMinimumHeight(std::min(layout.height, layout.cardHeight));
    // The wanted height follows the maximum just set, so the layout has to ask for it again.
    scroll_->updateGeometry();
}
