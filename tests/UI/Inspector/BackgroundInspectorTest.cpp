/*
 * Exercises the inspector's background tab from the click to the stored project. Plain tests first
 * pin down the kinds, the background each kind starts with and how a gradient tile is painted. The
 * fixture then opens a one-clip project with a given background, presses chips, swatches, the
 * colour well, the slider or the image button, and compares both the stored background and what
 * the panel shows. Most expectations build on one rule: pressing a kind's chip writes that kind's
 * starting background, even when that kind is already current.
 */
#include "FileDialogAnswer.h"
#include "InspectorFixture.h"

#include "Document/FileBookmark.h"
#include "TestSupport/TempDir.h"

#include "Document/Wallpapers.h"
#include "UI/Controls/ColorWell.h"
#include "UI/Inspector/BackgroundInspector.h"
#include "UI/Localization/LocalizedText.h"

#include <QColorDialog>
#include <QLabel>
#include <QPainter>

#include <functional>

namespace {

const std::vector<PresetGradient>& presets() { return BackgroundStyle::presetGradients(); }
BackgroundStyle gradientOf(const GradientFill& fill) { return {BackgroundStyle::Gradient{fill}}; }
BackgroundStyle solidOf(const RGBAColor& color) { return {BackgroundStyle::Solid{color}}; }
BackgroundStyle blurOf(double radius) { return {BackgroundStyle::BlurredExtension{radius}}; }
// The same colour as "#1a1a2e" in the table of starting backgrounds: hex 1a is 26 and 2e is 46,
// each out of 255.
const RGBAColor kStartingSolid{26 / 255.0, 26 / 255.0, 46 / 255.0, 1};

// Works on the panel through real mouse clicks and reads the result back from the project, so the
// widgets and the stored clip are checked against each other.
class BackgroundInspectorTest : public ::testing::Test, protected InspectorFixture {
protected:
    void openWith(const BackgroundStyle& background)
    {
        Clip clip = sampleClip("one", 0, 0, 10);
        clip.background = background;
        // Tests call this several times, so the earlier project is dropped before the next one
        // opens.
        state.setCurrentBundle(nullptr);
        openClips({clip});
        chooseTab(InspectorTab::background);
        // Checks that the chosen tab really produced a background panel; the other helpers use
        // panel() without testing it.
        ASSERT_NE(panel(), nullptr);
    }
    // Looked up again on each call instead of being kept, so a test does not hold on to a panel
    // from before a project change. Null when another tab's panel is shown.
    BackgroundInspector* panel() const { return dynamic_cast<BackgroundInspector*>(view.panel()); }
    void press(BackgroundKind kind) const { QTest::mouseClick(panel()->chip(kind), Qt::LeftButton); }
    const BackgroundStyle& stored() const { return storedClip().background; }

    // The kinds whose chip is checked and whose section shows.
    std::vector<BackgroundKind> checkedChips() const
    {
        // Collecting the checked kinds in a list lets a test demand exactly one: no chip and two
        // chips both fail the comparison.
        std::vector<BackgroundKind> checked;
        for (const BackgroundKind kind : allCases<BackgroundKind>()) {
            if (panel()->chip(kind)->isChecked())
                checked.push_back(kind);
        }
        return checked;
    }
    std::vector<BackgroundKind> shownSections() const
    {
        std::vector<BackgroundKind> shown;
        for (const BackgroundKind kind : allCases<BackgroundKind>()) {
            // isVisible() is true only when the parents are shown too, so this reports what is
            // really on screen.
            if (panel()->section(kind)->isVisible())
                shown.push_back(kind);
        }
        return shown;
    }
    // Names of the checked gradient tiles, in tile order. Empty when the stored background matches
    // no preset.
    std::vector<std::string> checkedSwatches() const
    {
        std::vector<std::string> names;
        for (QAbstractButton* swatch : panel()->swatches()) {
            if (swatch->isChecked())
                names.push_back(swatch->text().toStdString());
        }
        return names;
    }
};

TEST(BackgroundKindTest, RawValuesLabelsAndTheKindOfEachBackground)
{
    const std::vector<std::pair<BackgroundKind, const char*>> table{{BackgroundKind::gradient, "Gradient"},
                                                                    {BackgroundKind::solid, "Solid"},
                                                                    {BackgroundKind::wallpaper, "Wallpaper"},
                                                                    {BackgroundKind::image, "Image"},
                                                                    {BackgroundKind::blur, "Blur"}};
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The table is indexed in step with the enum's cases, so reordering the kinds fails here.
        EXPECT_EQ(allCases<BackgroundKind>()[i], table[i].first) << "chip order";
        EXPECT_EQ(rawValue(table[i].first), table[i].second);
        EXPECT_EQ(backgroundKindFromRaw(table[i].second), table[i].first);
        EXPECT_EQ(localizedLabel(table[i].first), QString::fromUtf8(table[i].second)) << "the catalogue's English";
    }
    // The lookup takes exact text only: other case, a trailing space or an unknown word gives no
    // kind.
    for (const char* unknown : {"gradient", "BLUR", "", "Solid ", "Custom"})
        EXPECT_FALSE(backgroundKindFromRaw(unknown)) << unknown;

