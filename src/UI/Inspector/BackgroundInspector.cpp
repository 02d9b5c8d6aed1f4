/*
 * Edits a clip's background through one section per kind, of which only the current kind's is
 * visible. Data goes round in one direction: a control's handler passes onUpdate a function that
 * replaces the clip's whole background, and setClip brings the widgets in line with a clip. The
 * handlers do not update the other widgets themselves. The constructor must build all chips and
 * sections before its own call to setClip, which uses them without null checks.
 */
#include "UI/Inspector/BackgroundInspector.h"

#include "Document/FileBookmark.h"
#include "Document/Wallpapers.h"
#include "UI/Inspector/BackgroundSwatches.h"
#include "UI/Inspector/InspectorControls.h"
#include "UI/Controls/ColorWell.h"
#include "UI/Design/Brand.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedFormat.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Controls/SectionHeader.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Used by the blur chip's starting background and as the slider's value while the clip has another
// kind, so the slider already stands where the chip will put it.
constexpr double kStartingBlurRadius = 60;

QColor swatchColor(const RGBAColor& color) { return QColor::fromRgbF(color.r, color.g, color.b, color.a); }

} // namespace

QString localizedLabel(BackgroundKind kind)
{
    switch (kind) {
    case BackgroundKind::gradient: return localizedText("inspector.bg.kind.gradient");
    case BackgroundKind::solid: return localizedText("inspector.bg.kind.solid");
    case BackgroundKind::wallpaper: return localizedText("inspector.bg.kind.wallpaper");
    case BackgroundKind::image: return localizedText("inspector.bg.kind.image");
    case BackgroundKind::blur: return localizedText("inspector.bg.kind.blur");
    }
    // Reached only by a value outside the enum. With no default case above, compilers can warn
    // when a new kind lacks a label.
    return {};
}

// The visitor has one overload for each background type. A type added to the variant without a
// matching overload does not compile, so the mapping cannot silently fall behind.
BackgroundKind currentKind(const BackgroundStyle& background)
{
    struct Kind {
        BackgroundKind operator()(const BackgroundStyle::Solid&) const { return BackgroundKind::solid; }
        BackgroundKind operator()(const BackgroundStyle::Gradient&) const { return BackgroundKind::gradient; }
        BackgroundKind operator()(const BackgroundStyle::Wallpaper&) const { return BackgroundKind::wallpaper; }
        BackgroundKind operator()(const BackgroundStyle::CustomImage&) const { return BackgroundKind::image; }
        BackgroundKind operator()(const BackgroundStyle::BlurredExtension&) const { return BackgroundKind::blur; }
    };
    return std::visit(Kind{}, background.value);
}

void paintGradientTile(QPainter& painter, const QRectF& tile, const GradientFill& gradient)
{
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    // QGradient ignores a stop outside 0 to 1, so clamping keeps its colour: a stop at 1.2 is
    // drawn at 1.
    for (const GradientStop& stop : gradient.stops)
        fill.setColorAt(std::clamp(stop.location, 0.0, 1.0), swatchColor(stop.color));
    QPainterPath shape;
    shape.addRoundedRect(tile, 8, 8);
    painter.fillPath(shape, fill);
}

BackgroundStyle startingBackground(BackgroundKind kind, std::string_view solidColorHex,
                                   const std::vector<std::string>& shippedWallpapers)
{
    switch (kind) {
    // Index 2 is a position in the preset list, so reordering the presets changes what the
    // gradient chip writes.
    case BackgroundKind::gradient: return {BackgroundStyle::Gradient{BackgroundStyle::presetGradients().at(2).gradient}};
    case BackgroundKind::solid: return {BackgroundStyle::Solid{RGBAColor::fromHex(solidColorHex).value_or(RGBAColor{0, 0, 0, 1})}};
    case BackgroundKind::wallpaper:
        // A name no shipped file has would draw the missing-picture fill.
        return {BackgroundStyle::Wallpaper{shippedWallpapers.empty() ? std::string("default") : shippedWallpapers.front()}};
    case BackgroundKind::image: return {BackgroundStyle::CustomImage{}};
    case BackgroundKind::blur: return {BackgroundStyle::BlurredExtension{kStartingBlurRadius}};
    }
    return BackgroundStyle::standard();
}

