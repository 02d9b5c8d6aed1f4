#pragma once

#include "Math/RawValue.h"
#include "UI/Inspector/InspectorPanel.h"

#include <QString>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ColorWell;
class QAbstractButton;
class QLabel;
class QPainter;
class QRectF;
class SliderRow;

// The five kinds of background, in the order of their chips.
enum class BackgroundKind { gradient, solid, wallpaper, image, blur };

template <>
struct RawValueNames<BackgroundKind> {
    static constexpr std::array<std::string_view, 5> names{"Gradient", "Solid", "Wallpaper", "Image", "Blur"};
    static constexpr std::string_view typeName = "BackgroundKind";
};

// The kind of a raw value ("Blur"); none for any other text, letter case included.
inline std::optional<BackgroundKind> backgroundKindFromRaw(std::string_view raw) { return fromRawValue<BackgroundKind>(raw); }
QString localizedLabel(BackgroundKind kind);
// The kind a background is, whatever its payload.
BackgroundKind currentKind(const BackgroundStyle& background);
// What choosing a kind writes: the third preset gradient; the colour of `solidColorHex`
// (opaque black when it does not read as one); the first of the shipped wallpapers
// ("default" when none ships); an image with an empty bookmark; a blur of radius 60.
BackgroundStyle startingBackground(BackgroundKind kind, std::string_view solidColorHex,
                                   const std::vector<std::string>& shippedWallpapers);
// A preset's tile: the rounded rectangle filled from its top-left to its bottom-right
// corner, whatever the gradient's angle, so every tile reads the same way.
void paintGradientTile(QPainter& painter, const QRectF& tile, const GradientFill& gradient);

// The Background tab: a chip for each kind, and below it the current kind's setting: a grid
// of the preset gradients, the colour well, a note (wallpaper), the picture's name and a
// button that chooses it (image), or the blur radius (an undoable slider row). A chip always writes its kind's starting background, also the current
// kind's, which resets that kind's setting.
class BackgroundInspector final : public InspectorPanel {
public:
    BackgroundInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session);

    void setClip(const Clip& clip) override;
    void switchKind(BackgroundKind kind);

    QAbstractButton* chip(BackgroundKind kind) const { return chips_[static_cast<std::size_t>(kind)]; }
    // The section shown for each kind.
    QWidget* section(BackgroundKind kind) const { return sections_[static_cast<std::size_t>(kind)]; }
    const std::vector<QAbstractButton*>& swatches() const { return swatches_; }
    ColorWell* colorWell() const { return well_; }
    SliderRow* blurRow() const { return blur_; }
    QAbstractButton* chooseImageButton() const { return chooseImage_; }
    QLabel* imageName() const { return imageName_; }
    // Asks for a picture while the image kind has none (the canvas shows the missing-picture fill).
    QLabel* imagePrompt() const { return imagePrompt_; }

    // Asks for a picture with a modal file dialog; a chosen one becomes the background.
    void chooseImage();
    // The picture at file becomes the background; nothing when it cannot be kept.
    void useImage(const std::filesystem::path& file);

private:
    QWidget* gradientPicker();
    QWidget* solidColorPicker();
    QWidget* note(const char* key, double opacity, bool caption2);
    QWidget* blurredPicker(ProjectSession& session, const Clip& clip);
    QWidget* imagePicker();

    const QString solidColorHex_ = QStringLiteral("#1a1a2e");
    std::array<QAbstractButton*, 5> chips_{};
    std::array<QWidget*, 5> sections_{};
    std::vector<QAbstractButton*> swatches_;
    ColorWell* well_ = nullptr;
    SliderRow* blur_ = nullptr;
    QAbstractButton* chooseImage_ = nullptr;
    QLabel* imageName_ = nullptr;
    QLabel* imagePrompt_ = nullptr;
};