    // The kind follows from which alternative is held, not from its content: a gradient without
    // stops, a wallpaper file that does not exist and a blur of radius 0 still count.
    const std::vector<std::pair<BackgroundStyle, BackgroundKind>> kinds{
        {solidOf({1, 0, 0, 0.5}), BackgroundKind::solid},
        {gradientOf({{}, 42}), BackgroundKind::gradient},
        {{BackgroundStyle::Wallpaper{"nowhere.jpg"}}, BackgroundKind::wallpaper},
        {{BackgroundStyle::CustomImage{Bytes{1, 2, 3}}}, BackgroundKind::image},
        {blurOf(0), BackgroundKind::blur}};
    for (const auto& [background, kind] : kinds)
        EXPECT_EQ(currentKind(background), kind) << rawValue(kind);
}

TEST(BackgroundKindTest, WhatChoosingEachKindWrites)
{
    const std::vector<std::string> shipped{"Aurora.jpg", "Dusk.jpg"};
    struct Case {
        BackgroundKind kind;
        std::string hex;
        std::vector<std::string> wallpapers;
        BackgroundStyle expected;
    };
    // The hex text matters only for solid, where text that is no colour gives opaque black. The
    // wallpaper list matters only for wallpaper: its first name is taken, or "default" when the
    // list is empty.
    const Case cases[] = {
        {BackgroundKind::gradient, "#1a1a2e", shipped, gradientOf(presets().at(2).gradient)},
        {BackgroundKind::solid, "#1a1a2e", shipped, solidOf(kStartingSolid)},
        {BackgroundKind::solid, "not a colour", shipped, solidOf({0, 0, 0, 1})},
        {BackgroundKind::solid, "", shipped, solidOf({0, 0, 0, 1})},
        {BackgroundKind::wallpaper, "#1a1a2e", shipped, {BackgroundStyle::Wallpaper{"Aurora.jpg"}}},
        {BackgroundKind::wallpaper, "#1a1a2e", {}, {BackgroundStyle::Wallpaper{"default"}}},
        {BackgroundKind::image, "#1a1a2e", shipped, {BackgroundStyle::CustomImage{Bytes{}}}},
        {BackgroundKind::blur, "#1a1a2e", shipped, blurOf(60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.kind)) + " " + c.hex);
        EXPECT_EQ(startingBackground(c.kind, c.hex, c.wallpapers), c.expected);
    }
    EXPECT_EQ(presets().at(2).name, "Tarnwick");
    // Ties the preset at index 2 to the standard background, so pressing the gradient chip leads
    // back to the standard look.
    EXPECT_EQ(gradientOf(presets().at(2).gradient), BackgroundStyle::standard());
}

