/*
 * Checks the colour tab of the inspector from the outside: a clip with a chosen grade is opened,
 * its widgets are worked as a user would, and the grade stored in the clip is compared with what
 * was expected. The fixture helpers look up the panel, menu, labels and stored grade afresh at
 * each call, since a change may rebuild the panel. LUT files are written to disk before the panel
 * that should list them is built, and before the dialog that loads them is answered. The number
 * formatters are tested apart from the widgets, with one table run under the usual locale and
 * again under a comma locale.
 */
#include "FileDialogAnswer.h"
#include "InspectorFixture.h"

#include "TestSupport/CommaLocale.h"
#include "Document/FileBookmark.h"
#include "UI/Inspector/ColorGradeInspector.h"
#include "UI/Inspector/FineSlider.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <fstream>

namespace {

// An output stream does not create missing folders, so they are made first. Binary mode keeps each
// "\n" a single byte on every platform, and the temporary stream closes at the end of its
// statement, so the text is on disk when this returns.
void writeText(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A valid table of edge 17: the identity.
std::string identityCube()
{
    std::string text = "TITLE \"Test\"\nLUT_3D_SIZE 17\n";
    // Red changes fastest and blue slowest, the row order of the .cube format. Index 16 gives 16 /
    // 16.0 = 1, so each axis runs from 0 to 1 inclusive. std::to_string follows the C locale, so
    // this needs one with a decimal point.
    for (int b = 0; b < 17; ++b)
        for (int g = 0; g < 17; ++g)
            for (int r = 0; r < 17; ++r)
                text += std::to_string(r / 16.0) + " " + std::to_string(g / 16.0) + " " + std::to_string(b / 16.0) + "\n";
    return text;
}

class ColorGradeInspectorTest : public ::testing::Test, protected InspectorFixture {
protected:
    void openWith(const ColorGrade& grade)
    {
        Clip clip = sampleClip("one", 0, 0, 10);
        clip.colorGrade = grade;
        openClips({clip});
        chooseTab(InspectorTab::color);
        // A fatal assertion ends only this helper; the calling test carries on after it.
        ASSERT_NE(panel(), nullptr);
    }
    // Gives null when the view shows some other kind of panel. Don't hold the pointer across an
    // edit: ask again.
    ColorGradeInspector* panel() const { return dynamic_cast<ColorGradeInspector*>(view.panel()); }
    const ColorGrade& stored() const { return storedClip().colorGrade; }

    QComboBox* menu() const { return panel()->findChild<QComboBox*>(); }
    QStringList menuItems() const
    {
        QStringList items;
        for (int i = 0; i < menu()->count(); ++i)
            items << menu()->itemText(i);
        return items;
    }
    void choose(const QString& item)
    {
        // findText gives -1 for a missing entry, which ends the helper before the menu is touched.
        const int index = menu()->findText(item);
        ASSERT_GE(index, 0) << item.toStdString();
        menu()->setCurrentIndex(index);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
        // sent by hand to stand for the click.
        emit menu()->activated(index);
    }
    QPushButton* button(const QString& text) const
    {
        // Matches the whole caption, so rewording a button in the panel must be followed here;
        // without a match the result is null.
        for (QPushButton* found : panel()->findChildren<QPushButton*>()) {
            if (found->text() == text)
                return found;
        }
        return nullptr;
    }
    QPushButton* resetButton() const { return button(QStringLiteral("Reset to Neutral")); }
    // Loads a custom table through the open dialog, answered with this file.
    void loadCustom(const std::filesystem::path& file)
    {
        // The answer has to exist before the click, because the click is what opens the dialog.
        // The check afterwards catches a button that opened none.
        FileDialogAnswer answer(FileDialogAnswer::choose(QString::fromStdString(file.string())));
        QTest::mouseClick(button(QStringLiteral("Load Custom .cube...")), Qt::LeftButton);
        EXPECT_TRUE(answer.answered());
    }
    // The error line as shown; empty when hidden.
    QString errorShown() const
    {
        auto* line = panel()->findChild<QLabel*>(QStringLiteral("inspectorErrorLine"));
        // isVisibleTo asks whether the line would show if the panel did, so it works even when the
        // window itself is not on screen. A line that was never created also reads as empty.
        return line && line->isVisibleTo(panel()) ? line->text() : QString();
    }
    bool customLoadedShown() const
    {
        for (QLabel* label : panel()->findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("Custom LUT loaded"))
                return label->isVisibleTo(panel());
        }
        return false;
    }
    FineSlider* slider(const QString& label) const { return control<FineSlider>(label); }
    // The readout of a slider as screen readers hear it; the same text is drawn beside it.
    QString readout(const QString& label) const
    {
        // The text comes from the accessibility interface, then the visible labels are searched
        // for the same string. A missing label is a non-fatal failure, so the value is still
        // returned for the caller to compare.
        const QString value = QAccessible::queryAccessibleInterface(slider(label))->text(QAccessible::Value);
        bool drawn = false;
        for (QLabel* shown : panel()->findChildren<QLabel*>())
            drawn = drawn || (shown->isVisibleTo(panel()) && shown->text() == value);
        EXPECT_TRUE(drawn) << value.toStdString();
        return value;
    }

    Bytes bookmarkOf(const std::string& name)
    {
        const std::filesystem::path file = dir.path() / name;
        // The file is written first so that the bookmark is made of one that exists. If making it
        // fails, the test is marked failed and empty bytes are returned instead of dereferencing
        // an empty result.
        writeText(file, identityCube());
        auto made = FileBookmark::make(file);
        EXPECT_TRUE(made);
        return made ? *made : Bytes{};
    }
};

// One row: a formatter, its input and the exact text expected. Plain function pointers suffice
// because the formatters need no panel object.
struct GradeReadoutCase {
    QString (*format)(double);
    double value;
    const char* shown;
};

// The kelvin rows follow 6500 - 2500 * value, so positive values lower the number: 0.5 gives 6500
// - 1250 = 5250 and -0.25 gives 6500 + 625 = 7125. In the last row 2500 * 0.0014 = 3.5, which
// lands on the half.
const GradeReadoutCase kGradeReadouts[] = {
    {ColorGradeInspector::exposureReadout, 0, "+0.00 EV"},
    {ColorGradeInspector::exposureReadout, -1.25, "-1.25 EV"},
    {ColorGradeInspector::exposureReadout, 3, "+3.00 EV"},
    {ColorGradeInspector::factorReadout, 1, "1.00"},
    {ColorGradeInspector::signedReadout, -0.5, "-0.50"},
    {ColorGradeInspector::signedReadout, 0.25, "+0.25"},
    {ColorGradeInspector::kelvinReadout, 0, "6500 K"},
    {ColorGradeInspector::kelvinReadout, 1, "4000 K"},
    {ColorGradeInspector::kelvinReadout, -1, "9000 K"},
    {ColorGradeInspector::kelvinReadout, 0.5, "5250 K"},
    {ColorGradeInspector::kelvinReadout, -0.25, "7125 K"},
    // 6496.5: a half goes away from zero.
    {ColorGradeInspector::kelvinReadout, 0.0014, "6497 K"},
};

// Shared by both locale tests, so they demand identical strings. The trace names the failing row
// by its expected text.
void expectGradeReadouts()
{
    for (const GradeReadoutCase& row : kGradeReadouts) {
        SCOPED_TRACE(row.shown);
        EXPECT_EQ(row.format(row.value).toStdString(), row.shown);
    }
}

TEST(ColorGradeReadouts, PrintTheTableOfValues) { expectGradeReadouts(); }

TEST(ColorGradeReadouts, PrintADecimalPointUnderACommaLocale)
{
    const CommaLocale comma;
    // Without the comma locale in force the test would prove nothing, so it stops here.
    ASSERT_TRUE(CommaLocale::active());
    // A default-constructed QLocale is a copy of the current default. That default is
    // process-wide, so it is put back at the end; the checks between are non-fatal, so the restore
    // is reached even when a row fails.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    expectGradeReadouts();
    QLocale::setDefault(previous);
}

TEST_F(ColorGradeInspectorTest, ShowsTheStoredGradeWithAFilesValueKeptWithinItsLimits)
{
    ColorGrade grade;
    grade.exposure = 3;   // read from the project file as 2, the most every door keeps
    grade.vibrance = -0.5;
    grade.temperature = 0.5;
    openWith(grade);
    EXPECT_EQ(readout(QStringLiteral("Exposure")), QStringLiteral("+2.00 EV"));
    EXPECT_EQ(readout(QStringLiteral("Contrast")), QStringLiteral("1.00"));
    EXPECT_EQ(readout(QStringLiteral("Vibrance")), QStringLiteral("-0.50"));
    EXPECT_EQ(readout(QStringLiteral("Temperature")), QStringLiteral("5250 K"));
    EXPECT_EQ(slider(QStringLiteral("Exposure"))->value(), slider(QStringLiteral("Exposure"))->maximum());
    // No table was written in this test, so "None" stands alone.
    EXPECT_EQ(menuItems(), QStringList{QStringLiteral("None")});
    EXPECT_EQ(menu()->currentText(), QStringLiteral("None"));
    EXPECT_TRUE(errorShown().isEmpty());
}

TEST_F(ColorGradeInspectorTest, ASliderWritesItsFieldAloneAsOneStep)
{
    ColorGrade grade;
    // The name is set so that a slider write which dropped other fields would show up in the
    // comparison below.
    grade.lutName = "Warm";
    openWith(grade);
    FineSlider* tint = slider(QStringLiteral("Tint"));
    drag(*tint, {0.5, -0.25}, {-1, 1});
    ColorGrade expected = grade;
    expected.tint = -0.25;
    EXPECT_NEAR(stored().tint, -0.25, 0.01);   // a pixel of the slider
    // The drag lands only to the nearest pixel, so the stored tint is copied into the expected
    // grade. The equality then checks that every other field is untouched.
    expected.tint = stored().tint;
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(readout(QStringLiteral("Tint")), ColorGradeInspector::signedReadout(stored().tint));
    EXPECT_TRUE(everyStepNamed("Color")) << "each change is a step of the tab";
}

TEST_F(ColorGradeInspectorTest, TheMenuListsTheBuiltInTablesEachTimeAndChoosingClearsTheBookmark)
{
    writeText(resources / "LUTs" / "Warm.cube", identityCube());
    writeText(resources / "LUTs" / "Cold.CUBE", identityCube());
    ColorGrade grade;
    grade.customLUTBookmark = bookmarkOf("mine.cube");
    openWith(grade);
    // "Cold" was written last and with an upper-case extension, yet it is listed, without the
    // extension and ahead of "Warm". A bookmark has no entry of its own, so the menu stays on
    // "None" and the label reports the custom table.
    EXPECT_EQ(menuItems(), (QStringList{QStringLiteral("None"), QStringLiteral("Cold"), QStringLiteral("Warm")}));
    EXPECT_EQ(menu()->currentText(), QStringLiteral("None"));
    EXPECT_TRUE(customLoadedShown());

    // A table that ships later is listed at the next build of the panel.
    writeText(resources / "Bright.cube", identityCube());
    choose(QStringLiteral("Warm"));
    EXPECT_EQ(stored().lutName, std::optional<std::string>("Warm"));
    EXPECT_EQ(stored().customLUTBookmark, std::nullopt);
    EXPECT_FALSE(customLoadedShown());
    EXPECT_EQ(menuItems(),
              (QStringList{QStringLiteral("None"), QStringLiteral("Bright"), QStringLiteral("Cold"), QStringLiteral("Warm")}));
    EXPECT_EQ(menu()->currentText(), QStringLiteral("Warm"));

    choose(QStringLiteral("None"));
    EXPECT_EQ(stored(), ColorGrade::neutral());
    EXPECT_EQ(menu()->currentText(), QStringLiteral("None"));

    // "None" clears a bookmark too, and the sentinel is never stored.
    ColorGrade custom;
    custom.customLUTBookmark = bookmarkOf("other.cube");
    openWith(custom);
    choose(QStringLiteral("None"));
    EXPECT_EQ(stored(), ColorGrade::neutral());
    EXPECT_TRUE(everyStepNamed("Color")) << "each change is a step of the tab";
}

TEST_F(ColorGradeInspectorTest, AStoredNameNoTableHasMarksNoEntry)
{
    writeText(resources / "LUTs" / "Warm.cube", identityCube());
    ColorGrade grade;
    grade.lutName = "Gone";
    openWith(grade);
    // Index -1 is Qt's "no selection". Opening the panel must not replace the unknown name in the
    // clip, which the next check confirms.
    EXPECT_EQ(menu()->currentIndex(), -1);
    EXPECT_EQ(stored().lutName, std::optional<std::string>("Gone"));
}

TEST_F(ColorGradeInspectorTest, ACustomTableReplacesTheNameAndAFailedOneKeepsTheGrade)
{
    writeText(resources / "LUTs" / "Warm.cube", identityCube());
    ColorGrade grade;
    grade.lutName = "Warm";
    openWith(grade);

    const std::filesystem::path broken = dir.path() / "broken.cube";
    writeText(broken, "TITLE \"No size\"\n0 0 0\n1 1 1\n");
    loadCustom(broken);
    EXPECT_EQ(errorShown(), QStringLiteral("Could not load LUT: LUT file is missing the required LUT_3D_SIZE header."));
    EXPECT_EQ(stored(), grade);

    // The message stays through a menu choice.
    choose(QStringLiteral("None"));
    EXPECT_EQ(errorShown(), QStringLiteral("Could not load LUT: LUT file is missing the required LUT_3D_SIZE header."));

    const std::filesystem::path good = dir.path() / "good.cube";
    writeText(good, identityCube());
    loadCustom(good);
    // Compared with a bookmark made anew from the same file, which relies on both having equal
    // bytes.
    EXPECT_EQ(stored().customLUTBookmark, FileBookmark::make(good).value());
    EXPECT_EQ(stored().lutName, std::nullopt);
    EXPECT_EQ(menu()->currentText(), QStringLiteral("None"));
    EXPECT_TRUE(customLoadedShown());
    EXPECT_TRUE(errorShown().isEmpty());

    // A failure after a custom table keeps that table.
    const Bytes kept = *stored().customLUTBookmark;
    const std::filesystem::path shortTable = dir.path() / "short.cube";
    writeText(shortTable, "LUT_3D_SIZE 17\n0 0 0\n1 1 1\n");
    loadCustom(shortTable);
    // An edge of 17 needs 17 * 17 * 17 = 4913 rows; the file has two.
    EXPECT_EQ(errorShown(), QStringLiteral("Could not load LUT: LUT has 2 data rows, expected 4913."));
    EXPECT_EQ(stored().customLUTBookmark, kept);

    // A cancelled dialog changes nothing, the message included.
    loadCustom(broken);
    const QString message = errorShown();
    ASSERT_FALSE(message.isEmpty());
    {
        FileDialogAnswer answer(FileDialogAnswer::cancel);
        QTest::mouseClick(button(QStringLiteral("Load Custom .cube...")), Qt::LeftButton);
        EXPECT_TRUE(answer.answered());
    }
    EXPECT_EQ(errorShown(), message);
    EXPECT_EQ(stored().customLUTBookmark, kept);
    EXPECT_TRUE(everyStepNamed("Color")) << "each change is a step of the tab";
}

TEST_F(ColorGradeInspectorTest, ResetIsOfferedForAnyDifferenceAndClearsTheMessage)
{
    ColorGrade named;
    named.lutName = "Warm";
    ColorGrade bookmarked;
    bookmarked.customLUTBookmark = bookmarkOf("mine.cube");
    ColorGrade darker;
    darker.exposure = -0.5;
    // The name and bookmark cases have every slider at neutral, so they show that a table alone is
    // enough to enable the button.
    const std::pair<const char*, ColorGrade> cases[] = {
        {"neutral", ColorGrade::neutral()}, {"name alone", named}, {"bookmark alone", bookmarked}, {"exposure", darker}};
    for (const auto& [name, grade] : cases) {
        SCOPED_TRACE(name);
        openWith(grade);
        EXPECT_EQ(resetButton()->isEnabled(), !grade.isNeutral());
    }

    openWith(named);
    const std::filesystem::path broken = dir.path() / "broken.cube";
    writeText(broken, "LUT_3D_SIZE 18\n");
    loadCustom(broken);
    // The file has no data rows either, but the unsupported size is what gets reported.
    EXPECT_EQ(errorShown(), QStringLiteral("Could not load LUT: LUT_3D_SIZE 18 is not supported (use 17, 33, or 65)."));
    QTest::mouseClick(resetButton(), Qt::LeftButton);
    EXPECT_EQ(stored(), ColorGrade::neutral());
    // Unlike a menu choice, which leaves the message standing, a reset removes it.
    EXPECT_TRUE(errorShown().isEmpty());
    EXPECT_FALSE(resetButton()->isEnabled());
    EXPECT_TRUE(everyStepNamed("Color")) << "each change is a step of the tab";
}

TEST_F(ColorGradeInspectorTest, Screenshot)
{
    // The table must exist for the stored name to have an entry; otherwise the picture would show
    // a menu with nothing selected.
    writeText(resources / "LUTs" / "Warm.cube", identityCube());
    ColorGrade grade;
    grade.exposure = 0.4;
    grade.contrast = 1.15;
    grade.temperature = -0.2;
    grade.shadows = 0.3;
    grade.lutName = "Warm";
    openWith(grade);
    screenshot(view, "inspector-color.png");
}

} // namespace
