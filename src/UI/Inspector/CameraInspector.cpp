/*
 * Builds the panel that edits a clip's camera settings and keeps its controls in step with the
 * clip. The handlers connected here pass onUpdate a small change that writes one camera field;
 * setClip is the way back, copying the clip's stored values into the controls. The preset table
 * ties both directions together: one index gives a cell its place in the grid, the point a click
 * stores and the point setClip compares against. The constructor creates the controls first and
 * calls setClip last, because setClip uses them without null checks.
 */
#include "UI/Inspector/CameraInspector.h"

#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Controls/ColorWell.h"
#include "UI/Controls/SectionHeader.h"
#include "UI/Controls/ToggleSwitch.h"
#include "UI/Controls/SegmentedControl.h"
#include "UI/Inspector/PositionCell.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The length is passed along because a string_view need not end in a null character.
QString utf8Text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

} // namespace

const std::array<CameraInspector::GridPosition, 9>& CameraInspector::gridPositions()
{
    // The order matters: index / 3 is the row and index % 3 the column, and cells_ uses the same
    // index. Entry 5, "MR", lands in row 1, column 2. Reordering entries moves the cells on
    // screen.
    static const std::array<GridPosition, 9> positions{{
        {{0.08, 0.08}, "TL", "inspector.camera.position.topLeft", "Top Left"},
        {{0.5, 0.08}, "TC", "inspector.camera.position.topCenter", "Top Center"},
        {{0.92, 0.08}, "TR", "inspector.camera.position.topRight", "Top Right"},
        {{0.08, 0.5}, "ML", "inspector.camera.position.middleLeft", "Middle Left"},
        {{0.5, 0.5}, "MC", "inspector.camera.position.middleCenter", "Middle Center"},
        {{0.92, 0.5}, "MR", "inspector.camera.position.middleRight", "Middle Right"},
        {{0.08, 0.92}, "BL", "inspector.camera.position.bottomLeft", "Bottom Left"},
        {{0.5, 0.92}, "BC", "inspector.camera.position.bottomCenter", "Bottom Center"},
        {{0.92, 0.92}, "BR", "inspector.camera.position.bottomRight", "Bottom Right"},
    }};
    return positions;
}

QString CameraInspector::positionLabel(const QString& code)
{
    for (const GridPosition& position : gridPositions()) {
        if (code == utf8Text(position.code))
            return localizedText(position.labelKey, position.englishLabel);
    }
    return code;
}

// The preset points lie 0.42 apart along an axis, far more than twice the tolerance, so at most
// one cell matches. A stored (0.087, 0.08) still selects the top left cell; (0.2, 0.08) selects
// none.
bool CameraInspector::isAt(NormalizedPoint stored, NormalizedPoint cell)
{
    return std::abs(stored.x - cell.x) < 0.01 && std::abs(stored.y - cell.y) < 0.01;
}