TEST(GradientTileTest, TilesRunCornerToCornerWhateverTheAngle)
{
    auto tile = [](double angle) {
        QImage image(100, 50, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels; without this fill the comparison of whole images
        // below could fail by chance.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        GradientFill fill{{{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}}, angle};
        paintGradientTile(painter, QRectF(0, 0, 100, 50), fill);
        return image;
    };
    const QImage at135 = tile(135);
    // Compares every pixel, so the angle stored in the fill must have no influence on the tile.
    EXPECT_EQ(at135, tile(180));
    EXPECT_EQ(at135, tile(0));
    // Red in the top-left corner, blue in the bottom-right, an even mix in the middle.
    EXPECT_GT(at135.pixelColor(4, 4).red(), 220);
    EXPECT_GT(at135.pixelColor(95, 45).blue(), 220);
    const QColor middle = at135.pixelColor(50, 25);
    // Red and blue cross near the centre; 12 of 255 leaves room for rounding and for the pixel
    // lying slightly off the exact middle.
    EXPECT_NEAR(middle.red(), middle.blue(), 12);
    // On a line from (0, 0) to (100, 50), the point (95, 4) projects to about 0.78 and (4, 45) to
    // about 0.21, so the first must be bluer.
    EXPECT_GT(at135.pixelColor(95, 4).blue(), at135.pixelColor(4, 45).blue()) << "the top right is further along";
}

TEST_F(BackgroundInspectorTest, EachChipWritesItsKindsStartAndShowsOnlyItsSection)
{
    openWith(solidOf({1, 1, 1, 1}));
    std::vector<std::string> shipped = Wallpapers::names();
    // Follows the same rule as startingBackground, so the test also holds where no wallpapers are
    // installed.
    const std::string wallpaper = shipped.empty() ? "default" : shipped.front();
    const std::vector<std::pair<BackgroundKind, BackgroundStyle>> table{
        {BackgroundKind::gradient, gradientOf(presets().at(2).gradient)},
        {BackgroundKind::solid, solidOf(kStartingSolid)},
        {BackgroundKind::wallpaper, {BackgroundStyle::Wallpaper{wallpaper}}},
        {BackgroundKind::image, {BackgroundStyle::CustomImage{}}},
        {BackgroundKind::blur, blurOf(60)}};
    // The presses follow one another in the same project, so each kind is reached from the one
    // before it and the previous section has to disappear.
    for (const auto& [kind, expected] : table) {
        SCOPED_TRACE(rawValue(kind));
        press(kind);
        EXPECT_EQ(stored(), expected);
        EXPECT_EQ(checkedChips(), std::vector<BackgroundKind>{kind});
        EXPECT_EQ(shownSections(), std::vector<BackgroundKind>{kind});
        screenshot(view, "inspector-background-" + std::string(rawValue(kind)) + ".png");
    }
    EXPECT_TRUE(everyStepNamed("Background")) << "each change is a step of the tab";

    // Only the note shows for the wallpaper and the image.
    press(BackgroundKind::wallpaper);
    EXPECT_TRUE(panel()->section(BackgroundKind::wallpaper)->isVisible());
    EXPECT_FALSE(panel()->colorWell()->isVisible());
    EXPECT_FALSE(panel()->blurRow()->isVisible());
    EXPECT_TRUE(checkedSwatches().empty());
}

TEST_F(BackgroundInspectorTest, TheCurrentKindsChipResetsItsSetting)
{
    struct Case {
        const char* name;
        BackgroundStyle before;
        BackgroundKind chip;
        BackgroundStyle after;
    };
    // The last case starts from the very value the chip writes, which tells a real write apart
    // from a skipped one.
    const Case cases[] = {
        {"a chosen preset", gradientOf(presets().at(0).gradient), BackgroundKind::gradient, gradientOf(presets().at(2).gradient)},
        {"a picked colour", solidOf({0.2, 0.4, 0.6, 0.5}), BackgroundKind::solid, solidOf(kStartingSolid)},
        {"radius 25", blurOf(25), BackgroundKind::blur, blurOf(60)},
        {"the starting blur", blurOf(60), BackgroundKind::blur, blurOf(60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWith(c.before);
        EXPECT_EQ(checkedChips(), std::vector<BackgroundKind>{c.chip});
        // Created after the project is open, so signals from opening it are not counted.
        QSignalSpy writes(&bundle(), &ProjectBundle::projectDidChange);
        press(c.chip);
        EXPECT_EQ(stored(), c.after);
        // For the blur of 60 the stored value is equal before and after; only this signal shows
        // that the press wrote.
        EXPECT_GE(writes.count(), 1) << "a press always writes, also an equal value";
        EXPECT_EQ(checkedChips(), std::vector<BackgroundKind>{c.chip});
    }
}

TEST_F(BackgroundInspectorTest, APresetSelectsItsTileAndTheSameStopsAtAnotherAngleSelectNone)
{
    openWith(BackgroundStyle::standard());
    // One tile per preset; the indexes used below rely on tiles and presets having the same order.
    ASSERT_EQ(panel()->swatches().size(), presets().size());
    EXPECT_EQ(checkedSwatches(), std::vector<std::string>{"Tarnwick"});
    EXPECT_EQ(panel()->swatches().front()->accessibleName(), QStringLiteral("Sunset gradient"));
    EXPECT_FALSE(panel()->swatches().front()->accessibleDescription().isEmpty());

    QAbstractButton* indigo = panel()->swatches().at(1);
    QTest::mouseClick(indigo, Qt::LeftButton);
    EXPECT_EQ(stored(), gradientOf(presets().at(1).gradient));
    EXPECT_EQ(checkedSwatches(), std::vector<std::string>{"Indigo"});
    EXPECT_TRUE(everyStepNamed("Background")) << "each change is a step of the tab";
    screenshot(view, "inspector-background-Indigo.png");

    // As many columns 80 to 100 wide as fit, 8 apart both ways.
    const std::vector<QAbstractButton*>& tiles = panel()->swatches();
    // Counts the tiles that share the first tile's y, which is the length of the first row.
    std::size_t columns = 0;
    while (columns < tiles.size() && tiles[columns]->y() == tiles.front()->y())
        ++columns;
    // At least two columns and a second row are needed, because tiles[1] and tiles[columns] are
    // read further down.
    ASSERT_GT(columns, 1u);
    ASSERT_LT(columns, tiles.size());
    const int gridWidth = tiles.front()->parentWidget()->width();
    // Columns of at least 80 with gaps of 8 need 80n + 8(n - 1). Three need 256 and four need 344,
    // so a grid 300 wide must hold three.
    EXPECT_LE(static_cast<int>(columns) * 80 + static_cast<int>(columns - 1) * 8, gridWidth);
    EXPECT_GT(static_cast<int>(columns + 1) * 80 + static_cast<int>(columns) * 8, gridWidth) << "no room left for one more";
    for (QAbstractButton* tile : tiles) {
        EXPECT_GE(tile->width(), 80);
        EXPECT_LE(tile->width(), 100);
    }
    EXPECT_EQ(tiles[1]->x(), tiles[0]->x() + tiles[0]->width() + 8);
    EXPECT_EQ(tiles[columns]->y(), tiles[0]->y() + tiles[0]->height() + 8);
    // The first tile of the second row starts under the first tile of the first row.
    EXPECT_EQ(tiles[columns]->x(), tiles[0]->x());

    GradientFill turned = presets().at(1).gradient;
    // Only the angle changes. The background is still a gradient, so its chip stays checked, but
    // no tile matches.
    turned.angleDegrees = 90;
    openWith(gradientOf(turned));
    EXPECT_EQ(checkedChips(), std::vector<BackgroundKind>{BackgroundKind::gradient});
    EXPECT_TRUE(checkedSwatches().empty());
    GradientFill reordered = presets().at(1).gradient;
    // The positions and the angle stay as they were; the swapped end colours alone are enough to
    // lose the match.
    std::swap(reordered.stops.front().color, reordered.stops.back().color);
    openWith(gradientOf(reordered));
    EXPECT_TRUE(checkedSwatches().empty());
}

TEST_F(BackgroundInspectorTest, APickedColorIsStoredAtOnceAsAStepAndNotRemembered)
{
    openWith(BackgroundStyle::standard());
    press(BackgroundKind::solid);
    ColorWell* well = panel()->colorWell();
    ASSERT_TRUE(well->isVisible());
    EXPECT_EQ(well->color(), kStartingSolid);
    EXPECT_EQ(well->accessibleName(), localizedText("inspector.bg.solid.pickColor"));

    QTest::mouseClick(well, Qt::LeftButton);
    ASSERT_NE(well->dialog(), nullptr);
    // The dialog keeps 256 steps a channel; its half opacity is 128 of 255.
    well->dialog()->setCurrentColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.5f));
    // 0.2, 0.4 and 0.6 are 51, 102 and 153 of 255 and survive the rounding. An opacity of 0.5
    // would be 127.5, so it comes back as 128.
    const RGBAColor picked{0.2, 0.4, 0.6, 128 / 255.0};
    // Checked while the dialog is still open: the colour is stored on change, without waiting for
    // the dialog to be accepted.
    EXPECT_EQ(stored(), solidOf(picked));
    EXPECT_EQ(panel()->colorWell()->color(), picked);
    EXPECT_TRUE(everyStepNamed("Background")) << "each change is a step of the tab";
    screenshot(*well->dialog(), "inspector-background-colour-dialog.png");
    well->dialog()->close();

    press(BackgroundKind::gradient);
    press(BackgroundKind::solid);
    // Returning to solid gives the starting colour, not the one just picked.
    EXPECT_EQ(stored(), solidOf(kStartingSolid));

    // A background that is not solid shows black in the well.
    openWith(blurOf(40));
    // The extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(panel()->colorWell()->color(), (RGBAColor{0, 0, 0, 1}));
}

TEST_F(BackgroundInspectorTest, TheBlurRowShowsTheRadiusAndADragIsOneStep)
{
    openWith(blurOf(25));
    SliderRow* radius = row(localizedText("inspector.bg.blur.radius"));
    ASSERT_NE(radius, nullptr);
    EXPECT_EQ(radius, panel()->blurRow());
    EXPECT_EQ(radius->readout(), QStringLiteral("25 pt"));

    // The drag passes 40 and 90 and ends at 120, which the stored radius has to match to within 1.
    drag(*radius->slider(), {40, 90, 120}, {10, 160});
    ASSERT_EQ(currentKind(stored()), BackgroundKind::blur);
    const double dragged = std::get<BackgroundStyle::BlurredExtension>(stored().value).blurRadius;
    EXPECT_NEAR(dragged, 120, 1);
    // The row and the project must agree exactly, even where the drag did not land on a whole 120.
    EXPECT_EQ(radius->value(), dragged);
    // Three moves leave a single entry, so the one undo below goes straight back to 25 and not to
    // 90.
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Change Blur Radius"});
    state.undoStack().undo();
    EXPECT_EQ(stored(), blurOf(25));

    // From a gradient the Blur chip writes 60 before the row is shown.
    openWith(BackgroundStyle::standard());
    EXPECT_FALSE(panel()->blurRow()->isVisible());
    press(BackgroundKind::blur);
    EXPECT_EQ(stored(), blurOf(60));
    EXPECT_EQ(panel()->blurRow()->readout(), QStringLiteral("60 pt"));
}

} // namespace

