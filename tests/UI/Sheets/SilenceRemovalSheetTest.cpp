/*
 * Drives the sheet that finds silences and filler words in a clip and cuts them out, mostly on
 * real sound made for the test. A typical test puts a recording into a bundle's media folder,
 * opens the sheet for one clip, presses "Detect" and follows the phase from settings through
 * detecting to results, or back to settings with a banner when the analysis fails. Pressing the
 * primary button again then edits the bundle, and the tests compare its project and the root
 * state's undo stack with what they were. The removal step is also called directly, with made-up
 * regions and no sheet.
 */
#include "TestSupport/Workers.h"
#include "UI/Sheets/SilenceRemovalSheet.h"

#include "TestSupport/TwoVoiceRemoval.h"
#include "Document/ProjectBundle.h"
#include "TestSupport/AudioFixtures.h"
#include "TestSupport/FfmpegTool.h"
#include "UI/Editor/EditorState.h"
#include "UI/Editor/EditorWidget.h"
#include "UI/Shell/ViewRequests.h"
#include "UI/Sheets/SheetAppFixture.h"
#include "UI/Sheets/SheetTestSupport.h"
#include "UI/Controls/WrappedText.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Phase = SilenceRemovalSheet::Phase;
using Outcome = SilenceRemovalSheet::RemovalOutcome;
using Region = SilenceDetector::SilentRegion;

// The static helpers reach into the sheet by object name, so these names are part of what the
// tests rely on: renaming a control in the sheet means renaming it here.
class SilenceRemovalSheetTest : public testing::Test {
protected:
    void SetUp() override
    {
        // 1 s of digital silence, then speech with a filler at each end.
        const std::filesystem::path spoken = fixture.dir.path() / "spoken.wav";
        const std::filesystem::path pause = fixture.dir.path() / "pause.wav";
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its sound.
        ASSERT_TRUE(writeSpokenWav("well please open the file okay", spoken));
        // An empty input trimmed to one second gives the pause. -D turns dithering off, which
        // would otherwise put faint noise into the zero samples.
        ASSERT_TRUE(runTool({"sox", "-D", "-r", "16000", "-c", "1", "-n", "-b", "16", pause.string(), "trim", "0", "1"}));
        // sox joins its inputs in the order given, pause first, and needs them to agree in sample
        // rate and channel count.
        ASSERT_TRUE(runTool({"sox", "-D", pause.string(), spoken.string(), speech.string()}));
    }

    // Creates the bundle on disk and makes it the current one. `clips` may be empty: tests that
    // must first write media into the bundle's folder open it that way and add the clips with
    // update(). The check on the disk write is an EXPECT because gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    std::shared_ptr<ProjectBundle> openBundle(const std::string& name, std::vector<Clip> clips)
    {
        Project project;
        project.name = name;
        project.timeline.clips = std::move(clips);
        auto bundle = std::make_shared<ProjectBundle>(fixture.dir.path() / (name + ".velnorscreen"), project);
        EXPECT_TRUE(bundle->ensureOnDisk());
        state.setCurrentBundle(bundle);
        return bundle;
    }

    // A bundle open in the root state whose one clip, `take`, plays the spoken sound itself.
    std::shared_ptr<ProjectBundle> openSpokenBundle(const std::string& name, const Clip& take)
    {
        // The folder is built here from the same name openBundle() uses, so the sound is in place
        // before the bundle exists. copy_file refuses to overwrite, so a name can be used once per
        // test.
        const std::filesystem::path media = fixture.dir.path() / (name + ".velnorscreen") / "media";
        std::filesystem::create_directories(media);
        std::filesystem::copy_file(speech, media / "mic.wav");
        return openBundle(name, {take});
    }