BackgroundInspector::BackgroundInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session)
    : InspectorPanel(std::move(onUpdate))
{
    setObjectName(QStringLiteral("BackgroundInspector"));
    column().setSpacing(14);
    column().addWidget(sectionHeader(localizedText("inspector.tab.background")));

    auto* chips = new QHBoxLayout;
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    // The enum value is the index into chips_, here and in the chip accessor.
    for (const BackgroundKind kind : allCases<BackgroundKind>()) {
        auto* chip = new KindChip(localizedLabel(kind));
        connect(chip, &QAbstractButton::clicked, this, [this, kind] { switchKind(kind); });
        chips_[static_cast<std::size_t>(kind)] = chip;
        chips->addWidget(chip);
    }
    chips->addStretch();
    column().addLayout(chips);

    // The order must be that of BackgroundKind, because setClip and section() index this array by
    // the enum value: gradient 0, solid 1, wallpaper 2, image 3, blur 4. The pickers also fill the
    // members setClip needs, such as swatches_, well_ and blur_.
    sections_ = {gradientPicker(), solidColorPicker(), note("inspector.bg.wallpaper.note", 0.4, false),
                 imagePicker(), blurredPicker(session, clip)};
    for (QWidget* section : sections_)
        column().addWidget(section);
    // Runs last: it hides four of the five sections and gives the swatches, colour well and
    // picture labels their first state.
    setClip(clip);
}

void BackgroundInspector::switchKind(BackgroundKind kind)
{
    // The background is built before the edit and captured by value, so the function handed on
    // depends on nothing in this panel.
    const BackgroundStyle written = startingBackground(kind, solidColorHex_.toStdString(), Wallpapers::names());
    onUpdate([written](Clip& changed) { changed.background = written; });
}

void BackgroundInspector::setClip(const Clip& clip)
{
    const BackgroundKind kind = currentKind(clip.background);
    for (const BackgroundKind each : allCases<BackgroundKind>()) {
        // A click toggles a checkable chip by itself, even the current one. Setting all five from
        // the clip leaves exactly the current kind checked.
        chips_[static_cast<std::size_t>(each)]->setChecked(each == kind);
        sections_[static_cast<std::size_t>(each)]->setVisible(each == kind);
    }
    const auto* gradient = std::get_if<BackgroundStyle::Gradient>(&clip.background.value);
    // The cast relies on gradientPicker putting nothing but GradientSwatch objects into swatches_.
    // The match is by the gradient's content, so a gradient equal to no preset leaves all of them
    // unchecked, as does any other kind.
    for (QAbstractButton* swatch : swatches_)
        swatch->setChecked(gradient && static_cast<GradientSwatch*>(swatch)->gradient() == gradient->fill);
    const auto* solid = std::get_if<BackgroundStyle::Solid>(&clip.background.value);
    // For the other kinds the hidden well is put back to opaque black, so it does not keep an
    // earlier clip's colour.
    well_->setColor(solid ? solid->color : RGBAColor{0, 0, 0, 1});
    const auto* blurred = std::get_if<BackgroundStyle::BlurredExtension>(&clip.background.value);
    blur_->setValue(blurred ? blurred->blurRadius : kStartingBlurRadius);
    // The name and the prompt are never meant to show together: having a picture shows its file
    // name, having none shows the prompt.
    const std::optional<std::filesystem::path> picture = backgroundPicture(clip.background);
    imageName_->setText(picture ? QString::fromStdString(picture->filename().string()) : QString());
    imageName_->setVisible(picture.has_value());
    imagePrompt_->setVisible(!picture.has_value());
}

QWidget* BackgroundInspector::imagePicker()
{
    auto* section = new QWidget;
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(note("inspector.bg.image.note", 0.4, false));
    imageName_ = textLabel(QString(), systemFont(TextRole::caption), whiteAt(0.7), section);
    imageName_->setObjectName(QStringLiteral("BackgroundImageName"));
    stack->addWidget(imageName_);
    imagePrompt_ = textLabel(localizedText("inspector.bg.image.prompt"),
                             systemFont(TextRole::callout, FontDesign::standard, QFont::DemiBold), Brand::primary(), section);
    imagePrompt_->setObjectName(QStringLiteral("BackgroundImagePrompt"));
    imagePrompt_->setWordWrap(true);
    stack->addWidget(imagePrompt_);
    QPushButton* button = inspectorButton(localizedText("inspector.bg.image.choose"), "photo", section);
    button->setObjectName(QStringLiteral("ChooseBackgroundImage"));
    connect(button, &QPushButton::clicked, this, &BackgroundInspector::chooseImage);
    chooseImage_ = button;
    stack->addWidget(button, 0, Qt::AlignLeft);
    return section;
}

