/*
 * Drives the export sheet as a user would, from its labels to the jobs it puts in a queue.
 * Typically a test builds a project bundle in a temporary directory, opens a sheet on it, works
 * its presets, pickers and switches, and reads back its tiles or its configuration. Pressing
 * Export opens a modal save dialog, which a timer started beforehand answers. An accepted dialog
 * closes the sheet and leads to a queued job, at once or after recomposition. Some tests also
 * write real media files and compare them with what the interface says.
 */
#include "UI/Panels/ExportPanelFixtures.h"

#include "Document/Project.h"
#include "Document/TimeMap.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"
#include "App/ClipAnalyses.h"
#include "App/UserFolders.h"
#include "Platform/Settings/UserSettings.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Panels/ExportQueueView.h"
#include "App/ProjectSession.h"
#include "UI/Sheets/ExportSheetView.h"
#include "Export/Exporter.h"
#include "Export/GifExporter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QSignalSpy>


#include <cmath>
#include <fstream>
#include <future>

namespace {

using Sheet = ExportSheetView;
using Preset = ExportConfiguration::Preset;
using Format = ExportConfiguration::Container;
using Codec = ExportConfiguration::Codec;

TEST(ExportSheetLabels, DurationAndSizeEstimate)
{
    struct DurationCase {
        std::optional<double> seconds;
        const char* shown;
    };
    // Minutes never turn into hours here: 4500 s is 75:00. Zero is a real duration and shows 0:00,
    // while NaN and a missing value both show a dash.
    const DurationCase durations[] = {
        {59.9, "0:59"}, {3600, "60:00"}, {4500, "75:00"}, {0, "0:00"}, {std::nan(""), "\u2014"}, {std::nullopt, "\u2014"},
    };
    for (const DurationCase& c : durations)
        EXPECT_EQ(Sheet::durationLabel(c.seconds), QString::fromUtf8(c.shown)) << c.shown;

    struct SizeCase {
        std::optional<double> seconds;
        Preset preset;
        Codec codec;
        const char* shown;
    };
    // The size follows bit rate times seconds: 90 MB for 60 s is 90 * 8 / 60 = 12 Mbit/s. For the
    // same preset HEVC gives 0.6 times the H.264 size and ProRes 6 times. Unlike the duration, a
    // length of zero has no size and shows a dash, as does the GIF preset, whose size cannot be
    // told from a bit rate.
    const SizeCase sizes[] = {
        {60, Preset::web1080(), Codec::h264, "~90 MB"},   {60, Preset::web1080(), Codec::hevc, "~54 MB"},
        {60, Preset::web1080(), Codec::prores, "~540 MB"}, {60, Preset::web4K(), Codec::prores, "~2.2 GB"},
        {0.5, Preset::socialSquare(), Codec::h264, "~488 KB"}, {60, Preset::gif(), Codec::h264, "\u2014"},
        {0, Preset::web1080(), Codec::h264, "\u2014"},     {std::nullopt, Preset::web1080(), Codec::h264, "\u2014"},
    };
    for (const SizeCase& c : sizes)
        EXPECT_EQ(Sheet::estimatedSizeLabel(c.seconds, c.preset, c.codec), QString::fromUtf8(c.shown)) << c.shown;

    // A locale that writes decimals with a comma changes nothing.
    const QLocale before;
    // The default locale belongs to the whole process, so it is put back below. The check in
    // between is an EXPECT, which does not leave the test when it fails, so the restoring line is
    // still reached.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Sheet::estimatedSizeLabel(60, Preset::web4K(), Codec::prores), "~2.2 GB");
    QLocale::setDefault(before);

    EXPECT_EQ(Sheet::resolutionLabel(Preset::socialVertical()), "1080\u00d71920");
    EXPECT_EQ(Sheet::resolutionLabel(Preset::custom(1280, 720, 30, 5'333'333)), "1280\u00d7720");
    // A custom preset's last number is its bit rate: 8,000,000 * 60 / 8 is 60 million bytes, and
    // MB counts in millions.
    EXPECT_EQ(Sheet::estimatedSizeLabel(60, Preset::custom(1280, 720, 30, 8'000'000), Codec::h264), "~60 MB");
}

// Gives the sheet tests their bundles, clips and movies, plus helpers that find the sheet's
// widgets by object name and work them. The temporary directory, the queue and the panel
// controller are inherited from PanelFixture.
class ExportSheetTest : public PanelFixture {
protected:
    ProjectSession session{50};

    // A bundle on disk whose clips show small generated recordings.
    std::shared_ptr<ProjectBundle> bundleWith(std::vector<Clip> clips, const std::string& name = "Demo",
                                              Size canvas = Size{}, std::int64_t frameRate = 0)
    {
        Project project;
        project.name = name;
        project.canvasSize = canvas;
        project.frameRate = frameRate;
        project.timeline.clips = std::move(clips);
        // The project's name is also the bundle's directory name. Two bundles in one test
        // therefore need different names, or they would share one directory.
        auto made = std::make_shared<ProjectBundle>(dir.path() / (name + ".velnorscreen"), project);
        EXPECT_TRUE(made->ensureOnDisk());
        std::filesystem::create_directories(made->mediaDirectory());
        return made;
    }

    Clip clipOf(const std::string& movie, double seconds = 1.0)
    {
        // Only describes a recording; no file is written. The path is relative to the bundle, and
        // an empty name leaves it empty, which stands for a clip without a movie.
        Clip clip;
        clip.id = Uuid::random();
        clip.name = movie;
        clip.sourceVideoPath = movie.empty() ? "" : "media/" + movie;
        clip.sourceOut = ProjectTime{seconds};
        // Matches the 160x90 that makeMovie generates, so window shapes can be worked out in
        // source pixels later on.
        clip.sourceSize = Size{160, 90};
        return clip;
    }

    void makeMovie(const ProjectBundle& target, const std::string& movie, double seconds = 1.0)
    {
        // A failed ASSERT leaves only this helper, not the test that called it; the test is marked
        // as failed but runs on.
        ASSERT_TRUE(makeColorMovie((target.mediaDirectory() / movie).string(), {"red"}, "160x90", seconds));
    }