// Follows the image kind from no picture, through a cancelled dialog, to a chosen file. The prompt
// and the file name take turns: one is visible while the other is hidden.
TEST_F(BackgroundInspectorTest, TheImageKindChoosesAPictureThatBecomesTheBackground)
{
    TempDir folder;
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(qRgb(0, 200, 255));
    const std::filesystem::path file = folder / "beach.png";
    // The picture must exist on disk, since the stored bookmark is resolved back to this path at
    // the end.
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));

    openWith(BackgroundStyle::standard());
    press(BackgroundKind::image);
    ASSERT_EQ(shownSections(), std::vector<BackgroundKind>{BackgroundKind::image});
    EXPECT_TRUE(panel()->chooseImageButton()->isVisible());
    EXPECT_FALSE(panel()->imageName()->isVisible());   // no picture chosen yet
    // The canvas has no picture to show: the tab asks for one rather than leaving it grey.
    EXPECT_TRUE(panel()->imagePrompt()->isVisible());
    EXPECT_EQ(panel()->imagePrompt()->text(), localizedText("inspector.bg.image.prompt"));
    screenshot(view, "inspector-background-image-prompt.png");

    // A cancelled dialog changes nothing.
    {
        // Set up before the click that asks for a file. The block ends its life before the next
        // answer is prepared.
        FileDialogAnswer answer(FileDialogAnswer::cancel);
        QTest::mouseClick(panel()->chooseImageButton(), Qt::LeftButton);
        EXPECT_TRUE(answer.answered());
    }
    // Asserted first, because std::get on another kind would throw instead of reporting a failed
    // check.
    ASSERT_TRUE(std::holds_alternative<BackgroundStyle::CustomImage>(stored().value));
    EXPECT_TRUE(std::get<BackgroundStyle::CustomImage>(stored().value).bookmark.empty());

    {
        FileDialogAnswer answer(FileDialogAnswer::choose(QString::fromStdString(file.string())));
        QTest::mouseClick(panel()->chooseImageButton(), Qt::LeftButton);
        EXPECT_TRUE(answer.answered());
    }
    ASSERT_TRUE(std::holds_alternative<BackgroundStyle::CustomImage>(stored().value));
    const Bytes& bookmark = std::get<BackgroundStyle::CustomImage>(stored().value).bookmark;
    // The project stores a bookmark, not the path, so the test resolves it and expects the same
    // file. An unresolved bookmark would give an empty optional and fail.
    EXPECT_EQ(FileBookmark::resolve(bookmark, 1 << 20), std::optional<std::filesystem::path>(file));
    // Shows just the file name, without the folder it came from.
    EXPECT_EQ(panel()->imageName()->text(), QStringLiteral("beach.png"));
    EXPECT_TRUE(panel()->imageName()->isVisible());
    EXPECT_FALSE(panel()->imagePrompt()->isVisible());
}