    // A movie of the spoken sound with a blue picture, in the bundle's media folder.
    void makeSpokenMovie(const ProjectBundle& bundle, const std::string& name)
    {
        // The colour source never ends by itself; -shortest stops the movie where the speech
        // stops. The sound is stored as uncompressed 16-bit samples, so the pause stays exactly
        // silent.
        ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=c=blue:s=160x90:r=25", "-i", speech.string(), "-shortest",
                               "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le",
                               (bundle.mediaDirectory() / name).string()}));
    }

    // A random id makes each call a different clip, even for the same path. Without `audio` the
    // clip has just its video file to take sound from. Tests that need another range than an out
    // point of 3 s set sourceOut afterwards.
    static Clip clipOf(const std::string& video, std::optional<std::string> audio = std::nullopt)
    {
        Clip clip;
        clip.id = Uuid::random();
        clip.name = "Take";
        clip.sourceVideoPath = video;
        clip.sourceAudioPath = std::move(audio);
        clip.sourceOut = ProjectTime{3.0};
        clip.audio = AudioConfig::standard();
        return clip;
    }

    // The object must carry this name and be a T; otherwise findChild returns null, and most
    // callers use the result unchecked.
    template <class T = QWidget>
    static T* child(SilenceRemovalSheet& sheet, const char* name)
    {
        return sheet.findChild<T*>(QLatin1String(name));
    }
    static QString text(SilenceRemovalSheet& sheet, const char* name) { return child<QLabel>(sheet, name)->text(); }
    // isHidden() reads the widget's own flag and ignores its parents, so a control inside a hidden
    // container still counts as shown. Where that matters, the tests ask the parent or isVisible()
    // instead.
    static bool shown(QWidget* widget) { return !widget->isHidden(); }

    // The rows come in child order, which the tests take to be time order: front() is the earliest
    // region and back() the last.
    static QList<SilenceRegionRow*> rows(SilenceRemovalSheet& sheet)
    {
        return sheet.findChildren<SilenceRegionRow*>(QStringLiteral("silenceRegionRow"));
    }

    // Presses "Detect" and waits until the run has ended.
    static void detect(SilenceRemovalSheet& sheet)
    {
        // The spy must exist before the click, because a run can start and fail before
        // mouseClick() returns.
        QSignalSpy changed(&sheet, &SilenceRemovalSheet::phaseChanged);
        QTest::mouseClick(child<QPushButton>(sheet, "silencePrimary"), Qt::LeftButton);
        ASSERT_GE(changed.count(), 1) << "the run started";
        // Each wait ends with the next phase change, so the 60 seconds limit one change, not the
        // whole run. A failed ASSERT here leaves just this helper, which is why callers check the
        // phase again themselves.
        while (sheet.phase() == Phase::detecting)
            ASSERT_TRUE(changed.wait(60'000));
    }

    // Flips the box, which starts checked, so one call on a new sheet turns filler detection off
    // and spares the run its transcription. A check box reacts to clicks on its indicator and
    // label, not on empty space beside them, hence the point 8 pixels from the left edge.
    static void clickFillerSwitch(SilenceRemovalSheet& sheet)
    {
        auto* box = child<QCheckBox>(sheet, "detectFillers");
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }

    // The order of these members matters. `state` holds pointers into `fixture` and `speech` is a
    // path in its folder, so `fixture` must be built first and destroyed last.
    SheetAppFixture fixture;
    AppState state{fixture.environment()};
    std::filesystem::path speech = fixture.dir.path() / "speech.wav";
};

} // namespace

TEST(SilenceRemovalSheetTime, MinutesSecondsAndTruncatedTenths)
{
    // Tenths are cut off, not rounded: 59.99 stays "0:59.9" where rounding would give a full
    // minute, and 65.37 shows as "1:05.3". Seconds are padded to two digits, minutes are not.
    const struct {
        double seconds;
        const char* shown;
    } cases[] = {{0.04, "0:00.0"}, {4.0, "0:04.0"},  {59.99, "0:59.9"},
                 {61.5, "1:01.5"}, {65.37, "1:05.3"}, {600.95, "10:00.9"}};
    for (const auto& c : cases)
        EXPECT_EQ(SilenceRemovalSheet::formatTime(c.seconds), c.shown) << c.seconds;
}