    // The tiles are read through their accessible names, which hold label and value together, such
    // as "Duration: 0:01". The name must belong to a widget of the sheet, since the pointer is
    // used directly.
    static QString tile(Sheet& sheet, const char* name) { return sheet.findChild<QWidget*>(QLatin1String(name))->accessibleName(); }
    static QComboBox* picker(Sheet& sheet, const char* name) { return sheet.findChild<QComboBox*>(QLatin1String(name)); }
    static QWidget* child(Sheet& sheet, const char* name) { return sheet.findChild<QWidget*>(QLatin1String(name)); }
    // Asks whether the widget itself was hidden, not whether it can be seen on screen. A widget
    // inside a hidden section still counts as shown here; a check that must include its parents
    // uses isVisibleTo instead.
    static bool shown(QWidget* widget) { return !widget->isHidden(); }

    static void pressPreset(Sheet& sheet, const Preset& preset)
    {
        // Relies on the rows being found in the order of Preset::all(). The preset must be one of
        // those five: the project canvas has a row with another object name, which tests click
        // directly.
        const QList<QAbstractButton*> rows = sheet.findChildren<QAbstractButton*>(QStringLiteral("presetRow"));
        const std::array<Preset, 5> presets = Preset::all();
        const auto index = std::find(presets.begin(), presets.end(), preset) - presets.begin();
        QTest::mouseClick(rows.at(index), Qt::LeftButton);
    }

    // Clicks a switch on its box (a click beyond its text does nothing).
    static void flip(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

    static void choose(QComboBox* box, const QString& item)
    {
        // Setting the index from code does not emit activated(), which Qt keeps for a user's
        // choice, so the signal is sent by hand afterwards. This also gets past a disabled item,
        // which lets tests try combinations the list does not offer.
        box->setCurrentIndex(box->findText(item));
        emit box->activated(box->findText(item));
    }

    // Presses Export and lets `answer` handle the save dialog the sheet opens.
    void submit(Sheet& sheet, std::function<void(QFileDialog&)> answer)
    {
        bool answered = false;
        // The timer has to be set before the click, because the click does not return while the
        // modal dialog is open: the dialog's own event loop fires the timer. The answer must close
        // the dialog by accepting or rejecting it, or the click would never return.
        QTimer::singleShot(0, &sheet, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            answered = true;
            answer(*dialog);
        });
        QTest::mouseClick(sheet.findChild<QPushButton*>(QStringLiteral("exportButton")), Qt::LeftButton);
        // An ASSERT inside the timer's lambda leaves only the lambda. This check also catches a
        // click that opened no dialog at all.
        EXPECT_TRUE(answered);
    }

    // The sheet as it opens, and scrolled to the end of its sections ("-end").
    void screenshot(Sheet& sheet, const std::string& name)
    {
        // Lets pending layout and paint events run first, so the picture shows the sheet in its
        // settled state.
        QApplication::processEvents();
        ASSERT_TRUE(sheet.grab().save(QString::fromStdString(screenshotPath(name + ".png").string())));
        QScrollBar* bar = sheet.findChild<QScrollArea*>()->verticalScrollBar();
        const int top = bar->value();
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        ASSERT_TRUE(sheet.grab().save(QString::fromStdString(screenshotPath(name + "-end.png").string())));
        // Puts the scroll position back, so taking a picture leaves the sheet as the test had it.
        bar->setValue(top);
    }
};

TEST_F(ExportSheetTest, AFreshSheet)
{
    // The recording is named but never written to disk. Duration and the enabled Export button
    // must therefore come from the clip's own data, not from opening the movie.
    Sheet sheet(session, bundleWith({clipOf("rec.mp4")}), queue);
    sheet.show();
    EXPECT_EQ(sheet.size(), QSize(520, 520));
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    // The bundle's project has an empty canvas size here, which leaves the sheet on its first
    // preset row.
    EXPECT_EQ(sheet.preset(), Preset::web1080());
    EXPECT_TRUE(sheet.findChildren<QAbstractButton*>(QStringLiteral("presetRow")).at(0)->isChecked());
    EXPECT_EQ(picker(sheet, "containerPicker")->currentText(), "MP4");
    EXPECT_EQ(picker(sheet, "codecPicker")->currentText(), "H.264");
    EXPECT_TRUE(sheet.findChild<QCheckBox*>(QStringLiteral("includeAudio"))->isChecked());
    EXPECT_FALSE(shown(child(sheet, "recomposeSection")));
    EXPECT_EQ(tile(sheet, "summaryResolution"), "Resolution: 1920\u00d71080");
    EXPECT_EQ(tile(sheet, "summaryFrameRate"), "Frame rate: 60 fps");
    EXPECT_EQ(tile(sheet, "summaryDuration"), "Duration: 0:01");
    EXPECT_TRUE(child(sheet, "exportButton")->isEnabled());
    screenshot(sheet, "export-sheet-fresh");
}

// The project's canvas chooses where the sheet starts: the preset of that size, or the canvas
// itself as a custom preset where no preset has it.
TEST_F(ExportSheetTest, TheProjectsCanvasChoosesTheStartingPreset)
{
    const struct {
        Size canvas;
        std::int64_t frameRate;
        const char* codec;
        const char* resolution;
        Preset exported;
    } cases[] = {
        {Size{1920, 1080}, 60, "H.264", "1920\u00d71080", Preset::web1080()},
        {Size{3840, 2160}, 60, "HEVC (H.265)", "3840\u00d72160", Preset::web4K()},
        {Size{1080, 1920}, 30, "H.264", "1080\u00d71920", Preset::socialVertical()},
        {Size{1280, 720}, 30, "H.264", "1280\u00d7720", Preset::custom(1280, 720, 30, 5'333'333)},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resolution);
        // The counter gives each case a bundle directory of its own: Canvas1, Canvas2 and so on.
        Sheet sheet(session, bundleWith({clipOf("rec.mp4")}, "Canvas" + std::to_string(++made), c.canvas, c.frameRate), queue);
        sheet.show();
        EXPECT_EQ(sheet.preset(), c.exported);
        EXPECT_EQ(sheet.canvasPreset(), c.exported);
        EXPECT_EQ(picker(sheet, "containerPicker")->currentText(), "MP4");
        EXPECT_EQ(picker(sheet, "codecPicker")->currentText(), c.codec);
        EXPECT_EQ(tile(sheet, "summaryResolution"), QStringLiteral("Resolution: ") + QString::fromUtf8(c.resolution));
        EXPECT_EQ(sheet.configuration("out.mp4").preset, c.exported);
        // The row exists in every case and is merely hidden when a preset fits the canvas, so a
        // null pointer here is a failure and not the sign of a fitting preset.
        auto* custom = sheet.findChild<QAbstractButton*>(QStringLiteral("customPresetRow"));
        ASSERT_NE(custom, nullptr);
        const bool isCustom = std::holds_alternative<Preset::Custom>(c.exported.value);
        EXPECT_EQ(shown(custom), isCustom);
        EXPECT_EQ(custom->isChecked(), isCustom);
        if (isCustom) {
            EXPECT_EQ(custom->text(), QStringLiteral("Project Canvas (1280\u00d7720, 30 fps)"));
            EXPECT_EQ(tile(sheet, "summaryFrameRate"), "Frame rate: 30 fps");
            // Another preset and back again.
            pressPreset(sheet, Preset::web4K());
            EXPECT_EQ(sheet.configuration("out.mp4").preset, Preset::web4K());
            QTest::mouseClick(custom, Qt::LeftButton);
            // The custom preset must survive the visit to another one, including its bit rate,
            // since the whole preset is compared.
            EXPECT_EQ(sheet.configuration("out.mp4").preset, c.exported);
            screenshot(sheet, "export-sheet-project-canvas");
        }
    }
}

