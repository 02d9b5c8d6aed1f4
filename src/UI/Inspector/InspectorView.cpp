#include "UI/Inspector/InspectorView.h"

#include "App/AppState.h"
#include "Document/ProjectBundle.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Inspector/InspectorPanels.h"
#include "UI/LocalizedText.h"
#include "UI/PanelParts.h"
#include "UI/SheetChrome.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kTabWidth = 52;

QFont tabLabelFont()
{
    QFont font = systemFont(TextRole::caption2, FontDesign::standard, QFont::DemiBold);
    font.setPixelSize(8);
    return font;
}

// One tab of the strip: its symbol above its label, white when selected and at 45 %
// otherwise, on a faint rounded plate when selected.
class InspectorTabButton final : public QAbstractButton {
public:
    explicit InspectorTabButton(InspectorTab tab) : tab_(tab)
    {
        setCheckable(true);
        const QString label = localizedLabel(tab);
        setText(label);
        setToolTip(label);
        setAccessibleName(label);
        setAccessibleDescription(localizedText("inspector.tab.a11y.hint"));
        setFont(tabLabelFont());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(kTabWidth, 6 + kSymbolSize + 2 + QFontMetrics(font()).height() + 6);
    }

    InspectorTab tab() const { return tab_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QPainterPath plate;
            plate.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(plate, whiteAt(0.12));
        }
        const QColor ink = isChecked() ? QColor(Qt::white) : whiteAt(0.45);
        const QPixmap symbol = Symbols::pixmap(::icon(tab_), kSymbolSize, ink, devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - kSymbolSize) / 2.0, 6), symbol);
        painter.setFont(font());
        painter.setPen(ink);
        const QRect labelArea(0, 6 + kSymbolSize + 2, width(), QFontMetrics(font()).height());
        painter.drawText(labelArea, Qt::AlignHCenter | Qt::AlignTop,
                         QFontMetrics(font()).elidedText(text(), Qt::ElideRight, width()));
    }

private:
    static constexpr int kSymbolSize = 13;
    InspectorTab tab_;
};

// The strip scrolls sideways only, without scroll bars: the wheel moves it left and right.
class TabStripArea final : public QScrollArea {
public:
    TabStripArea()
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(false);
    }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint pixels = event->pixelDelta();
        const QPoint angle = event->angleDelta();
        const int delta = !pixels.isNull() ? (pixels.y() != 0 ? pixels.y() : pixels.x())
                                           : (angle.y() != 0 ? angle.y() : angle.x()) / 2;
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() - delta);
        event->accept();
    }

    void paintEvent(QPaintEvent* event) override
    {
        QPainter(viewport()).fillRect(viewport()->rect(), whiteAt(0.03));
        QScrollArea::paintEvent(event);
    }
};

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

InspectorView::InspectorView(AppState& appState, QWidget* parent)
    : QWidget(parent)
    , appState_(appState)
    , tabs_(new QButtonGroup(this))
    , tabStrip_(makeTabStrip())
    , content_(makeContent())
{
    setObjectName(QStringLiteral("InspectorView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(tabStrip_);
    column->addWidget(content_, 1);
    tabButton(selectedTab_)->setChecked(true);
    refresh();
}

InspectorView::~InspectorView() = default;

QScrollArea* InspectorView::makeTabStrip()
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("InspectorTabRow"));
    auto* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(4, 8, 4, 8);
    buttons->setSpacing(2);
    tabs_->setExclusive(true);
    for (const InspectorTab tab : allCases<InspectorTab>()) {
        auto* button = new InspectorTabButton(tab);
        button->setObjectName(QStringLiteral("InspectorTab") + QString::fromUtf8(rawValue(tab).data()));
        tabs_->addButton(button, static_cast<int>(tab));
        buttons->addWidget(button, 0, Qt::AlignVCenter);
    }
    connect(tabs_, &QButtonGroup::idClicked, this, [this](int id) { setSelectedTab(static_cast<InspectorTab>(id)); });
    row->adjustSize();

    auto* strip = new TabStripArea;
    strip->setObjectName(QStringLiteral("InspectorTabStrip"));
    strip->setWidget(row);
    strip->setFixedHeight(row->height());
    makeTransparent(*strip);
    return strip;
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
    std::optional<Clip> changed = currentClip();
    if (!changed)
        return;
    mutation(*changed);
    // A change made during a slider row's drag joins the drag's one step; the changes of a
    // plain slider held down are one step too.
    (void)appState_.session().edit(*bundle_, localizedLabel(selectedTab_).toStdString(), heldSliderGroup(),
                                   plainEdit([&](Project& project) { project.timeline.update(*changed); }));
}

std::uint64_t InspectorView::heldSliderGroup()
{
    QAbstractSlider* held = nullptr;
    if (panel_) {
        const QList<QAbstractSlider*> sliders = panel_->findChildren<QAbstractSlider*>();
        const auto down = std::find_if(sliders.begin(), sliders.end(), [](QAbstractSlider* s) { return s->isSliderDown(); });
        held = down != sliders.end() ? *down : nullptr;
    }
    if (held == nullptr)
        return 0;
    if (held != heldSlider_) {
        heldSlider_ = held;
        heldGroup_ = ProjectSession::newGroup();
        connect(held, &QAbstractSlider::sliderReleased, this, &InspectorView::releaseHeldSlider, Qt::UniqueConnection);
    }
    return heldGroup_;
}

void InspectorView::releaseHeldSlider() { heldSlider_ = nullptr; }

void InspectorView::refresh()
{
    const std::optional<Clip> clip = currentClip();
    if (!clip) {
        dropPanel();
        emptyState_->show();
        return;
    }
    emptyState_->hide();
    if (panelTab_ == selectedTab_) {
        if (panel_) {
            const QSignalBlocker quiet(panel_);
            panel_->setClip(*clip);
        }
        return;
    }
    dropPanel();
    panelTab_ = selectedTab_;
    panel_ = makeInspectorPanel(selectedTab_, *clip, [this](const ClipMutation& mutation) { update(mutation); }, appState_,
                                playhead_);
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