TEST_F(SilenceRemovalSheetTest, FindsTheSilenceAndFillersOfASpokenMovieAndCutsThem)
{
    // Opened without clips, because the movie has to be written into the bundle's media folder
    // before a clip can point to it.
    const auto bundle = openBundle("Talk", {});
    makeSpokenMovie(*bundle, "talk.mov");
    // The clip uses the first two seconds: the closing "okay" lies outside it and is neither
    // listed nor counted.
    Clip take = clipOf("media/talk.mov");
    take.sourceOut = ProjectTime{2.0};
    bundle->update([&](Project& project) { project.timeline.clips = {take}; });
    SilenceRemovalSheet sheet(state, bundle, take.id);
    sheet.show();

    EXPECT_EQ(sheet.size(), QSize(520, 560));
    EXPECT_EQ(sheet.phase(), Phase::settings);
    EXPECT_EQ(sheet.thresholdDecibels(), -34);
    // The slider works in decibels, the detector in amplitude: 10^(-34/20) is about 0.01995,
    // within the tolerance of 0.02.
    EXPECT_NEAR(sheet.silenceThreshold(), 0.02, 0.0001);
    EXPECT_EQ(sheet.minSilenceDuration(), 0.5);
    EXPECT_EQ(text(sheet, "silenceThresholdValue"), "-34 dB");
    EXPECT_EQ(text(sheet, "minSilenceDurationValue"), "0.5s");
    EXPECT_TRUE(child<QCheckBox>(sheet, "detectFillers")->isChecked());
    EXPECT_FALSE(shown(child(sheet, "silenceBanner")));
    EXPECT_FALSE(shown(child(sheet, "silenceRedetect")));
    EXPECT_EQ(child<QPushButton>(sheet, "silencePrimary")->text(), "Detect");
    saveScreenshot(sheet, "silence-settings.png");

    // The click and the wait are written out here instead of calling detect(), so that the sheet
    // can be inspected while the run is under way.
    QSignalSpy changed(&sheet, &SilenceRemovalSheet::phaseChanged);
    QTest::mouseClick(child<QPushButton>(sheet, "silencePrimary"), Qt::LeftButton);
    ASSERT_EQ(sheet.phase(), Phase::detecting);
    EXPECT_EQ(text(sheet, "silenceProgressDetail"), "Detecting silences and transcribing for filler words");
    // A disabled button keeps a second run from being started on top of the first.
    EXPECT_FALSE(child<QPushButton>(sheet, "silencePrimary")->isEnabled());
    saveScreenshot(sheet, "silence-detecting.png");
    while (sheet.phase() == Phase::detecting)
        ASSERT_TRUE(changed.wait(60'000));
    // A failed run goes back to settings with its reason in the banner, so the banner's text is
    // printed if this check fails.
    ASSERT_EQ(sheet.phase(), Phase::results) << child<WrappedText>(sheet, "silenceBannerText")->text().toStdString();

    // The pause first, then the filler inside the clip.
    const QList<SilenceRegionRow*> found = rows(sheet);
    // A lower bound, since the synthesized speech may hold further gaps besides the pause and the
    // filler.
    ASSERT_GE(found.size(), 2);
    EXPECT_TRUE(found.front()->accessibleName().startsWith("Silence, 0:00.0 to ")) << found.front()->accessibleName().toStdString();
    QStringList fillers;
    for (SilenceRegionRow* row : found) {
        EXPECT_TRUE(row->isChecked());
        // A filler row's name starts with the quoted word, a silence row's with "Silence". Taking
        // what stands before the first comma leaves "well" in its quotes.
        if (row->accessibleName().startsWith('"'))
            fillers << row->accessibleName().section(',', 0, 0);
    }
    EXPECT_EQ(fillers, QStringList({"\"well\""}));
    const qsizetype silences = found.size() - fillers.size();
    // The number of silences depends on the speech, so the expected text is built from the rows
    // found, with the plural left off for one.
    EXPECT_EQ(text(sheet, "silenceCount"), QString("%1 silence%2").arg(silences).arg(silences == 1 ? "" : "s"));
    EXPECT_EQ(text(sheet, "fillerCount"), "1 filler");
    const QString allSelected = text(sheet, "silenceSelectedTime");
    // Cutting "1.2s selected" at its first "s" leaves 1.2. The opening pause alone accounts for
    // one second.
    EXPECT_GE(allSelected.section('s', 0, 0).toDouble(), 1.0) << allSelected.toStdString();
    EXPECT_TRUE(allSelected.endsWith("s selected"));
    auto* toggleAll = child<QPushButton>(sheet, "silenceToggleAll");
    auto* primary = child<QPushButton>(sheet, "silencePrimary");
    EXPECT_EQ(toggleAll->text(), "Deselect All");
    EXPECT_EQ(primary->text(), "Remove Selected");
    EXPECT_TRUE(shown(child(sheet, "silenceRedetect")));
    saveScreenshot(sheet, "silence-results.png");

    QTest::mouseClick(toggleAll, Qt::LeftButton);
    EXPECT_EQ(text(sheet, "silenceSelectedTime"), "0.0s selected");
    EXPECT_FALSE(primary->isEnabled());
    EXPECT_EQ(toggleAll->text(), "Select All");
    // A click on a row flips it. One selected region is enough to enable removal, but the toggle
    // keeps offering "Select All" until no row is left unchecked.
    QTest::mouseClick(found.front(), Qt::LeftButton);
    EXPECT_TRUE(found.front()->isChecked());
    EXPECT_TRUE(primary->isEnabled());
    EXPECT_EQ(toggleAll->text(), "Select All");
    QTest::mouseClick(toggleAll, Qt::LeftButton);
    EXPECT_EQ(text(sheet, "silenceSelectedTime"), allSelected);
    EXPECT_EQ(toggleAll->text(), "Deselect All");
    // One region is left out on purpose, so the removal has to follow the selection and not the
    // full list.
    QTest::mouseClick(found.back(), Qt::LeftButton);
    EXPECT_FALSE(found.back()->isChecked());
    EXPECT_EQ(toggleAll->text(), "Select All");

    // Everything but the last region goes, as one undo step.
    QSignalSpy finished(&sheet, &QDialog::finished);
    QTest::mouseClick(primary, Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    // The signal's first argument is the dialog's result code: the sheet closes as accepted, not
    // as cancelled.
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
    EXPECT_EQ(state.undoStack().count(), 1);
    EXPECT_EQ(state.undoStack().undoText(), "Remove Silences");
    const std::vector<Clip>& pieces = bundle->project().timeline.clips;
    ASSERT_FALSE(pieces.empty());
    EXPECT_GE(pieces.front().sourceIn.seconds, 1.0) << "the opening pause is cut";
    for (const Clip& piece : pieces) {
        // The pieces get ids of their own, so the old clip's id no longer finds anything after a
        // removal.
        EXPECT_NE(piece.id, take.id);
        EXPECT_LE(piece.sourceOut.seconds, 2.0);
    }
    state.undoStack().undo();
    // Undo restores the original clip as it was, not a clip joined together from the pieces.
    EXPECT_EQ(bundle->project().timeline.clips, std::vector<Clip>{take});
}

TEST_F(SilenceRemovalSheetTest, AnalysesTheClipsAudioFileElseItsVideoAndShowsFailures)
{
    const auto bundle = openBundle("Files", {});
    // This movie has a picture and no sound track. The first clip pairs it with a separate audio
    // file, the second uses it alone.
    ASSERT_TRUE(makeColorMovie((bundle->mediaDirectory() / "silent-picture.mp4").string(), {"red"}, "160x90", 2.0));
    std::filesystem::copy_file(speech, bundle->mediaDirectory() / "mic.wav");
    const Clip withAudio = clipOf("media/silent-picture.mp4", "media/mic.wav");
    const Clip pictureOnly = clipOf("media/silent-picture.mp4");
    const Clip missing = clipOf("media/gone.mov");
    // All three clips go into one bundle, so the sheets below differ just in the clip id they are
    // given.
    bundle->update([&](Project& project) { project.timeline.clips = {withAudio, pictureOnly, missing}; });

    {
        SilenceRemovalSheet sheet(state, bundle, withAudio.id);
        sheet.show();
        clickFillerSwitch(sheet);
        ASSERT_FALSE(child<QCheckBox>(sheet, "detectFillers")->isChecked());
        QSignalSpy changed(&sheet, &SilenceRemovalSheet::phaseChanged);
        QTest::mouseClick(child<QPushButton>(sheet, "silencePrimary"), Qt::LeftButton);
        // With fillers off, the progress text no longer speaks of transcribing.
        EXPECT_EQ(text(sheet, "silenceProgressDetail"), "Detecting silent regions");
        while (sheet.phase() == Phase::detecting)
            ASSERT_TRUE(changed.wait(60'000));
        ASSERT_EQ(sheet.phase(), Phase::results);
        ASSERT_GE(rows(sheet).size(), 1);
        EXPECT_TRUE(rows(sheet).front()->accessibleName().startsWith("Silence, 0:00.0 to "));
        // The label sits inside a pill, and it is the pill that gets hidden. The label's own flag
        // would not show that, so its parent is asked.
        EXPECT_FALSE(shown(child(sheet, "fillerCount")->parentWidget())) << "no filler pill without fillers";
    }

    // The picture-only movie has no sound; the missing one no file. The banner says so, and
    // the next "Detect" clears it as the run starts.
    const struct {
        const char* name;
        Uuid clip;
        const char* message;
    } failures[] = {
        {"no audio track", pictureOnly.id, "Audio analysis: no such audio track"},
        {"missing file", missing.id, "Audio analysis: the file does not exist"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        SilenceRemovalSheet sheet(state, bundle, c.clip);
        sheet.show();
        detect(sheet);
        ASSERT_EQ(sheet.phase(), Phase::settings);
        EXPECT_TRUE(shown(child(sheet, "silenceBanner")));
        EXPECT_TRUE(child<WrappedText>(sheet, "silenceBannerText")->text().startsWith(c.message)) << child<WrappedText>(sheet, "silenceBannerText")->text().toStdString();
        if (c.clip == missing.id)
            saveScreenshot(sheet, "silence-error.png");
        // A run may fail before the click returns: what each change showed is recorded.
        std::vector<std::pair<Phase, bool>> seen;
        // The sheet is also the connection's context object, so the lambda is disconnected when
        // the sheet is destroyed.
        QObject::connect(&sheet, &SilenceRemovalSheet::phaseChanged, &sheet,
                         [&] { seen.emplace_back(sheet.phase(), shown(child(sheet, "silenceBanner"))); });
        detect(sheet);
        ASSERT_GE(seen.size(), 2u);
        // The old banner must be gone by the time the change to detecting is announced, not some
        // time after it. The last change then shows settings with the new banner.
        EXPECT_EQ(seen.front(), std::make_pair(Phase::detecting, false));
        EXPECT_EQ(seen.back(), std::make_pair(Phase::settings, true));
    }
    // Neither the successful analysis nor the failed ones may touch the project; only a removal
    // edits it.
    EXPECT_EQ(bundle->project().timeline.clips, (std::vector<Clip>{withAudio, pictureOnly, missing}));
}

TEST_F(SilenceRemovalSheetTest, NothingFoundLeavesOnlyCancelAndReDetectKeepsTheSettings)
{
    const Clip take = clipOf("media/mic.wav");
    const auto bundle = openSpokenBundle("Quiet", take);

    {
        // The pause lasts 1 s: with 2 s as the minimum nothing counts.
        SilenceRemovalSheet sheet(state, bundle, take.id);
        sheet.show();
        clickFillerSwitch(sheet);
        // End moves the slider to its maximum, here 2.0 s, without dragging by pixels.
        QTest::keyClick(child<QSlider>(sheet, "minSilenceDuration"), Qt::Key_End);
        EXPECT_EQ(sheet.minSilenceDuration(), 2.0);
        EXPECT_EQ(text(sheet, "minSilenceDurationValue"), "2.0s");
        detect(sheet);
        ASSERT_EQ(sheet.phase(), Phase::results);
        EXPECT_TRUE(shown(child(sheet, "silenceNoRegions")));
        // Unlike shown(), isVisible() also requires the parents to be visible, so the message is
        // really on screen.
        EXPECT_TRUE(child(sheet, "silenceNoRegions")->isVisible());
        EXPECT_FALSE(shown(child(sheet, "silencePrimary")));
        EXPECT_FALSE(shown(child(sheet, "silenceRedetect")));
        EXPECT_TRUE(shown(child(sheet, "silenceCancel")));
        saveScreenshot(sheet, "silence-nothing-found.png");
    }
    {
        // A second sheet for the same clip starts from the defaults: its minimum duration is 0.5 s
        // again further down, not the 2.0 s set in the first.
        SilenceRemovalSheet sheet(state, bundle, take.id);
        sheet.show();
        clickFillerSwitch(sheet);
        // Home moves the threshold to its minimum, -46 dB. The pause consists of zero samples, so
        // it is still found at that setting.
        QTest::keyClick(child<QSlider>(sheet, "silenceThreshold"), Qt::Key_Home);
        EXPECT_EQ(sheet.thresholdDecibels(), -46);
        detect(sheet);
        ASSERT_EQ(sheet.phase(), Phase::results);
        ASSERT_FALSE(rows(sheet).isEmpty());
        QSignalSpy changed(&sheet, &SilenceRemovalSheet::phaseChanged);
        QTest::mouseClick(child<QPushButton>(sheet, "silenceRedetect"), Qt::LeftButton);
        // A single change means "Detect again" just returns to settings; it does not start a run
        // by itself.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(sheet.phase(), Phase::settings);
        EXPECT_EQ(sheet.thresholdDecibels(), -46);
        EXPECT_EQ(sheet.minSilenceDuration(), 0.5);
        EXPECT_EQ(text(sheet, "silenceThresholdValue"), "-46 dB");
        EXPECT_FALSE(child<QCheckBox>(sheet, "detectFillers")->isChecked());
        EXPECT_FALSE(shown(child(sheet, "silenceBanner")));
        // findChildren would still list hidden rows, so an empty list means they have left the
        // sheet's object tree.
        EXPECT_TRUE(rows(sheet).isEmpty());
        EXPECT_EQ(child<QPushButton>(sheet, "silencePrimary")->text(), "Detect");
    }
}

TEST_F(SilenceRemovalSheetTest, ClosingMidRunDropsTheResult)
{
    const Clip take = clipOf("media/mic.wav");
    const auto bundle = openSpokenBundle("Closed", take);
    ASSERT_TRUE(bundle->flushPendingSave());
    const Project before = bundle->project();

    // Allocated on the heap so that the test can destroy it while the analysis is still running.
    auto* sheet = new SilenceRemovalSheet(state, bundle, take.id);
    sheet->show();
    QTest::mouseClick(child<QPushButton>(*sheet, "silencePrimary"), Qt::LeftButton);
    ASSERT_EQ(sheet->phase(), Phase::detecting);
    sheet->reject();
    delete sheet;
    // The run ends on the pool; its result must find no sheet to write to.
    waitForWorkers();
    // The order matters: first the worker finishes, then whatever it posted to this thread is
    // delivered. Checking the project before that could miss a late result.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(bundle->project(), before);
    EXPECT_EQ(state.undoStack().count(), 0);
}

TEST_F(SilenceRemovalSheetTest, AnotherProjectOpenedUnderTheSheetIsLeftAlone)
{
    const Clip take = clipOf("media/mic.wav");
    const auto bundle = openSpokenBundle("First", take);
    SilenceRemovalSheet sheet(state, bundle, take.id);
    sheet.show();
    clickFillerSwitch(sheet);
    detect(sheet);
    ASSERT_EQ(sheet.phase(), Phase::results);
    ASSERT_TRUE(child<QPushButton>(sheet, "silencePrimary")->isEnabled());

    // The automation API opens another project while the sheet is up.
    const Clip otherTake = clipOf("media/mic.wav");
    // openBundle() makes the new bundle the current one, so from here on the sheet's bundle and
    // the state's differ.
    const auto other = openBundle("Second", {otherTake});
    // Taken after the switch, so these show the effect of pressing "Remove Selected" and nothing
    // else.
    const Project firstBefore = bundle->project();
    const Project secondBefore = other->project();
    QSignalSpy finished(&sheet, &QDialog::finished);
    QTest::mouseClick(child<QPushButton>(sheet, "silencePrimary"), Qt::LeftButton);
    // The sheet closes instead of staying up over a project it does not belong to, and neither
    // project nor the undo stack changes.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(bundle->project(), firstBefore);
    EXPECT_EQ(other->project(), secondBefore);
    EXPECT_EQ(state.undoStack().count(), 0);
}

TEST_F(SilenceRemovalSheetTest, OneRemovalIsOneUndoStep)
{
    // No such movie is ever written. applyRemoval() works from the regions it is given and needs
    // no sound, so the test can choose exact times.
    Clip take = clipOf("media/take.mov");
    take.sourceOut = ProjectTime{20.0};
    const auto bundle = openBundle("Steps", {take});
    std::vector<Region> regions;
    std::set<Uuid> selected;
    // Four regions of one second in a clip of 20 s: cutting 2-3, 6-7, 10-11 and 14-15 leaves 0-2,
    // 3-6, 7-10, 11-14 and 15-20, the five pieces expected below.
    for (const double start : {2.0, 6.0, 10.0, 14.0}) {
        regions.push_back({Uuid::random(), ProjectTime{start}, ProjectTime{start + 1.0}, SilenceDetector::Silence{}});
        selected.insert(regions.back().id);
    }

    EXPECT_EQ(SilenceRemovalSheet::applyRemoval(state, bundle, take.id, regions, selected, true), Outcome::edited);
    ASSERT_EQ(state.undoStack().count(), 1);
    EXPECT_EQ(state.undoStack().undoText(), "Remove Silences");
    // A copy, since undo and redo change the timeline it is compared with later.
    const std::vector<Clip> pieces = bundle->project().timeline.clips;
    ASSERT_EQ(pieces.size(), 5u);
    state.undoStack().undo();
    ASSERT_EQ(bundle->project().timeline.clips.size(), 1u);
    EXPECT_EQ(bundle->project().timeline.clips.front().id, take.id);
    EXPECT_EQ(bundle->project().timeline.clips.front(), take);
    state.undoStack().redo();
    EXPECT_EQ(bundle->project().timeline.clips, pieces);

    // Nothing to do: the sheet stays open and no step is added.
    const Uuid pieceID = pieces.front().id;
    std::set<Uuid> none;
    // Three cases count as nothing to do: no region selected, a clip id that is no longer in the
    // timeline, and a region that would leave nothing of the clip.
    EXPECT_EQ(SilenceRemovalSheet::applyRemoval(state, bundle, pieceID, regions, none, true), Outcome::nothingToDo);
    EXPECT_EQ(SilenceRemovalSheet::applyRemoval(state, bundle, take.id, regions, selected, true), Outcome::nothingToDo)
        << "the clip is gone";
    // The first piece runs from 0 to 2 s and this region from 0 to 30 s, so no part would remain.
    // The clip is kept whole, not deleted.
    const Region everything{Uuid::random(), ProjectTime{0.0}, ProjectTime{30.0}, SilenceDetector::Silence{}};
    EXPECT_EQ(SilenceRemovalSheet::applyRemoval(state, bundle, pieceID, {everything}, {everything.id}, true),
              Outcome::nothingToDo);
    EXPECT_EQ(state.undoStack().count(), 1);
    EXPECT_EQ(bundle->project().timeline.clips, pieces);

    // A locked row keeps the clip whole, and says so.
    bundle->update([](Project& project) {
        // update() changes the project without adding an undo step, which is why the count is
        // still 1 at the end.
        project.timeline.tracks = Timeline::defaultTracks();
        project.timeline.tracks[0].locked = true;
    });
    std::string refusal;
    EXPECT_EQ(SilenceRemovalSheet::applyRemoval(state, bundle, pieceID, regions, none, true, &refusal), Outcome::nothingToDo);
    // With nothing selected the lock does not come into play, so no reason is written.
    EXPECT_EQ(refusal, "");
    // 0.2 to 0.6 s lies well inside the first piece, so this would be a real cut; the lock alone
    // stands in its way.
    const Region early{Uuid::random(), ProjectTime{0.2}, ProjectTime{0.6}, SilenceDetector::Silence{}};
    EXPECT_EQ(SilenceRemovalSheet::applyRemoval(state, bundle, pieceID, {early}, {early.id}, true, &refusal), Outcome::refused);
    EXPECT_EQ(refusal, "The track \"" + bundle->project().timeline.tracks[0].name
                           + "\" is locked. Unlock it to move, trim, split or delete its clips.");
    EXPECT_EQ(state.undoStack().count(), 1);
    EXPECT_EQ(bundle->project().timeline.clips, pieces);
}

TEST_F(SilenceRemovalSheetTest, TheEditorOpensItForTheSelectedClip)
{
    const Clip take = clipOf("media/mic.wav");
    const auto bundle = openSpokenBundle("Editor", take);
    ViewRequests requests;
    EditorWidget editor(state, requests);
    editor.show();
    // The clip is selected before the sheet is asked for, because the editor opens the sheet for
    // whatever clip is selected.
    editor.editorState().setSelectedClipID(take.id);
    editor.editorState().setShowingSilenceSheet(true);
    auto* sheet = qobject_cast<SilenceRemovalSheet*>(editor.silenceSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    clickFillerSwitch(*sheet);
    detect(*sheet);
    ASSERT_EQ(sheet->phase(), Phase::results);
    // This closes the sheet and the editor lets go of it, so `sheet` must not be used after the
    // click.
    QTest::mouseClick(child<QPushButton>(*sheet, "silencePrimary"), Qt::LeftButton);
    EXPECT_EQ(state.undoStack().undoText(), "Remove Silences");
    EXPECT_FALSE(editor.editorState().showingSilenceSheet());
    EXPECT_EQ(editor.silenceSheet(), nullptr);
}

// Every track the user hears decides, at its Audio tab volume, and only within the clip's
// in and out points; the pieces lie end to end, through the clip's ramp too, and with
// ripple on the row closes up.
TEST_F(SilenceRemovalSheetTest, KeepsWhatEitherVoiceSaysAndClosesTheRowWithRipple)
{
    for (const TwoVoiceSilences::Case& c : TwoVoiceSilences::cases()) {
        SCOPED_TRACE(c.name);
        // The case's index, found by pointer distance, gives each case its own bundle folder. This
        // works as long as cases() returns the same container on both calls.
        const auto bundle = openBundle(std::string("Voices ") + std::to_string(&c - TwoVoiceSilences::cases().data()), {});
        ASSERT_TRUE(TwoVoiceSilences::writeRecording(bundle->mediaDirectory() / "take.mov", c));
        // One recording serves four rounds, ramped or not and ripple on or off, since they differ
        // in the timeline and the setting but not in the sound.
        for (const bool ramped : {false, true}) {
            for (const bool rippleOn : {true, false}) {
                SCOPED_TRACE(std::string(ramped ? "ramped" : "one speed") + (rippleOn ? ", ripple on" : ", ripple off"));
                const TwoVoiceTimeline timeline(c, "media/take.mov", ramped);
                // The whole timeline is replaced in each round, so nothing of an earlier round's
                // cuts is left in it.
                bundle->update([&](Project& project) { project.timeline = timeline.project.timeline; });
                // Set before the sheet is built, so the round's value is in place for both the
                // detection and the removal.
                fixture.defaults.setValue(QStringLiteral("velnor.screen.rippleEdit"), rippleOn);

                SilenceRemovalSheet sheet(state, bundle, timeline.take.id);
                sheet.show();
                clickFillerSwitch(sheet);
                // Cut at the tones' own edges: the table is about which track is heard.
                QTest::keyClick(child<QSlider>(sheet, "speechMargin"), Qt::Key_Home);
                EXPECT_EQ(sheet.speechMargin(), 0);
                detect(sheet);
                ASSERT_EQ(sheet.phase(), Phase::results)
                    << child<WrappedText>(sheet, "silenceBannerText")->text().toStdString();
                // Listed and counted: only what lies between the in and out points.
                const QList<SilenceRegionRow*> found = rows(sheet);
                // The kept ranges have silence before, between and after them, which makes one row
                // more than there are ranges: two ranges give three rows.
                ASSERT_EQ(found.size(), static_cast<qsizetype>(c.kept.size() + 1));
                EXPECT_TRUE(found.front()->accessibleName().startsWith("Silence, 0:00.2 to ")) << found.front()->accessibleName().toStdString();
                EXPECT_TRUE(found.back()->accessibleName().endsWith(" to 0:07.4")) << found.back()->accessibleName().toStdString();
                double keptSeconds = 0;
                for (const TwoVoiceSilences::Range& range : c.kept)
                    keptSeconds += range.second - range.first;
                const double selected = text(sheet, "silenceSelectedTime").section('s', 0, 0).toDouble();
                // What is selected must be the used part of the recording less what is kept. The
                // rows span about 0.2 to 7.4 s, roughly 7.2 s, so 3 s of kept sound would leave
                // about 4.2 s. The tolerance absorbs the shortened figure in the label and small
                // errors at the edges.
                EXPECT_NEAR(selected, TwoVoiceSilences::sourceOut - TwoVoiceSilences::sourceIn - keptSeconds, 0.15);

                QTest::mouseClick(child<QPushButton>(sheet, "silencePrimary"), Qt::LeftButton);
                EXPECT_EQ(state.undoStack().undoText(), "Remove Silences");
                timeline.expectRemoved(bundle->project(), c, rippleOn);
                // One undo has to bring back the complete timeline, including any clips that
                // ripple moved. It also clears the edit before the next round.
                state.undoStack().undo();
                EXPECT_EQ(bundle->project().timeline, timeline.project.timeline);
            }
        }
    }
}

// A clip nothing of which is heard has no silence to tell from speech: the sheet says so.
TEST_F(SilenceRemovalSheetTest, AClipNothingOfWhichIsHeardIsNotCut)
{
    // Picked by its position in the table, so reordering cases() would change which recording is
    // used here.
    const TwoVoiceSilences::Case& both = TwoVoiceSilences::cases()[2];
    const auto bundle = openBundle("Unheard", {});
    ASSERT_TRUE(TwoVoiceSilences::writeRecording(bundle->mediaDirectory() / "take.mov", both));
    const struct {
        const char* name;
        bool muted;
        double volume;
        const char* why;
    } cases[] = {{"a muted row", true, 1.0, "its row is muted"}, {"both volumes at 0", false, 0.0, "its volume is 0"}};
    for (const auto& u : cases) {
        SCOPED_TRACE(u.name);
        TwoVoiceTimeline timeline(both, "media/take.mov", false);
        // The recording stays the same and has sound in it; the row's mute flag or the clip's
        // volumes alone decide that none of it is heard.
        timeline.project.timeline.tracks[0].muted = u.muted;
        timeline.project.timeline.clips[0].audio.systemAudioVolume = u.volume;
        timeline.project.timeline.clips[0].audio.micVolume = u.volume;
        bundle->update([&](Project& project) { project.timeline = timeline.project.timeline; });
        SilenceRemovalSheet sheet(state, bundle, timeline.take.id);
        sheet.show();
        clickFillerSwitch(sheet);
        detect(sheet);
        EXPECT_EQ(sheet.phase(), Phase::settings);
        // The full message is compared, because its last part names the cause and differs between
        // the two cases.
        EXPECT_EQ(child<WrappedText>(sheet, "silenceBannerText")->text().toStdString(),
                  std::string("Audio analysis: nothing of the clip is heard \u2014 ") + u.why);
        EXPECT_EQ(bundle->project().timeline, timeline.project.timeline);
    }
}

// Two people speaking, one on each input: the system audio falls silent while the
// microphone talks on. Nothing either of them says is selected for removal.
TEST_F(SilenceRemovalSheetTest, TwoSpeakersKeepEveryWord)
{
    const auto bundle = openBundle("Two speakers", {});
    // The first list is the system audio, the second the microphone. How long the synthesized
    // phrases last is not known beforehand, so the call returns where the words really lie, or
    // nothing if the movie could not be made.
    const std::optional<RecordedVoices> voices = writeRecordingMovie(
        bundle->mediaDirectory() / "talk.mov",
        {SoundStretch::silence(0.8), SoundStretch::speech("welcome to the quarterly review", "slt"),
         SoundStretch::silence(6.0)},
        {SoundStretch::silence(3.2), SoundStretch::speech("thanks, let me share the numbers now", "kal16"),
         SoundStretch::silence(1.5), SoundStretch::speech("that is all from me", "kal16"), SoundStretch::silence(1.0)});
    ASSERT_TRUE(voices);
    Clip take = clipOf("media/talk.mov");
    // The out point falls 0.8 s after the last word, inside the closing second of silence, so the
    // clip still ends with a silence longer than the 0.5 s minimum.
    take.sourceOut = ProjectTime{voices->microphone.back().end + 0.8};
    bundle->update([&](Project& project) {
        project.timeline.tracks = Timeline::defaultTracks();
        project.timeline.clips = {take};
    });

    SilenceRemovalSheet sheet(state, bundle, take.id);
    sheet.show();
    clickFillerSwitch(sheet);
    detect(sheet);
    ASSERT_EQ(sheet.phase(), Phase::results) << child<WrappedText>(sheet, "silenceBannerText")->text().toStdString();
    saveScreenshot(sheet, "silence-two-voices.png");
    const QList<SilenceRegionRow*> found = rows(sheet);
    // The 0.8 s lead-in, the 1.5 s gap between the microphone's phrases and the 0.8 s tail each
    // exceed the minimum duration. The count is a lower bound because the gap between the two
    // speakers depends on the speech.
    ASSERT_GE(found.size(), 3) << "before, between and after the voices";

    QTest::mouseClick(child<QPushButton>(sheet, "silencePrimary"), Qt::LeftButton);
    std::vector<Clip> pieces = bundle->project().timeline.clips;
    // Both speakers' stretches go into one list, so the same check applies whichever input the
    // words came from.
    std::vector<SpokenStretch> spoken = voices->systemAudio;
    spoken.insert(spoken.end(), voices->microphone.begin(), voices->microphone.end());
    for (const SpokenStretch& words : spoken) {
        SCOPED_TRACE(words.text);
        // Every word lies in a piece, up to a window at its edges.
        double covered = 0;
        // Adds up how much of the stretch each piece covers, with zero for pieces that miss it.
        // Words at 3.2 to 5.0 s and pieces 3.1 to 4.0 and 4.0 to 5.2 give 0.8 + 1.0 = 1.8 s, the
        // full length. Both sides are in source time, so it does not matter where the pieces sit
        // on the timeline.
        for (const Clip& piece : pieces)
            covered += std::max(0.0, std::min(piece.sourceOut.seconds, words.end) - std::max(piece.sourceIn.seconds, words.start));
        EXPECT_GE(covered, words.end - words.start - TwoVoiceSilences::edgeTolerance);
    }
}