// The sheet's Duration and Size are those of the file the time map lays out (the timeline's
// times, gaps black), and a clip an upper row covers is named with its times.
TEST_F(ExportSheetTest, DurationAndSizeFollowTheTimeMapAndAnOverlapIsSaid)
{
    // A smaller row number lies higher: the clip on row 0 covers the one on row 1.
    const auto placed = [&](const char* movie, double seconds, double start, std::int64_t row) {
        Clip clip = clipOf(movie, seconds);
        clip.timelineStart = ProjectTime{start};
        clip.trackIndex = row;
        return clip;
    };
    struct Case {
        const char* name;
        std::vector<Clip> clips;
        const char* duration;
        const char* covered;   // none: no note
    };
    // The length is the latest end on the timeline, not the sum of the clips. With the gap it is
    // 10 + 2 = 12 s. In the overlap the clips run 0 to 10 and 3 to 15, so the file lasts 15 s and
    // the lower clip is covered from 3 to 10. One clip of 61 s starting at 5 ends at 66 s, or
    // 1:06.
    const Case cases[] = {
        {"a gap stays", {placed("a.mp4", 2, 0, 0), placed("b.mp4", 2, 10, 0)}, "Duration: 0:12", nullptr},
        {"overlap on two rows", {placed("low.mp4", 10, 0, 1), placed("up.mp4", 12, 3, 0)}, "Duration: 0:15",
         "Not seen in the file, under a clip on an upper row (the sound is still heard): \u201clow.mp4\u201d 3.0\u201310.0 s."},
        {"one clip after black", {placed("a.mp4", 61, 5, 0)}, "Duration: 1:06", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bundle = bundleWith(c.clips, c.name);
        Sheet sheet(session, bundle, queue);
        sheet.show();
        const double length = timeMap(bundle->project().timeline).length;
        // Checked twice on purpose: against the time map, so that sheet and file agree, and
        // against a fixed text, so that a mistake in the time map does not pass unnoticed on both
        // sides.
        EXPECT_EQ(tile(sheet, "summaryDuration"), "Duration: " + Sheet::durationLabel(length));
        EXPECT_EQ(tile(sheet, "summaryDuration"), c.duration);
        EXPECT_EQ(tile(sheet, "summaryEstimatedSize"),
                  "Est. size: " + Sheet::estimatedSizeLabel(length, sheet.preset(), sheet.codec()));
        QWidget* note = child(sheet, "overlapNote");
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(shown(note), c.covered != nullptr);
        if (c.covered) {
            EXPECT_EQ(qobject_cast<QLabel*>(note)->text(), QString::fromUtf8(c.covered));
            screenshot(sheet, "export-sheet-overlap");
        }
    }
}

TEST_F(ExportSheetTest, PresetsSetContainerAndCodecButPickersNeverChangeThePreset)
{
    Sheet sheet(session, bundleWith({clipOf("rec.mp4", 60)}), queue);
    sheet.show();
    pressPreset(sheet, Preset::web4K());
    EXPECT_EQ(picker(sheet, "containerPicker")->currentText(), "MP4");
    EXPECT_EQ(picker(sheet, "codecPicker")->currentText(), "HEVC (H.265)");
    pressPreset(sheet, Preset::web1080());
    EXPECT_EQ(picker(sheet, "codecPicker")->currentText(), "H.264");

    // ProRes is not offered with MP4: shown disabled with its reason, and choosing it moves to MOV.
    auto* codecs = qobject_cast<QStandardItemModel*>(picker(sheet, "codecPicker")->model());
    // Item 2 is ProRes 422, after H.264 and HEVC. Being disabled, it could not be picked with the
    // mouse; choose() reaches it all the same.
    EXPECT_FALSE(codecs->item(2)->isEnabled());
    EXPECT_TRUE(shown(child(sheet, "proresNote")));
    EXPECT_EQ(static_cast<QLabel*>(child(sheet, "proresNote"))->text(), "ProRes 422 needs the MOV container.");
    choose(picker(sheet, "codecPicker"), "ProRes 422");
    EXPECT_EQ(sheet.codec(), Codec::prores);
    EXPECT_EQ(picker(sheet, "containerPicker")->currentText(), "MOV");
    EXPECT_EQ(sheet.preset(), Preset::web1080());
    EXPECT_FALSE(shown(child(sheet, "proresNote")));
    auto* formats = qobject_cast<QStandardItemModel*>(picker(sheet, "containerPicker")->model());
    EXPECT_FALSE(formats->item(0)->isEnabled());   // MP4 is not offered with ProRes either
    // The refusal is one-sided: picking ProRes under MP4 moved the container, but picking MP4
    // under ProRes does not move the codec. The sheet's format stays MOV.
    choose(picker(sheet, "containerPicker"), "MP4");
    EXPECT_EQ(sheet.format(), Format::mov);

    pressPreset(sheet, Preset::gif());
    EXPECT_EQ(picker(sheet, "containerPicker")->currentText(), "GIF");
    // The GIF preset changes the container but leaves the codec alone, so ProRes is still there
    // when the container goes back to MOV.
    EXPECT_EQ(picker(sheet, "codecPicker")->currentText(), "ProRes 422");
    // A GIF has no codec choice and no sound: both are hidden, and come back with MOV.
    EXPECT_FALSE(shown(picker(sheet, "codecPicker")));
    // Asks for visibility up to the sheet, because the switch may be out of sight through a hidden
    // parent without being hidden itself.
    EXPECT_FALSE(child(sheet, "includeAudio")->isVisibleTo(&sheet));
    EXPECT_FALSE(shown(child(sheet, "extrasSection")));
    choose(picker(sheet, "containerPicker"), "MOV");
    EXPECT_TRUE(shown(picker(sheet, "codecPicker")));
    EXPECT_TRUE(shown(child(sheet, "extrasSection")));
    choose(picker(sheet, "containerPicker"), "GIF");
    // A GIF says what it writes: 25 fps, whose frames last whole centiseconds, and its size
    // once measured on the project's frames (here it cannot be: the recording is missing).
    EXPECT_EQ(tile(sheet, "summaryResolution"), "Resolution: 800\u00d7600");
    // GIF frame times are counted in centiseconds: 25 fps makes each frame last exactly 4 of them.
    EXPECT_EQ(tile(sheet, "summaryFrameRate"), "Frame rate: 25 fps");
    EXPECT_EQ(tile(sheet, "summaryEstimatedSize"), "Est. size: \u2014");
    screenshot(sheet, "export-sheet-gif");

    pressPreset(sheet, Preset::socialVertical());
    // Size and resolution are joined into one text, so a single comparison after the container
    // change covers both tiles.
    const QString before = tile(sheet, "summaryEstimatedSize") + tile(sheet, "summaryResolution");
    choose(picker(sheet, "containerPicker"), "MOV");
    EXPECT_EQ(sheet.preset(), Preset::socialVertical());
    EXPECT_EQ(sheet.format(), Format::mov);
    EXPECT_EQ(tile(sheet, "summaryEstimatedSize") + tile(sheet, "summaryResolution"), before);
    // The same estimate in every movie container; a GIF's own.
    for (const char* container : {"MP4", "MOV"}) {
        choose(picker(sheet, "containerPicker"), container);
        EXPECT_EQ(tile(sheet, "summaryEstimatedSize"), "Est. size: ~60 MB") << container;
    }
    choose(picker(sheet, "containerPicker"), "GIF");
    EXPECT_EQ(tile(sheet, "summaryEstimatedSize"), "Est. size: \u2014");
    // The rate goes with the preset: here a frame lasts 2 centiseconds, 100 / 50, which is again a
    // whole number.
    EXPECT_EQ(tile(sheet, "summaryFrameRate"), "Frame rate: 50 fps");

    // A 16:9 project's GIF keeps its proportions in the preset's 800x600.
    Sheet wide(session, bundleWith({clipOf("rec.mp4", 60)}, "Wide", Size{1920, 1080}), queue);
    wide.show();
    pressPreset(wide, Preset::gif());
    EXPECT_EQ(tile(wide, "summaryResolution"), "Resolution: 800\u00d7450");
}

// The GIF's size is measured on the project's own frames while the sheet shows, and the
// file the export then writes is within twice of it.
TEST_F(ExportSheetTest, TheGifSizeShownIsMeasuredOnTheProjectAndMatchesTheFile)
{
    auto bundle = bundleWith({clipOf("pointer.mov", 2)}, "Pointer", Size{1920, 1080});
    // Colour bars with a small white box moving over them, so that frames differ from one another
    // as they do in a recording with a pointer. The file name must match the clip's, or the sheet
    // would have nothing to measure.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i",
                           "smptehdbars=s=320x180:r=30:d=2,drawbox=x='mod(t*150,300)':y='50+20*sin(t*3)':w=8:h=12:c=white:t=fill",
                           "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                           (bundle->mediaDirectory() / "pointer.mov").string()}));
    Sheet sheet(session, bundle, queue);
    sheet.show();
    pressPreset(sheet, Preset::gif());
    const QString measuring = tile(sheet, "summaryEstimatedSize");
    EXPECT_EQ(measuring, "Est. size: \u2014");
    // The dash stays until the measurement is in, so any other text ends the wait. The limit of
    // two minutes covers slow machines.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile(sheet, "summaryEstimatedSize") != measuring; }, 120'000));
    const QString shown = tile(sheet, "summaryEstimatedSize");
    QScrollBar* scroll = sheet.findChild<QScrollArea*>()->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    screenshot(sheet, "export-sheet-gif-measured");

    // Has to describe the same export as the sheet does, the GIF preset in a GIF container, or the
    // two sizes could not be compared. The exporter is called directly, without the queue or a
    // save dialog.
    ExportConfiguration config{dir.path() / "pointer.gif", Format::gif, Codec::h264, false, Preset::gif()};
    Exporter exporter;
    ASSERT_TRUE(exporter.exportProject(ExportSource::of(*bundle), config, [](double) {}));
    const double written = static_cast<double>(std::filesystem::file_size(config.outputPath));
    // "Est. size: ~N KB" or "~N MB".
    const QStringList words = shown.split(QLatin1Char(' '));
    // Splitting at spaces gives "Est.", "size:", "~N" and the unit. A dash would give only three
    // words and stops the test here, before words[3] is read.
    ASSERT_EQ(words.size(), 4) << shown.toStdString();
    const double number = words[2].mid(1).toDouble();
    // Undoes the label's units, which are uneven: a KB is 1024 bytes but an MB is a million. The
    // estimates above show the same, where 500,000 bytes read as 488 KB.
    const double bytes = number * (words[3] == QLatin1String("KB") ? 1024 : 1e6);
    EXPECT_GT(bytes, written / 2) << shown.toStdString() << " for " << written;
    EXPECT_LT(bytes, written * 2) << shown.toStdString() << " for " << written;
}

TEST_F(ExportSheetTest, TheRecomposeSectionBelongsToTheSocialPresetsAndKeepsItsValues)
{
    Sheet sheet(session, bundleWith({clipOf("rec.mp4")}), queue);
    sheet.show();
    // The switch is still off on the second preset as well, so merely showing the section turns
    // nothing on, and the strategies stay hidden until it is switched on.
    for (Preset social : {Preset::socialSquare(), Preset::socialVertical()}) {
        pressPreset(sheet, social);
        EXPECT_TRUE(shown(child(sheet, "recomposeSection")));
        EXPECT_FALSE(sheet.findChild<QCheckBox*>(QStringLiteral("autoRecompose"))->isChecked());
        EXPECT_FALSE(shown(child(sheet, "strategyPicker")));
    }
    flip(sheet.findChild<QCheckBox*>(QStringLiteral("autoRecompose")));
    EXPECT_TRUE(sheet.autoRecompose());
    EXPECT_TRUE(shown(child(sheet, "strategyPicker")));
    const QList<QPushButton*> segments = child(sheet, "strategyPicker")->findChildren<QPushButton*>();
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(segments[0]->text(), "Follow Cursor");
    EXPECT_TRUE(segments[0]->isChecked());
    auto* description = sheet.findChild<QLabel*>(QStringLiteral("strategyDescription"));
    EXPECT_EQ(description->text(), "Follows the mouse cursor. Best for screen recordings and tutorials.");
    QTest::mouseClick(segments[2], Qt::LeftButton);
    EXPECT_EQ(sheet.recomposeStrategy(), AutoRecompose::Strategy::faceTracking);
    EXPECT_EQ(description->text(), "Tracks the largest face in frame. Best for webcam and talking-head footage.");
    screenshot(sheet, "export-sheet-social-recompose");

    // Hiding the section must not reset it: after a preset without recomposition, both the switch
    // and the chosen strategy are found as they were left.
    pressPreset(sheet, Preset::web1080());
    EXPECT_FALSE(shown(child(sheet, "recomposeSection")));
    pressPreset(sheet, Preset::socialSquare());
    EXPECT_TRUE(shown(child(sheet, "recomposeSection")));
    EXPECT_TRUE(sheet.findChild<QCheckBox*>(QStringLiteral("autoRecompose"))->isChecked());
    EXPECT_EQ(sheet.recomposeStrategy(), AutoRecompose::Strategy::faceTracking);
}

TEST_F(ExportSheetTest, WithoutABundleOrClipsNothingCanBeExportedAndReturnDoesNothing)
{
    // Without a bundle there is no length to show, so the tiles hold dashes; the resolution comes
    // from the preset and is shown anyway.
    Sheet none(session, nullptr, queue);
    none.show();
    EXPECT_EQ(tile(none, "summaryDuration"), "Duration: \u2014");
    EXPECT_EQ(tile(none, "summaryEstimatedSize"), "Est. size: \u2014");
    EXPECT_EQ(tile(none, "summaryResolution"), "Resolution: 1920\u00d71080");
    EXPECT_FALSE(child(none, "exportButton")->isEnabled());

    Sheet empty(session, bundleWith({}), queue);
    empty.show();
    // A project without clips does have a length, namely zero. Duration therefore reads 0:00 and
    // not a dash, while the size still has nothing to estimate.
    EXPECT_EQ(tile(empty, "summaryDuration"), "Duration: 0:00");
    EXPECT_EQ(tile(empty, "summaryEstimatedSize"), "Est. size: \u2014");
    EXPECT_FALSE(child(empty, "exportButton")->isEnabled());

    Sheet sheet(session, bundleWith({clipOf("rec.mp4")}, "Other"), queue);
    sheet.show();
    // A QDialog normally presses its default button on Return or Enter. Here neither key may close
    // the sheet, open the save dialog or queue a job, even though the project has a clip to
    // export.
    QTest::keyClick(&sheet, Qt::Key_Return);
    QTest::keyClick(&sheet, Qt::Key_Enter);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), 0);
    EXPECT_EQ(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()), nullptr);
    EXPECT_TRUE(queue.jobs().empty());
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(ExportSheetTest, TheSaveDialogProposesTheProjectNameInItsExportsFolderAndFiltersByContainer)
{
    auto bundle = bundleWith({clipOf("rec.mp4")});
    Sheet sheet(session, bundle, queue);
    sheet.show();
    choose(picker(sheet, "containerPicker"), "MOV");
    // The project's own exports folder, never the folder the process runs in.
    const QString videos = QString::fromStdString(bundle->exportDirectory().string());
    // Makes sure the folder checks below mean something: if both folders were the same, a dialog
    // opening in the process's folder would pass them.
    ASSERT_NE(QDir(videos).absolutePath(), QDir::currentPath());
    submit(sheet, [&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Export Video");
        EXPECT_EQ(dialog.directory().absolutePath(), QDir(videos).absolutePath());
        EXPECT_EQ(QFileInfo(dialog.selectedFiles().value(0)).absolutePath(), QDir(videos).absolutePath());
        EXPECT_EQ(QFileInfo(dialog.selectedFiles().value(0)).fileName(), "Demo.mov");
        EXPECT_EQ(dialog.defaultSuffix(), "mov");
        // Cancelling the dialog is not cancelling the sheet: it stays open with nothing queued,
        // and the same sheet is used for the GIF below.
        dialog.reject();
    });
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(queue.jobs().empty());

    pressPreset(sheet, Preset::gif());
    submit(sheet, [](QFileDialog& dialog) {
        EXPECT_EQ(QFileInfo(dialog.selectedFiles().value(0)).fileName(), "Demo.gif");
        ASSERT_EQ(dialog.nameFilters().size(), 1);
        EXPECT_TRUE(dialog.nameFilters()[0].contains("*.gif"));
        dialog.reject();
    });
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(queue.jobs().empty());
}