CameraInspector::CameraInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session)
    : InspectorPanel(std::move(onUpdate))
{
    setObjectName(QStringLiteral("CameraInspector"));
    column().addWidget(sectionHeader(localizedText("inspector.tab.camera")));
    show_ = addFlagSwitch(clip, localizedText("inspector.camera.enable"), [](Clip& c) -> bool& { return c.camera.isEnabled; });
    noCameraNote_ = textLabel(localizedText("inspector.camera.none"), systemFont(TextRole::caption), whiteAt(0.55), nullptr);
    noCameraNote_->setObjectName(QStringLiteral("noCameraNote"));
    noCameraNote_->setWordWrap(true);
    column().addWidget(noCameraNote_);
    addNumberRow(session, clip,
                 {localizedText("inspector.camera.size"), [](Clip& c) -> double& { return c.camera.sizeFraction; },
                  {0.08, 0.45}, SliderUnit::percent, localizedText("undo.changeCameraSize", "Change Camera Size")});

    // The segments follow the order of allCases, and the click handler casts the segment's index
    // straight back to a Shape. The enum's values must therefore run from 0 in that same order, or
    // a click would store a different shape than the one shown.
    QStringList shapes;
    for (const CameraOverlay::Shape shape : allCases<CameraOverlay::Shape>())
        shapes << utf8Text(displayName(shape));
    shape_ = new SegmentedControl(shapes);
    const QString shapeTitle = localizedText("inspector.camera.shape");
    shape_->setAccessibleName(shapeTitle);
    connect(shape_, &SegmentedControl::segmentClicked, this, [this](int index) {
        const auto shape = static_cast<CameraOverlay::Shape>(index);
        this->onUpdate([shape](Clip& changed) { changed.camera.shape = shape; });
    });
    auto* picker = new QHBoxLayout;
    picker->setContentsMargins(0, 0, 0, 0);
    picker->setSpacing(8);
    picker->addWidget(textLabel(shapeTitle, systemFont(TextRole::callout), whiteAt(0.85), nullptr));
    picker->addWidget(shape_, 1);
    column().addLayout(picker);

    auto* place = new QVBoxLayout;
    place->setContentsMargins(0, 0, 0, 0);
    place->setSpacing(6);
    place->addWidget(textLabel(localizedText("inspector.camera.position"),
                               systemFont(TextRole::caption, FontDesign::standard, QFont::Medium), whiteAt(0.85), nullptr));
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    for (std::size_t i = 0; i < gridPositions().size(); ++i) {
        const GridPosition& position = gridPositions()[i];
        auto* cell = new PositionCell(positionLabel(utf8Text(position.code)));
        // Copied so that the click handler owns its point and does not depend on the loop's
        // reference.
        const NormalizedPoint point = position.point;
        // Always the preset's exact point, also when the cell is already selected.
        connect(cell, &QAbstractButton::clicked, this,
                [this, point] { this->onUpdate([point](Clip& changed) { changed.camera.position = point; }); });
        grid->addWidget(cell, static_cast<int>(i / 3), static_cast<int>(i % 3));
        cells_[i] = cell;
    }
    place->addLayout(grid);
    column().addLayout(place);

    addNumberRow(session, clip,
                 {localizedText("inspector.camera.border"), [](Clip& c) -> double& { return c.camera.borderWidth; }, {0, 12},
                  SliderUnit::points, localizedText("undo.changeCameraBorder", "Change Camera Border")});
    auto* borderColor = new QHBoxLayout;
    borderColor->setContentsMargins(0, 0, 0, 0);
    borderColor->setSpacing(8);
    const QString borderColorTitle = localizedText("inspector.camera.borderColor");
    borderColor_ = new ColorWell;
    borderColor_->setAccessibleName(borderColorTitle);
    connect(borderColor_, &ColorWell::colorPicked, this, [this](const RGBAColor& picked) {
        this->onUpdate([picked](Clip& changed) { changed.camera.borderColor = picked; });
    });
    borderColor->addWidget(borderColor_);
    borderColor->addWidget(textLabel(borderColorTitle, systemFont(TextRole::caption), whiteAt(0.7), nullptr));
    borderColor->addStretch();
    column().addLayout(borderColor);
    // On: the shadow's own radius and offset at the standard camera's strength; off keeps them.
    shadow_ = new ToggleSwitch(localizedText("inspector.camera.shadow"));
    // Only the opacity is written, and setClip reads an opacity above 0 as on. Switching off
    // stores 0, so a strength that differed from the standard one is not brought back by switching
    // on again.
    connect(shadow_, &ToggleSwitch::clicked, this, [this](bool on) {
        this->onUpdate([on](Clip& changed) {
            changed.camera.shadow.opacity = on ? CameraOverlay::standard().shadow.opacity : 0;
        });
    });
    column().addWidget(shadow_);
    addFlagSwitch(clip, localizedText("inspector.camera.mirror"), [](Clip& c) -> bool& { return c.camera.mirror; });
    // Comes last: it fills in the shape, colour, shadow and selected cell, and needs those
    // controls to exist.
    setClip(clip);
}

void CameraInspector::setClip(const Clip& clip)
{
    // The base class goes first, so that the switch state forced below for a clip without a camera
    // has the last word.
    InspectorPanel::setClip(clip);
    // A clip recorded without a camera has none to show: the switch is off and says why.
    const bool recorded = clip.sourceCameraPath && !clip.sourceCameraPath->empty();
    show_->setEnabled(recorded);
    if (!recorded) {
        // Blocked so that unchecking the switch for display sends no signal that a listener could
        // take for the user's own change.
        const QSignalBlocker quiet(show_);
        show_->setChecked(false);
    }
    noCameraNote_->setVisible(!recorded);
    shape_->setCurrentIndex(static_cast<int>(clip.camera.shape));
    borderColor_->setColor(clip.camera.borderColor);
    shadow_->setChecked(clip.camera.shadow.opacity > 0);
    // Each cell is set on every call, so the previous selection is cleared too. A position away
    // from the presets leaves the whole grid unselected.
    for (std::size_t i = 0; i < cells_.size(); ++i)
        cells_[i]->setChecked(isAt(clip.camera.position, gridPositions()[i].point));
}
