/*
 * Keeps one card for each scene in step with LiveState and positions the cards itself, without a
 * layout. A change of the scene list rebuilds the cards and then applies highlight and pictures
 * again; a change of only one of those updates the existing cards. Clicks and screenshot requests
 * go out through ensureClient_, and a click does not move the highlight: that waits for the state
 * to report a new current scene.
 */
#include "UI/Live/SceneGrid.h"

#include "Live/LiveState.h"
#include "Live/ObsLiveClient.h"
#include "UI/Live/KeyedWidgets.h"
#include "UI/Live/SceneCard.h"

#include <QShowEvent>

#include <algorithm>
#include <cmath>

GridColumns GridColumns::fit(double available, double minimum, double maximum, double spacing)
{
    // The count stays at least 1 on every path, because callers divide by it; a negative space
    // gives a width of 0.
    if (available < minimum)
        return {1, std::max(available, 0.0), 0};
    // There is one gap fewer than columns, so one spacing is added to the space before dividing.
    // With the defaults, 778 gives 792 / 234 = 3.38, so 3 columns of (778 - 28) / 3 = 250.
    const int count = std::max(1, static_cast<int>(std::floor((available + spacing) / (minimum + spacing))));
    const double width = std::min(maximum, (available - spacing * (count - 1)) / count);
    const double used = width * count + spacing * (count - 1);
    // Space left over by the maximum is split evenly: at 400 the one column stops at 280 with 60
    // on each side.
    return {count, width, (available - used) / 2};
}

std::optional<char> shortcutForIndex(std::size_t index)
{
    if (index < 9)
        return static_cast<char>('1' + index);
    if (index == 9)
        return '0';
    return std::nullopt;
}

// A column of 250 gives 141; one of 200 would give 113 and is raised to 120.
double SceneGrid::cardHeight(double columnWidth) { return std::clamp(std::round(columnWidth * 9 / 16), 120.0, 180.0); }

SceneGrid::SceneGrid(LiveState& state, EnsureLiveClient ensureClient, QWidget* parent)
    : QWidget(parent), state_(state), ensureClient_(std::move(ensureClient))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&state_, &LiveState::scenesChanged, this, &SceneGrid::scenesChanged);
    connect(&state_, &LiveState::currentSceneChanged, this, &SceneGrid::showHighlight);
    connect(&state_, &LiveState::thumbnailsChanged, this, &SceneGrid::showThumbnails);
    sceneCount_ = state_.scenes().size();
    rebuildCards();
}

void SceneGrid::scenesChanged()
{
    rebuildCards();
    // Screenshots follow additions and removals, not renames or reordering.
    if (state_.scenes().size() == sceneCount_)
        return;
    // Recorded even while hidden, when nothing is requested; the next showEvent() asks for all
    // screenshots anyway.
    sceneCount_ = state_.scenes().size();
    if (isVisible())
        refreshAllThumbnails();
}

void SceneGrid::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a restored window, and asks for no
    // new screenshots.
    if (event->spontaneous())
        return;
    sceneCount_ = state_.scenes().size();
    refreshAllThumbnails();
}

void SceneGrid::refreshAllThumbnails()
{
    if (state_.connectionState().is<LiveState::ConnectionState::Connected>())
        ensureClient_().refreshAllThumbnails();
}

void SceneGrid::rebuildCards()
{
    std::vector<std::string> names;
    for (const LiveState::Scene& scene : state_.scenes())
        names.push_back(scene.name);
    followNames(cards_, names, [this](const std::string& name) {
        auto* card = new SceneCard(name, this);
        // The name is captured by value, so the card asks for its own scene wherever it stands in
        // the list.
        connect(card, &SceneCard::clicked, this, [this, name] { ensureClient_().setCurrentScene(name); });
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        card->show();
        return card;
    });
    // Digits belong to positions, not scenes, so every card gets its digit anew: a scene moved
    // from third to first changes from 3 to 1.
    for (std::size_t index = 0; index < cards_.size(); ++index)
        cards_[index]->setShortcutDigit(shortcutForIndex(index));
    showHighlight();
    showThumbnails();
    // The number of rows may have changed, so the surrounding layout has to ask for the size
    // again. Cards are placed right away as well, since an unchanged size brings no resizeEvent().
    updateGeometry();
    placeCards();
}

void SceneGrid::showHighlight()
{
    const std::optional<std::string>& current = state_.currentScene();
    for (SceneCard* card : cards_)
        card->setActive(current && *current == card->name());
}

void SceneGrid::showThumbnails()
{
    for (SceneCard* card : cards_) {
        const auto found = state_.thumbnails().find(card->name());
        // A scene without a screenshot passes null, which clears any picture its card still had.
        card->setThumbnail(found == state_.thumbnails().end() ? nullptr : &found->second);
    }
}

int SceneGrid::heightForWidth(int width) const
{
    if (cards_.empty())
        return 0;
    const GridColumns columns = GridColumns::fit(width);
    // Division rounded up: 7 cards in 3 columns give (7 + 2) / 3 = 3 rows. At a width of 778 that
    // makes 3 * 141 + 2 * 14 = 451.
    const auto rows = static_cast<double>((cards_.size() + columns.count - 1) / columns.count);
    return static_cast<int>(std::ceil(rows * cardHeight(columns.width) + (rows - 1) * spacing));
}

QSize SceneGrid::sizeHint() const
{
    const int width = 3 * 250 + 2 * static_cast<int>(spacing);
    return {width, heightForWidth(width)};
}

QSize SceneGrid::minimumSizeHint() const { return {0, 0}; }

void SceneGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCards();
}

void SceneGrid::placeCards()
{
    // Has to use the same columns and card height as heightForWidth(), or the last row would not
    // end at the height given to the layout.
    const GridColumns columns = GridColumns::fit(width());
    const double height = cardHeight(columns.width);
    for (std::size_t index = 0; index < cards_.size(); ++index) {
        const auto column = static_cast<double>(index % columns.count);
        const auto row = static_cast<double>(index / columns.count);
        const QRectF frame(columns.leading + column * (columns.width + spacing), row * (height + spacing), columns.width, height);
        cards_[index]->setGeometry(frame.toRect());
    }
}