// A second export of the same preset is proposed under a new name: not the queued one's,
// nor that of a file already there.
TEST_F(ExportSheetTest, ASecondExportIsProposedANumberedName)
{
    auto bundle = bundleWith({clipOf("rec.mp4")});
    const QString videos = QDir(QString::fromStdString(bundle->exportDirectory().string())).absolutePath();
    const auto proposed = [&] {
        Sheet sheet(session, bundle, queue);
        sheet.show();
        QString name;
        submit(sheet, [&](QFileDialog& dialog) {
            name = QFileInfo(dialog.selectedFiles().value(0)).fileName();
            // QFileDialog::accept() is protected, while QDialog's is public. The cast makes the
            // call possible, and since the method is virtual, the file dialog's own version still
            // runs.
            static_cast<QDialog&>(dialog).accept();   // the proposal as it stands
        });
        return name;
    };
    // Every call opens a new sheet, so the names already taken are known from the queue or the
    // disk and not from the sheet. Each accepted proposal stays in the queue and pushes the next
    // one on by a number.
    EXPECT_EQ(proposed(), "Demo.mp4");
    ASSERT_EQ(queue.jobs().size(), 1u);
    EXPECT_EQ(queue.jobs()[0].configuration.outputPath, std::filesystem::path((videos + "/Demo.mp4").toStdString()));
    EXPECT_EQ(proposed(), "Demo 2.mp4");
    EXPECT_EQ(proposed(), "Demo 3.mp4");

    // Files on disk count too, in any folder.
    const std::filesystem::path folder = dir.path() / "out";
    std::filesystem::create_directories(folder);
    const QString out = QString::fromStdString(folder.string());
    EXPECT_EQ(Sheet::freeFileName(out, "Demo", Format::mp4, nullptr), "Demo.mp4");
    std::ofstream(folder / "Demo.mp4") << "x";
    std::ofstream(folder / "Demo 2.mp4") << "x";
    // Two names are taken here, so the search must go on past "Demo 2" instead of stopping after
    // one step.
    EXPECT_EQ(Sheet::freeFileName(out, "Demo", Format::mp4, nullptr), "Demo 3.mp4");
    EXPECT_EQ(Sheet::freeFileName(out, "Demo", Format::mov, nullptr), "Demo.mov") << "another container is another name";
    // The slash is replaced, since in a path it would make Q1 a folder and Q2 the file.
    EXPECT_EQ(Sheet::freeFileName(out, "Q1/Q2", Format::gif, nullptr), "Q1-Q2.gif");
}