void BackgroundInspector::chooseImage()
{
    QFileDialog dialog(this, localizedText("inspector.bg.image.title"));
    dialog.setObjectName(QStringLiteral("backgroundImageDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(localizedText("inspector.bg.image.files"));
    // Cancelling leaves the clip as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // encodeName turns the QString into the bytes used for file names, which is what the path is
    // built from.
    useImage(QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString());
}

void BackgroundInspector::useImage(const std::filesystem::path& file)
{
    // The clip keeps a bookmark and not the bare path. When none can be made, no edit is sent and
    // the old background stays.
    auto bookmark = FileBookmark::make(file);
    if (!bookmark)
        return;
    onUpdate([picture = std::move(*bookmark)](Clip& changed) {
        changed.background = {BackgroundStyle::CustomImage{picture}};
    });
}

QWidget* BackgroundInspector::gradientPicker()
{
    auto* grid = new SwatchGrid;
    grid->setObjectName(QStringLiteral("GradientGrid"));
    for (const PresetGradient& preset : BackgroundStyle::presetGradients()) {
        auto* swatch = new GradientSwatch(preset);
        // A copy, so that the click handler can own its fill and does not refer to the loop's
        // preset.
        const GradientFill fill = preset.gradient;
        connect(swatch, &QAbstractButton::clicked, this, [this, fill] {
            onUpdate([fill](Clip& changed) { changed.background = {BackgroundStyle::Gradient{fill}}; });
        });
        grid->add(swatch);
        swatches_.push_back(swatch);
    }
    // Layouts ask for heightForWidth only when the size policy says so. Without the flag the grid
    // would not get the height its rows need at the current width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    grid->setSizePolicy(policy);
    return grid;
}

QWidget* BackgroundInspector::solidColorPicker()
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const QString title = localizedText("inspector.bg.solid.pickColor");
    well_ = new ColorWell;
    well_->setAccessibleName(title);
    // Picking replaces the background with a new solid one; the well's own colour is set from the
    // clip in setClip.
    connect(well_, &ColorWell::colorPicked, this, [this](const RGBAColor& picked) {
        onUpdate([picked](Clip& changed) { changed.background = {BackgroundStyle::Solid{picked}}; });
    });
    line->addWidget(well_);
    line->addWidget(textLabel(title, systemFont(TextRole::caption), whiteAt(0.7), row));
    line->addStretch();
    return row;
}

QWidget* BackgroundInspector::note(const char* key, double opacity, bool caption2)
{
    QLabel* text = textLabel(localizedText(key), systemFont(caption2 ? TextRole::caption2 : TextRole::caption),
                             whiteAt(opacity), nullptr);
    text->setWordWrap(true);
    // Caption notes get 4 pixels of space above; the smaller caption2 note sits directly under its
    // slider and relies on the section's spacing of 8.
    text->setContentsMargins(0, caption2 ? 0 : 4, 0, 0);
    return text;
}

QWidget* BackgroundInspector::blurredPicker(ProjectSession& session, const Clip& clip)
{
    auto* section = new QWidget;
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    const auto* blurred = std::get_if<BackgroundStyle::BlurredExtension>(&clip.background.value);
    // The slider row takes the session and an undo label along with its range. Its callback writes
    // a whole new blurred background holding just the radius, so a value of 25 becomes a blur of
    // radius 25 whatever was there before.
    blur_ = sliderRow(session, localizedText("inspector.bg.blur.radius"), blurred ? blurred->blurRadius : kStartingBlurRadius,
                      SettingLimits::blurRadius.offered, SliderUnit::points, localizedText("undo.changeBlurRadius", "Change Blur Radius"),
                      [this](double radius) {
                          onUpdate([radius](Clip& changed) { changed.background = {BackgroundStyle::BlurredExtension{radius}}; });
                      });
    stack->addWidget(blur_);
    stack->addWidget(note("inspector.bg.blur.note", 0.45, true));
    return section;
}
