#include "UI/Controls/ColorWell.h"

#include "TestSupport/WidgetApplication.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class ColorWellTest : public ::testing::Test {
protected:
    ColorWellTest()
    {
        window.resize(200, 80);
        well = new ColorWell(&window);
        well->move(20, 20);
        window.show();
    }

    RGBAColor picked(const QSignalSpy& spy, qsizetype index) const { return spy.at(index).at(0).value<RGBAColor>(); }

    bool applicationMade = (ensureDarkWidgetApplication(), true);
    QWidget window;
    ColorWell* well = nullptr;
};

TEST_F(ColorWellTest, AClickOpensOneNonModalDialogWithOpacityOnTheWellsColor)
{
    well->setColor({0.2, 0.4, 0.6, 1});
    EXPECT_EQ(well->dialog(), nullptr);

    QTest::mouseClick(well, Qt::LeftButton);
    QColorDialog* dialog = well->dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_TRUE(dialog->testOption(QColorDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->currentColor(), QColor(51, 102, 153, 255));
    EXPECT_TRUE(window.isEnabled()) << "the editor stays usable while the dialog is open";

    QTest::mouseClick(well, Qt::LeftButton);
    EXPECT_EQ(well->dialog(), dialog) << "a second click brings the same dialog forward";
}

TEST_F(ColorWellTest, EveryColorTheDialogMovesToIsReportedAtOnceAsTheDialogGivesIt)
{
    QSignalSpy spy(well, &ColorWell::colorPicked);
    QTest::mouseClick(well, Qt::LeftButton);
    QColorDialog& dialog = *well->dialog();

    dialog.setCurrentColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.5f));
    ASSERT_GE(spy.count(), 1);
    // The dialog steps in 256ths: 0.2, 0.4 and 0.6 fall on a step, an opacity of one half does
    // not and arrives as the dialog's own 128/255.
    const qsizetype last = spy.count() - 1;
    EXPECT_EQ(picked(spy, last), (RGBAColor{0.2, 0.4, 0.6, 128 / 255.0}));
    EXPECT_EQ(well->color(), picked(spy, last));
    const qsizetype before = spy.count();

    // Typed into the dialog's hex field: each change reaches the well without an OK.
    QLineEdit* hex = nullptr;
    for (QLineEdit* field : dialog.findChildren<QLineEdit*>()) {
        if (field->text().startsWith('#'))
            hex = field;
    }
    ASSERT_NE(hex, nullptr);
    hex->selectAll();
    QTest::keyClicks(hex, "#ff0000");
    ASSERT_GT(spy.count(), before);
    EXPECT_EQ(picked(spy, spy.count() - 1), (RGBAColor{1, 0, 0, 128 / 255.0}));
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(ColorWellTest, ColorsSetFromCodeAreShownAndNotReported)
{
    QSignalSpy spy(well, &ColorWell::colorPicked);
    well->setColor({0, 1, 0, 0.25});
    EXPECT_EQ(well->color(), (RGBAColor{0, 1, 0, 0.25}));
    EXPECT_EQ(spy.count(), 0);

    // Drawn over a checkerboard so the opacity shows: the middle is a mix, not the plain colour.
    const std::filesystem::path shots = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(shots);
    const QImage drawn = well->grab().toImage();
    EXPECT_TRUE(drawn.save(QString::fromStdString((shots / "color-well.png").string())));
    const QColor middle = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
    EXPECT_GT(middle.green(), middle.red());
    EXPECT_GT(middle.red(), 0);
}

TEST_F(ColorWellTest, TheDialogGoesWithTheWell)
{
    QTest::mouseClick(well, Qt::LeftButton);
    QPointer<QColorDialog> dialog = well->dialog();
    ASSERT_FALSE(dialog.isNull());
    QSignalSpy gone(dialog.data(), &QObject::destroyed);
    delete well;
    ASSERT_TRUE(gone.wait());
    EXPECT_TRUE(dialog.isNull());
}

} // namespace