// The save dialog opens where the last export went, unless that was a project's own
// exports folder: another project exports into its own. An older bundle without the
// folder gets it.
TEST_F(ExportSheetTest, TheSaveDialogRemembersAFolderOfTheUsersOwn)
{
    // A settings file inside the temporary directory keeps the test away from the user's own
    // settings. All sheets below share it, which is how a folder chosen in one can reach the next.
    UserSettings defaults(QString::fromStdString((dir.path() / "settings.ini").string()));
    auto first = bundleWith({clipOf("rec.mp4")}, "First");
    auto second = bundleWith({clipOf("rec.mp4")}, "Second");
    // Stands for an older bundle that has no exports folder yet.
    std::filesystem::remove_all(second->exportDirectory());
    const auto folderOf = [](const std::filesystem::path& folder) { return QDir(QString::fromStdString(folder.string())).absolutePath(); };
    const auto exportOnce = [&](const std::shared_ptr<ProjectBundle>& bundle, std::optional<std::filesystem::path> chosen) {
        Sheet sheet(session, bundle, queue, nullptr, AnalysisEngines::real().recompose, &defaults);
        sheet.show();
        QString start;
        submit(sheet, [&](QFileDialog& dialog) {
            // Read before anything is selected, because choosing a file in another folder can move
            // the dialog there.
            start = dialog.directory().absolutePath();
            if (chosen)
                dialog.selectFile(QString::fromStdString(chosen->string()));
            static_cast<QDialog&>(dialog).accept();
        });
        return start;
    };
    // The order of these exports matters. The first two go to the projects' own folders and leave
    // nothing to remember. The third still starts in its project's folder but saves to Desk, and
    // only after that does the other project's dialog start in Desk.
    EXPECT_EQ(exportOnce(first, std::nullopt), folderOf(first->exportDirectory()));
    EXPECT_EQ(exportOnce(second, std::nullopt), folderOf(second->exportDirectory())) << "its own, made for it";
    EXPECT_TRUE(std::filesystem::is_directory(second->exportDirectory()));
    const std::filesystem::path desk = dir.path() / "Desk";
    // Must exist before the dialog is accepted, as the file dialog does not create a missing
    // folder for the chosen name.
    std::filesystem::create_directories(desk);
    EXPECT_EQ(exportOnce(first, desk / "Talk.mp4"), folderOf(first->exportDirectory()));
    EXPECT_EQ(exportOnce(second, std::nullopt), folderOf(desk)) << "the user's own folder is remembered";
    EXPECT_EQ(queue.jobs().back().configuration.outputPath.parent_path(), desk);
}

