#include "UI/Inspector/InspectorView.h"

#include "App/AppState.h"
#include "App/ClipVerbs.h"
#include "Document/ProjectBundle.h"
#include "UI/Design/SystemFont.h"
#include "UI/Inspector/InspectorPanels.h"
#include "UI/Inspector/InspectorTabStrip.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Sheets/SheetChrome.h"
#include "UI/Controls/SymbolTabButton.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The strip's tabs: 52 wide, a 13 point symbol over an 8 point title, white at 45 % while
// not chosen.
SymbolTabButton::Style inspectorTabStyle()
{
    QFont font = systemFont(TextRole::caption2, FontDesign::standard, QFont::DemiBold);
    font.setPixelSize(8);
    return {52, 13, 6, 2, 6, 0.45, font};
}

QLabel* centredLabel(const QString& text, const QFont& font, double opacity)
{
    QLabel* label = textLabel(text, font, whiteAt(opacity), nullptr);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

QWidget* makeEmptyState()
{
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("InspectorEmptyState"));
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(0, 60, 0, 0);
    column->setSpacing(12);
    column->addWidget(new SheetDecoration("hand.point.up.left", 32, whiteAt(0.25), empty), 0, Qt::AlignHCenter);
    column->addWidget(centredLabel(localizedText("inspector.empty.title"),
                                   systemFont(TextRole::headline, FontDesign::standard, QFont::DemiBold), 0.55));
    column->addWidget(centredLabel(localizedText("inspector.empty.subtitle"), systemFont(TextRole::caption), 0.35));
    return empty;
}

void makeTransparent(QScrollArea& area)
{
    area.setAutoFillBackground(false);
    area.viewport()->setAutoFillBackground(false);
    if (QWidget* inside = area.widget())
        inside->setAutoFillBackground(false);
}

} // namespace

InspectorView::InspectorView(AppState& appState, ViewRequests& requests, QWidget* parent)
    : QWidget(parent)
    , appState_(appState)
    , requests_(requests)
    , tabs_(new QButtonGroup(this))
    , tabStrip_(makeTabStrip())
    , content_(makeContent())
{
    setObjectName(QStringLiteral("InspectorView"));
    // A click on its empty space takes the keyboard from the timeline and the preview, so
    // the editor's Delete no longer acts on the clip they selected.
    setFocusPolicy(Qt::ClickFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(tabStrip_);
    column->addWidget(content_, 1);
    tabButton(selectedTab_)->setChecked(true);
    refresh();
}

InspectorView::~InspectorView() = default;

InspectorTabStrip* InspectorView::makeTabStrip()
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("InspectorTabRow"));
    auto* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(4, 8, 4, 8);
    buttons->setSpacing(2);
    tabs_->setExclusive(true);
    for (const InspectorTab tab : allCases<InspectorTab>()) {
        auto* button = new SymbolTabButton(std::string(::icon(tab)), localizedLabel(tab), inspectorTabStyle());
        button->setAccessibleDescription(localizedText("inspector.tab.a11y.hint"));
        button->setObjectName(QStringLiteral("InspectorTab") + QString::fromUtf8(rawValue(tab).data()));
        tabs_->addButton(button, static_cast<int>(tab));
        buttons->addWidget(button, 0, Qt::AlignVCenter);
    }
    connect(tabs_, &QButtonGroup::idClicked, this, [this](int id) { setSelectedTab(static_cast<InspectorTab>(id)); });
    row->adjustSize();
    return new InspectorTabStrip(row);
}

QScrollArea* InspectorView::makeContent()
{
    auto* inside = new QWidget;
    inside->setObjectName(QStringLiteral("InspectorContent"));
    contentColumn_ = new QVBoxLayout(inside);
    contentColumn_->setContentsMargins(20, 20, 20, 20);
    contentColumn_->setSpacing(18);
    emptyState_ = makeEmptyState();
    contentColumn_->addWidget(emptyState_);
    contentColumn_->addStretch();

    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("InspectorContentArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setWidget(inside);
    makeTransparent(*area);
    return area;
}

QAbstractButton* InspectorView::tabButton(InspectorTab tab) const { return tabs_->button(static_cast<int>(tab)); }

void InspectorView::setBundle(QPointer<ProjectBundle> bundle)
{
    disconnect(projectChanged_);
    disconnect(bundleGone_);
    bundle_ = std::move(bundle);
    if (bundle_) {
        projectChanged_ = connect(bundle_, &ProjectBundle::projectDidChange, this, &InspectorView::refresh);
        // Refreshed once the bundle is gone, when the pointer reads none.
        bundleGone_ = connect(bundle_, &QObject::destroyed, this, &InspectorView::refresh, Qt::QueuedConnection);
    }
    refresh();
}

void InspectorView::setSelectedClipID(std::optional<Uuid> id)
{
    selectedClipID_ = std::move(id);
    refresh();
}

void InspectorView::setSelectedTab(InspectorTab tab)
{
    selectedTab_ = tab;
    tabButton(tab)->setChecked(true);
    tabStrip_->reveal(tabButton(tab));
    refresh();
}

std::optional<Clip> InspectorView::currentClip() const
{
    if (!bundle_ || !selectedClipID_)
        return std::nullopt;
    if (const Clip* clip = bundle_->project().timeline.clip(*selectedClipID_))
        return *clip;
    return std::nullopt;
}

void InspectorView::update(const ClipMutation& mutation)
{
    // Only the open project's clip: a panel left over from another project changes nothing.
    if (!bundle_ || !selectedClipID_ || bundle_ != appState_.currentBundle().get() || !currentClip())
        return;
    // A change of the clip's length (its speed, its ramp) ripples as from every other door;
    // one made during a slider's drag joins the drag's one step (its gesture).
    const Result<void, EditError> edited =
        ClipVerbs(appState_).change(*selectedClipID_, {localizedLabel(selectedTab_).toStdString()}, mutation);
    if (!edited) {
        emit editRefused(QString::fromStdString(edited.error().message));
        refresh();   // the panel shows the clip as it stayed
    }
}

void InspectorView::refresh()
{
    const std::optional<Clip> clip = currentClip();
    if (!clip) {
        dropPanel();
        emptyState_->show();
        return;
    }
    emptyState_->hide();
    // The panel stays across a change of clip unless it is laid out for another kind of clip.
    if (panelTab_ == selectedTab_ && (!panel_ || panel_->showsRowsOf(*clip))) {
        if (panel_) {
            const QSignalBlocker quiet(panel_);
            panel_->setClip(*clip);
        }
        return;
    }
    dropPanel();
    panelTab_ = selectedTab_;
    panel_ = makeInspectorPanel(selectedTab_, *clip, [this](const ClipMutation& mutation) { update(mutation); }, appState_,
                                requests_, playhead_);
    if (panel_) {
        contentColumn_->insertWidget(0, panel_);
        panel_->show();   // a layout shows a widget added to a shown parent only later
    }
}

void InspectorView::dropPanel()
{
    panelTab_.reset();
    if (!panel_)
        return;
    // Later: the panel may be the one whose control asked for this change.
    panel_->hide();
    contentColumn_->removeWidget(panel_);
    panel_->deleteLater();
    panel_ = nullptr;
}