TEST_F(ExportSheetTest, AChosenFileQueuesOnePendingJobAndShowsThePanel)
{
    exports.progress["Clip 1.mp4"] = 0.25;
    auto bundle = bundleWith({clipOf("rec.mp4")});
    Sheet sheet(session, bundle, queue);
    sheet.show();
    const int totalBefore = queue.sessionTotal();
    // Lies outside the project's exports folder and has a space in its name; the job must take
    // both over unchanged.
    const std::filesystem::path chosen = dir.path() / "Clip 1.mp4";
    submit(sheet, [&](QFileDialog& dialog) {
        dialog.selectFile(QString::fromStdString(chosen.string()));
        static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_FALSE(sheet.isVisible());
    ASSERT_EQ(queue.jobs().size(), 1u);
    const ExportQueue::Job& job = queue.jobs()[0];
    EXPECT_EQ(job.displayName, "Clip 1.mp4");
    EXPECT_EQ(job.bundleName, "Demo");
    EXPECT_TRUE(std::holds_alternative<ExportQueue::JobState::Pending>(job.state.value));
    // Compares the whole configuration in one go: path, container, codec, sound and preset.
    // Nothing but the path was chosen, so the rest are the sheet's starting values.
    EXPECT_EQ(job.configuration, (ExportConfiguration{chosen, ExportConfiguration::Container::mp4,
                                                      ExportConfiguration::Codec::h264, true,
                                                      ExportConfiguration::Preset::web1080()}));
    EXPECT_EQ(queue.sessionTotal(), totalBefore + 1);
    EXPECT_TRUE(controller.isPanelVisible());
}

TEST_F(ExportSheetTest, EveryChoiceIsCopiedAsItStands)
{
    Sheet sheet(session, bundleWith({clipOf("rec.mp4")}), queue);
    sheet.show();
    choose(picker(sheet, "containerPicker"), "MOV");
    choose(picker(sheet, "codecPicker"), "ProRes 422");
    // Has to come before GIF is chosen, because the switch can no longer be clicked once it is
    // hidden.
    flip(sheet.findChild<QCheckBox*>(QStringLiteral("includeAudio")));   // hidden once GIF is chosen
    choose(picker(sheet, "containerPicker"), "GIF");
    const std::filesystem::path chosen = dir.path() / "loop.gif";
    submit(sheet, [&](QFileDialog& dialog) {
        dialog.selectFile(QString::fromStdString(chosen.string()));
        static_cast<QDialog&>(dialog).accept();
    });
    ASSERT_EQ(queue.jobs().size(), 1u);
    // A GIF uses neither the codec nor the sound setting, yet both are passed on as they were
    // left. The preset is still web1080, since the container picker does not touch it.
    EXPECT_EQ(queue.jobs()[0].configuration,
              (ExportConfiguration{chosen, ExportConfiguration::Container::gif, ExportConfiguration::Codec::prores, false,
                                   ExportConfiguration::Preset::web1080()}));
}

// The recomposition engine on generated recordings: every window has the target's shape in
// source pixels; clips without a readable recording keep their track; the job comes last.
TEST_F(ExportSheetTest, RecompositionReframesEveryReadableClipThenQueuesTheJob)
{
    Clip first = clipOf("one.mp4");
    Clip noMovie = clipOf("");
    Clip third = clipOf("three.mp4");
    Clip escaping = clipOf("x.mp4");
    // Leads out of the bundle to a file that really exists and can be read, made below. An empty
    // zoom track for this clip therefore comes from the path being refused, not from a missing
    // movie.
    escaping.sourceVideoPath = "../outside.mp4";
    auto bundle = bundleWith({first, noMovie, third, escaping});
    makeMovie(*bundle, "one.mp4");
    makeMovie(*bundle, "three.mp4");
    ASSERT_TRUE(makeColorMovie((dir.path() / "outside.mp4").string(), {"blue"}, "160x90", 1.0));
    // A cursor file that does not decode counts as no cursor track.
    third.sourceCursorPath = "media/three-cursor.json";
    std::ofstream(bundle->mediaDirectory() / "three-cursor.json") << "{ not json";
    // The cursor path is set through an update, because the bundle already holds its own copy of
    // the clip from before its media folder existed. Index 2 is the third clip in the list above.
    bundle->update([&](Project& project) { project.timeline.clips[2] = third; });
    session.setBundle(bundle);

    // The real engine, its answers held back until the sheet has closed: the sheet must not
    // wait for them, and the job must not be queued before them.
    std::promise<void> opened;
    // Shared, because the answers for several clips wait at the same gate, and each continuation
    // holds its own copy.
    std::shared_future<void> gate = opened.get_future().share();
    const AnalysisEngines::Recompose real = AnalysisEngines::real().recompose;
    auto held = [&](const std::filesystem::path& movie, double aspect, std::optional<CursorTrack> cursor, Size size,
                    AutoRecompose::Strategy strategy) {
        // Async runs the continuation on another thread. Waiting at the gate on the main thread
        // would stop the event loop, and the test could never get as far as opening it.
        return real(movie, aspect, std::move(cursor), size, strategy).then(QtFuture::Launch::Async, [gate](Result<ZoomTrack, VideoAnalysisError> result) {
            gate.wait();
            return result;
        });
    };
    Sheet sheet(session, bundle, queue, nullptr, held);
    sheet.show();
    pressPreset(sheet, Preset::socialVertical());
    flip(sheet.findChild<QCheckBox*>(QStringLiteral("autoRecompose")));
    // The changes that reframe a clip: a save, whenever its timer fires, stamps the project too.
    const auto zoomTracks = [&] {
        std::vector<KeyframeTrack<NormalizedRect>> tracks;
        for (const Clip& clip : bundle->project().timeline.clips)
            tracks.push_back(clip.zoomTrack);
        return tracks;
    };
    int reframes = 0;
    auto seen = zoomTracks();
    QObject counting;   // goes before what it counts into
    QObject::connect(bundle.get(), &ProjectBundle::projectDidChange, &counting, [&] {
        // Counts changes to the zoom tracks rather than notifications, which also come when the
        // project is merely saved.
        if (auto now = zoomTracks(); now != seen) {
            ++reframes;
            seen = std::move(now);
        }
    });
    submit(sheet, [&](QFileDialog& dialog) {
        dialog.selectFile(QString::fromStdString((dir.path() / "Vertical.mp4").string()));
        static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_FALSE(sheet.isVisible());
    // Gives anything already waiting in the event loop a chance to run. If the job or a reframing
    // did not wait for the engine, it would show up in the two checks below.
    QApplication::processEvents();
    EXPECT_TRUE(queue.jobs().empty());
    EXPECT_EQ(reframes, 0);
    // From here on the held answers come through, and the event loop has to run for them to reach
    // the project.
    opened.set_value();
    ASSERT_TRUE(waitUntil([&] { return !queue.jobs().empty(); }, std::chrono::minutes{2}));
    EXPECT_EQ(reframes, 2);   // the first and the third clip, then the job

    const std::vector<Clip>& clips = bundle->project().timeline.clips;
    for (std::size_t i : {std::size_t{0}, std::size_t{2}}) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(clips[i].zoomTrack.keyframes().empty());
        // Keyframes hold fractions of the source, so they are turned back into pixels before the
        // shape is compared with 1080 / 1920 = 0.5625. A window of full height, for example, must
        // have a width of 0.5625 * 90 / 160 = 0.3164.
        for (const auto& key : clips[i].zoomTrack.keyframes())
            EXPECT_NEAR(key.value.width * 160 / (key.value.height * 90), 0.5625, 1e-6);
    }
    EXPECT_TRUE(clips[1].zoomTrack.keyframes().empty());
    EXPECT_TRUE(clips[3].zoomTrack.keyframes().empty());

    // The garbage cursor file gave the same track as no cursor file at all.
    AutoRecompose engine;
    // Follow Cursor is the strategy the sheet had selected, as it was never changed above. Movie,
    // shape, size and strategy are thus the same, and only the broken cursor file differs.
    auto withoutCursor = engine.recompose(bundle->mediaDirectory() / "three.mp4", 0.5625, std::nullopt,
                                                Size{160, 90}, AutoRecompose::Strategy::followCursor);
    withoutCursor.waitForFinished();
    const auto reference = withoutCursor.result();
    ASSERT_TRUE(reference);
    EXPECT_EQ(clips[2].zoomTrack, *reference);
}

TEST_F(ExportSheetTest, SquareRecompositionSkipsAMissingMovieAndStillQueues)
{
    auto bundle = bundleWith({clipOf("missing.mp4"), clipOf("two.mp4")});
    // Only the second movie is made, so the first clip points at a file that is not there.
    makeMovie(*bundle, "two.mp4");
    session.setBundle(bundle);
    // Calls the recomposition directly, without a sheet. QCoro::waitFor keeps the event loop
    // running until the task is done. The missing movie must not turn the answer into a failure.
    EXPECT_TRUE(QCoro::waitFor(ClipAnalyses::autoRecomposeAll(session, AnalysisEngines::real().recompose, bundle, 1.0,
                                                              AutoRecompose::Strategy::centerWeighted)));
    const std::vector<Clip>& clips = bundle->project().timeline.clips;
    EXPECT_TRUE(clips[0].zoomTrack.keyframes().empty());
    ASSERT_FALSE(clips[1].zoomTrack.keyframes().empty());
    // The target is square this time: at full height the width would be 90 / 160 = 0.5625 of the
    // source.
    for (const auto& key : clips[1].zoomTrack.keyframes())
        EXPECT_NEAR(key.value.width * 160 / (key.value.height * 90), 1.0, 1e-6);
}

// The whole road in the test environment: the sheet, the queue's real exporter, the panel.
TEST(ExportSheetEndToEnd, ASocialSquareExportBecomesAFinishedFile)
{
    // This test does not use the fixture, so it sets up the application and its temporary
    // directory itself.
    ensurePanelApplication();
    TempDir dir;
    auto bundle = demoBundleOnDisk(dir.path(), 320, 180, 1.0);
    ASSERT_TRUE(bundle);

    // Declared before the sheet, which refers to its queue, so that the queue is destroyed after
    // the sheet.
    RealExports real;
    ProjectSession session(50);
    Sheet sheet(session, bundle, real.queue);
    sheet.show();
    const QList<QAbstractButton*> rows = sheet.findChildren<QAbstractButton*>(QStringLiteral("presetRow"));
    QTest::mouseClick(rows.at(2), Qt::LeftButton);   // Social Square
    const std::filesystem::path output = dir.path() / "Demo.mp4";
    // The same arrangement as in submit(), written out because that helper belongs to the fixture:
    // the timer is set first and answers the dialog while the click is still waiting.
    QTimer::singleShot(0, &sheet, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(output.string()));
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(sheet.findChild<QPushButton*>(QStringLiteral("exportButton")), Qt::LeftButton);
    // The job must be there as soon as the click returns, since recomposition was not switched on.
    // If the dialog had not been answered, this is where the test would stop.
    ASSERT_EQ(real.queue.jobs().size(), 1u);
    ASSERT_TRUE(real.firstJobCompletes());

    const std::optional<ProbedMovie> movie = probeMovie(output);
    ASSERT_TRUE(movie);
    ASSERT_FALSE(movie->streams.empty());
    EXPECT_EQ(movie->streams[0].codecName, "h264");
    // The source is 320x180, so a frame of 1080x1080 shows that the preset decides the size of the
    // finished file.
    EXPECT_EQ(movie->streams[0].width, 1080);
    EXPECT_EQ(movie->streams[0].height, 1080);
    EXPECT_EQ(real.firstRowStatus(), "Finished \u2022 Demo");
    // The whole list is compared, so a second announcement, or one made too early, would fail as
    // well.
    EXPECT_EQ(real.announcer.spoken, QStringList{"Export of Demo.mp4 completed"});
}

}   // namespace
