/*
 * Drives the captions tab through its own buttons, list and file dialogs, and compares what it
 * shows with what the project stores. Generation mostly runs against fakeCaptions: each accepted
 * press of Generate becomes a numbered call, which the test then gives progress, an answer or an
 * error by that number. The numbers go on counting through a test, also after another clip is
 * opened. Two tests put a real bridge in its place, one with a recogniser held back by a latch.
 * Some drops and cancels can be seen in the log alone, so the fixture collects log lines for the
 * length of each test.
 */
#include "FileDialogAnswer.h"
#include "InspectorFixture.h"

#include "Support/Log.h"
#include "TestSupport/AudioFixtures.h"
#include "UI/Controls/ColorWell.h"
#include "UI/Inspector/CaptionsInspector.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Controls/SegmentedControl.h"
#include "UI/Controls/ToggleSwitch.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <fstream>
#include <latch>
#include <mutex>

#include <unistd.h>

namespace {

// Log lines written while a test runs; the bridge writes some from worker threads.
std::mutex captionsLogMutex;
// Read and written under captionsLogMutex. It outlives the single test, so the fixture empties it
// before each one.
std::vector<std::string> captionsLogLines;
void keepCaptionsLogLine(std::string_view line)
{
    // May run on a worker thread while the test searches the lines. The text is copied, as a view
    // need not outlive the call.
    const std::lock_guard lock(captionsLogMutex);
    captionsLogLines.emplace_back(line);
}
bool captionsLogHas(const std::string& line)
{
    // Compares whole lines, so a caller has to give the full text with its bracketed prefix; part
    // of a line is not found.
    const std::lock_guard lock(captionsLogMutex);
    return std::find(captionsLogLines.begin(), captionsLogLines.end(), line) != captionsLogLines.end();
}

// Makes a caption of two seconds without word timings. The id is random, so two captions made with
// the same time and text are still unequal; tests compare against the object they put in.
Caption captionAt(double time, std::string text)
{
    return Caption{Uuid::random(), ProjectTime{time}, ProjectTime{2}, std::move(text), std::nullopt};
}

CaptionsTrack captionsTrackOf(std::vector<Caption> captions)
{
    // The standard style is also what the tab shows for a clip without a track, so this track with
    // no captions is the base for expected results.
    CaptionsTrack track{std::move(captions), CaptionsStyle::standard()};
    return track;
}

std::string readCaptionsFile(const std::filesystem::path& file)
{
    // Reads the bytes as they are, for an exact comparison with the exported text. A file that
    // cannot be opened gives an empty string instead of an error.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Public: the tables of cases reach the helpers from lambdas.
class CaptionsInspectorTest : public ::testing::Test, public InspectorFixture {
public:
    CaptionsInspectorTest()
    {
        {
            // The inner block gives up the lock before the sink is set. The sink takes the same
            // mutex, which cannot be locked twice by one thread.
            const std::lock_guard lock(captionsLogMutex);
            captionsLogLines.clear();
        }
        Log::setSink(keepCaptionsLogLine);
    }
    // Takes the sink out again, so lines logged after this test are no longer collected.
    ~CaptionsInspectorTest() override { Log::setSink(nullptr); }

    // Opens the clips and then the captions tab, and may be called several times in a test. A
    // failed assertion ends this helper but not the test that called it.
    void openWith(std::vector<Clip> clips)
    {
        openClips(std::move(clips));
        chooseTab(InspectorTab::captions);
        ASSERT_NE(panel(), nullptr);
    }
    // One clip with the given track. An empty optional means a clip without any track, which is
    // not the same as a track without captions: a style change turns the first into the second.
    void openWith(std::optional<CaptionsTrack> captions, const std::string& name = "one")
    {
        Clip clip = sampleClip(name, 0, 0, 10);
        clip.captions = std::move(captions);
        openWith(std::vector<Clip>{clip});
    }
    // Looked up afresh at each call, because choosing another tab destroys the panel and coming
    // back makes a new one. It is null while another tab is shown.
    CaptionsInspector* panel() const { return dynamic_cast<CaptionsInspector*>(view.panel()); }
    const std::optional<CaptionsTrack>& stored(std::size_t index = 0) const { return storedClip(index).captions; }

    QAbstractButton* generateButton() const { return panel()->findChild<QAbstractButton*>(QStringLiteral("captionsGenerate")); }
    void pressGenerate() { QTest::mouseClick(generateButton(), Qt::LeftButton); }
    QAbstractButton* cancelButton() const { return panel()->findChild<QAbstractButton*>(QStringLiteral("captionsCancel")); }
    // Visibility is asked relative to the panel: this tells whether the row itself is hidden,
    // whatever the state of the window around it.
    bool progressRowShown() const { return panel()->findChild<QWidget*>(QStringLiteral("captionsProgressRow"))->isVisibleTo(panel()); }
    // The bar's value (of 1000) and the percentage beside it, when shown.
    std::pair<int, QString> progressShown() const
    {
        // A hidden row gives -1 and an empty text, so it cannot be mistaken for a run that stands
        // at 0%.
        if (!progressRowShown())
            return {-1, {}};
        return {panel()->findChild<QProgressBar*>(QStringLiteral("captionsProgress"))->value(),
                panel()->findChild<QLabel*>(QStringLiteral("captionsProgressText"))->text()};
    }
    QAbstractButton* button(const char* key) const { return control<QAbstractButton>(localizedText(key)); }
    // No run shown: Generate offered, no Cancel, no bar, no message.
    void expectIdle() const
    {
        EXPECT_FALSE(panel()->isGenerating());
        EXPECT_TRUE(generateButton()->isEnabled());
        // The words on the button belong to a label inside it, so they are read there and not from
        // the button's own text.
        EXPECT_EQ(generateButton()->findChild<QLabel*>(QStringLiteral("captionsGenerateText"))->text(),
                  localizedText("captions.generate"));
        EXPECT_FALSE(cancelButton()->isVisibleTo(panel()));
        EXPECT_FALSE(progressRowShown());
        EXPECT_TRUE(errorShown().isEmpty()) << errorShown().toStdString();
    }
    // Gives an empty string both when the line does not exist and when it is hidden with an old
    // text, so a test for "no message" covers both.
    QString errorShown() const
    {
        auto* line = panel()->findChild<QLabel*>(QStringLiteral("inspectorErrorLine"));
        return line && line->isVisibleTo(panel()) ? line->text() : QString();
    }
    bool emptyTextShown() const
    {
        // Finds the label by its text, and the first match decides. If the wording no longer
        // matched, the answer would be false, the same as for a hidden label.
        for (QLabel* label : panel()->findChildren<QLabel*>()) {
            if (label->text() == localizedText("captions.empty"))
                return label->isVisibleTo(panel());
        }
        return false;
    }
    // The rows as listed: "time: text".
    QStringList rows() const
    {
        // A hidden list counts as no rows, whatever its model still holds. The text comes from the
        // accessible role, which carries time and words together, as in "01:15: first words".
        QStringList listed;
        auto* list = panel()->findChild<QListView*>(QStringLiteral("captionsList"));
        if (!list->isVisibleTo(panel()))
            return listed;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            listed << list->model()->index(i, 0).data(Qt::AccessibleTextRole).toString();
        return listed;
    }
    // Gives an empty list for no track and for a track without captions alike. A test that has to
    // tell them apart looks at stored() itself.
    static std::vector<std::string> texts(const std::optional<CaptionsTrack>& track)
    {
        std::vector<std::string> found;
        if (track) {
            for (const Caption& item : track->captions)
                found.push_back(item.text);
        }
        return found;
    }
    void importFile(const std::filesystem::path& file)
    {
        // The answer has to be in place before the click that opens the dialog. Asking it
        // afterwards proves that a dialog did appear.
        FileDialogAnswer answer(FileDialogAnswer::choose(QString::fromStdString(file.string())));
        QTest::mouseClick(button("captions.importLRC"), Qt::LeftButton);
        EXPECT_TRUE(answer.answered());
    }
    QString transcribeError(const char* reasonKey) const
    {
        // The first part is spelled out and the reason is looked up by key, so this matches the
        // whole line on screen.
        return QStringLiteral("Could not generate captions: ") + localizedText(reasonKey);
    }
};

TEST_F(CaptionsInspectorTest, WithoutATrackTheStandardStyleShowsAndExportIsOff)
{
    openWith(std::nullopt);
    EXPECT_TRUE(emptyTextShown());
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(button("captions.exportLRC")->isEnabled());
    // The sole segmented control is looked up by type. Its order is Top, Center, Bottom, so index
    // 2 below is the standard position.
    auto* position = panel()->findChild<SegmentedControl*>();
    ASSERT_EQ(position->count(), 3);
    EXPECT_EQ(position->segment(0)->text(), QStringLiteral("Top"));
    EXPECT_EQ(position->segment(1)->text(), QStringLiteral("Center"));
    EXPECT_EQ(position->segment(2)->text(), QStringLiteral("Bottom"));
    EXPECT_EQ(position->currentIndex(), 2);
    EXPECT_TRUE(control<ToggleSwitch>(localizedText("captions.highlightWord"))->isChecked());
    EXPECT_EQ(row(localizedText("captions.fontSize"))->readout(), QStringLiteral("44 pt"));
    EXPECT_EQ(row(localizedText("captions.maxWidth"))->readout(), QStringLiteral("82%"));
    EXPECT_EQ(panel()->findChild<ColorWell*>()->color(), CaptionsStyle::standard().backgroundColor);
    EXPECT_EQ(generateButton()->accessibleName(), localizedText("captions.generate"));
    // Showing the standard style must not write it: after all these reads the clip still has no
    // track.
    EXPECT_FALSE(stored());
}

TEST_F(CaptionsInspectorTest, AStyleChangeOnAClipWithoutATrackMakesAnEmptyTrackWithThatChange)
{
    // Each case pairs a gesture on the tab with the one style field it should change. The gesture
    // gets the fixture as an argument, as the table is made of lambdas that capture nothing.
    struct Case {
        const char* name;
        std::function<void(CaptionsInspectorTest&)> act;
        std::function<void(CaptionsStyle&)> expected;
    };
    const Case cases[] = {
        {"position", [](CaptionsInspectorTest& t) { QTest::mouseClick(t.panel()->findChild<SegmentedControl*>()->segment(0), Qt::LeftButton); },
         [](CaptionsStyle& s) { s.position = CaptionPosition::top; }},
        {"word highlight", [](CaptionsInspectorTest& t) { QTest::mouseClick(t.control<ToggleSwitch>(localizedText("captions.highlightWord")), Qt::LeftButton); },
         [](CaptionsStyle& s) { s.wordHighlight = false; }},
        {"font size", [](CaptionsInspectorTest& t) { drag(*t.row(localizedText("captions.fontSize"))->slider(), {120}, {16, 120}); },
         [](CaptionsStyle& s) { s.fontSize = 120; }},
        {"width", [](CaptionsInspectorTest& t) { drag(*t.row(localizedText("captions.maxWidth"))->slider(), {0.3}, {0.3, 1.0}); },
         [](CaptionsStyle& s) { s.maxWidthFraction = 0.3; }},
        {"background", [](CaptionsInspectorTest& t) {
             // The assertion leaves this lambda alone; the loop below then compares the stored
             // track and fails there too.
             auto* well = t.panel()->findChild<ColorWell*>();
             QTest::mouseClick(well, Qt::LeftButton);
             ASSERT_NE(well->dialog(), nullptr);
             // The parts 0.2, 0.4 and 0.6 are 51, 102 and 153 of 255, so they come back exact. One
             // half would be 127.5, which has no such step.
             well->dialog()->setCurrentColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.5f));
             well->dialog()->close();
         },
         // The dialog steps in 256ths: an opacity of one half arrives as 128/255.
         [](CaptionsStyle& s) { s.backgroundColor = RGBAColor{0.2, 0.4, 0.6, 128 / 255.0}; }},
    };
    // Each case starts from a clip without a track, so changes do not add up. The loop variable
    // hides the fixture's row() in this block; the gestures still reach it through their argument.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        openWith(std::nullopt);
        row.act(*this);
        // Expects standard style, no captions and the single change. Export stays off, because an
        // empty track has nothing to write.
        CaptionsTrack expected = captionsTrackOf({});
        row.expected(expected.style);
        EXPECT_EQ(stored(), std::optional<CaptionsTrack>(expected));
        EXPECT_FALSE(button("captions.exportLRC")->isEnabled());
        EXPECT_TRUE(everyStepNamed("Captions")) << "each change is a step of the tab";
    }
}

TEST_F(CaptionsInspectorTest, RowsShowMinutesAndSecondsWithoutHours)
{
    // 75.9 seconds is one minute and 15.9, shown as 01:15: the fraction is cut, not rounded up.
    // 3600 seconds stays in minutes as 60:00 and does not become 1:00:00.
    openWith(captionsTrackOf({captionAt(75.9, "first words"), captionAt(3600, "an hour in")}));
    EXPECT_FALSE(emptyTextShown());
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("01:15: first words"), QStringLiteral("60:00: an hour in")}));
    EXPECT_TRUE(button("captions.exportLRC")->isEnabled());
    auto* list = panel()->findChild<QListView*>(QStringLiteral("captionsList"));
    EXPECT_LE(list->height(), 180);

    // Far more rows than fit: the list must stop growing at a height of exactly 180 and still hold
    // all 400 captions.
    std::vector<Caption> many;
    for (int i = 0; i < 400; ++i)
        many.push_back(captionAt(i, "caption number " + std::to_string(i)));
    openWith(captionsTrackOf(many));
    EXPECT_EQ(rows().size(), 400);
    EXPECT_EQ(panel()->findChild<QListView*>(QStringLiteral("captionsList"))->height(), 180);
}

// A misheard word is corrected in the list: the words keep their timings while their number
// stays, and share the caption's time evenly when it changes. Each correction is one step.
TEST_F(CaptionsInspectorTest, ACaptionIsCorrectedInPlaceWithItsWordTimings)
{
    const auto word = [](double start, double duration, std::string text) {
        return CaptionWord{ProjectTime{start}, ProjectTime{duration}, std::move(text)};
    };
    // The gaps between these words are uneven, so timings that were kept can be told from timings
    // that were worked out again.
    Caption first = captionAt(1, "reportedly my god");
    first.words = std::vector<CaptionWord>{word(1, 0.4, "reportedly"), word(1.5, 0.3, "my"), word(2.1, 0.6, "god")};
    Caption second = captionAt(4, "what an idiotic");
    // Three seconds instead of the usual two, so that four words get a round 0.75 seconds each
    // after the correction.
    second.duration = ProjectTime{3};
    second.words = std::vector<CaptionWord>{word(4, 0.5, "what"), word(4.6, 0.5, "an"), word(5.3, 1, "idiotic")};
    const Caption untimed = captionAt(8, "no timings");
    openWith(captionsTrackOf({first, second, untimed}));
    auto* list = panel()->findChild<QListView*>(QStringLiteral("captionsList"));
    ASSERT_NE(list, nullptr);

    // Double-clicks the row, types over its text and presses Return; waits for the step.
    const auto correct = [&](int row, const QString& typed) {
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        // A double-click as the window system delivers it: a click, then the second press.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        auto* editor = list->viewport()->findChild<QLineEdit*>(QStringLiteral("captionEditor"));
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isVisible());
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        // The count is taken before Return, since the correction may be stored after the key press
        // has been handled. The wait ends as soon as the history is longer, or fails after ten
        // seconds.
        const int steps = state.undoStack().count();
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.undoStack().count() > steps; }, 10'000));
    };

    // Three words replace three, so each place keeps its timing: "code" takes over start 2.1 and
    // length 0.6 from "god".
    correct(0, QStringLiteral("reportedly my code"));
    const Caption& fixed = stored()->captions[0];
    EXPECT_EQ(fixed.text, "reportedly my code");
    EXPECT_EQ(fixed.words, (std::vector<CaptionWord>{word(1, 0.4, "reportedly"), word(1.5, 0.3, "my"), word(2.1, 0.6, "code")}));
    EXPECT_EQ(fixed.time, first.time);
    EXPECT_EQ(fixed.duration, first.duration);

    // The spaces around the text are dropped. Three words become four, so the old timings cannot
    // be matched and the caption's time is shared out.
    correct(1, QStringLiteral("  what a nice idea  "));
    const Caption& spread = stored()->captions[1];
    EXPECT_EQ(spread.text, "what a nice idea");
    ASSERT_TRUE(spread.words);
    ASSERT_EQ(spread.words->size(), 4u);
    const char* const spreadWords[] = {"what", "a", "nice", "idea"};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*spread.words)[i].text, spreadWords[i]);
        // The caption runs from 4 to 7 seconds, which puts the four words at 4, 4.75, 5.5 and
        // 6.25. The gaps of the old timings are gone.
        EXPECT_NEAR((*spread.words)[i].start.seconds, 4 + 0.75 * static_cast<double>(i), 1e-9);
        EXPECT_NEAR((*spread.words)[i].duration.seconds, 0.75, 1e-9);
    }

    correct(2, QStringLiteral("some timings"));
    EXPECT_EQ(stored()->captions[2].text, "some timings");
    EXPECT_FALSE(stored()->captions[2].words) << "a caption without word timings gets none";

    EXPECT_EQ(rows()[0], QStringLiteral("00:01: reportedly my code"));
    EXPECT_EQ(state.undoStack().count(), 3);
    // Two undos take back the third and the second correction. The second caption is then equal to
    // the original with its uneven timings, while the first correction stands.
    state.undoStack().undo();
    state.undoStack().undo();
    EXPECT_EQ(stored()->captions[1], second);
    EXPECT_EQ(stored()->captions[0].text, "reportedly my code");
    EXPECT_TRUE(panel()->findChild<QLabel*>(QStringLiteral("captionsCorrectHint"))->isVisibleTo(panel()));
}

TEST_F(CaptionsInspectorTest, TwoQuickPressesRunOneGenerationOnTheClipsAudio)
{
    Clip clip = sampleClip("one", 0, 0, 10);
    clip.sourceAudioPath = "media/voice.wav";
    openWith(std::vector<Clip>{clip});
    pressGenerate();
    pressGenerate();
    // Calls the run directly, past the disabled button. The refusal of a second run must therefore
    // sit in the generation itself and not in the greyed button alone.
    panel()->runGeneration();
    ASSERT_EQ(fakeCaptions.callCount(), 1u);
    // The clip stores a path relative to the bundle, while the recogniser receives it joined to
    // the bundle's folder.
    EXPECT_EQ(fakeCaptions.media(0), folder / "media/voice.wav");
    EXPECT_TRUE(panel()->isGenerating());
    EXPECT_FALSE(generateButton()->isEnabled());
    EXPECT_EQ(generateButton()->findChild<QLabel*>(QStringLiteral("captionsGenerateText"))->text(),
              localizedText("captions.transcribing"));

    fakeCaptions.answer(0, captionsTrackOf({captionAt(1, "hello")}));
    EXPECT_FALSE(panel()->isGenerating());
    EXPECT_TRUE(generateButton()->isEnabled());
    EXPECT_EQ(texts(stored()), std::vector<std::string>{"hello"});

    // Without a sound file the movie is transcribed.
    openWith(std::nullopt);
    pressGenerate();
    ASSERT_EQ(fakeCaptions.callCount(), 2u);
    EXPECT_EQ(fakeCaptions.media(1), folder / storedClip().sourceVideoPath);
    // Answers the open call, so that the test does not end with a run still waiting.
    fakeCaptions.answer(1, captionsTrackOf({}));
}

TEST_F(CaptionsInspectorTest, ACaptionListSurvivesEmptyAnswersAndThrownErrors)
{
    CaptionsTrack existing = captionsTrackOf({captionAt(1, "kept"), captionAt(3, "also kept")});
    existing.style.fontSize = 60;
    openWith(existing);
    pressGenerate();
    fakeCaptions.answer(0, captionsTrackOf({}));
    // The whole track is compared, so the font size of 60 must survive as well as the captions. An
    // empty answer is shown as a message and not stored over existing work.
    EXPECT_EQ(stored(), std::optional<CaptionsTrack>(existing));
    EXPECT_EQ(errorShown(), transcribeError("captions.error.noSpeech"));

    // A new run clears the message; a thrown error shows its own.
    pressGenerate();
    EXPECT_TRUE(errorShown().isEmpty());
    fakeCaptions.fail(1, "the recogniser crashed");
    EXPECT_EQ(stored(), std::optional<CaptionsTrack>(existing));
    EXPECT_EQ(errorShown(), QStringLiteral("Could not generate captions: the recogniser crashed"));
    EXPECT_FALSE(panel()->isGenerating());
    // Neither failed run may leave a step, or an undo would seem to do nothing.
    EXPECT_TRUE(undoNames().empty());

    // On an empty track an empty answer leaves it empty and says nothing.
    openWith(std::nullopt);
    pressGenerate();
    // This is call 2, since the numbers go on after the clip was opened anew.
    fakeCaptions.answer(2, captionsTrackOf({}));
    // Accepts either no track at all or a track without captions; what must not appear is a
    // caption.
    EXPECT_FALSE(stored() && !stored()->captions.empty());
    EXPECT_TRUE(errorShown().isEmpty());
    EXPECT_TRUE(emptyTextShown());
}

TEST_F(CaptionsInspectorTest, AReplacementKeepsTheStyleAndIsOneUndoStep)
{
    CaptionsTrack imported = captionsTrackOf({captionAt(1, "from the file")});
    imported.style.position = CaptionPosition::top;
    openWith(imported);
    pressGenerate();
    // Two captions replace one while the style of the imported track stays, position at the top
    // included.
    CaptionsTrack answer = captionsTrackOf({captionAt(0.5, "generated one"), captionAt(2, "generated two")});
    answer.style.fontSize = 99;   // the answer's style is not taken
    fakeCaptions.answer(0, answer);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->captions, answer.captions);
    EXPECT_EQ(stored()->style, imported.style);
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("00:00: generated one"), QStringLiteral("00:02: generated two")}));
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Generate Captions"});

    // The single undo brings back the old captions together with their style, so the replacement
    // cannot have been split into several steps.
    state.undoStack().undo();
    EXPECT_EQ(stored(), std::optional<CaptionsTrack>(imported));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("00:01: from the file")});
}

TEST_F(CaptionsInspectorTest, AnAnswerLandsInTheClipItWasAskedForOnly)
{
    Clip first = sampleClip("first", 0, 0, 10);
    Clip second = sampleClip("second", 10, 0, 10);
    openWith(std::vector<Clip>{first, second});
    // Kept to prove that selecting another clip reuses this panel. The case below is then about a
    // panel that shows another clip, not about a new one.
    CaptionsInspector* asked = panel();
    pressGenerate();

    // Another selection: the same panel now shows the second clip.
    editor.setSelectedClipID(second.id);
    ASSERT_EQ(panel(), asked);
    // The answer goes to the clip that was selected when Generate was pressed. Going by the
    // present selection would put it into the second clip.
    fakeCaptions.answer(0, captionsTrackOf({captionAt(1, "for the first")}));
    EXPECT_EQ(texts(stored(0)), std::vector<std::string>{"for the first"});
    EXPECT_FALSE(stored(1));
    EXPECT_FALSE(panel()->isGenerating());
    EXPECT_TRUE(emptyTextShown());

    // Another tab: the panel is gone when the answer comes.
    editor.setSelectedClipID(first.id);
    pressGenerate();
    chooseTab(InspectorTab::frame);
    // A widget given up with deleteLater lives on until its deferred delete event is handled.
    // Sending that event here makes sure that the panel is really gone before the answer comes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fakeCaptions.answer(1, captionsTrackOf({captionAt(2, "again the first")}));
    EXPECT_EQ(texts(stored(0)), std::vector<std::string>{"again the first"});
    EXPECT_FALSE(stored(1));
}

TEST_F(CaptionsInspectorTest, AnAnswerForAClipThatIsGoneIsDroppedAndClosingTheProjectCancels)
{
    Clip first = sampleClip("first", 0, 0, 10);
    Clip second = sampleClip("second", 10, 0, 10);
    openWith(std::vector<Clip>{first, second});
    pressGenerate();
    // Removes the clip straight from the project while its run is open, so the answer has nowhere
    // to go.
    bundle().update([&](Project& project) { project.timeline.remove(first.id); });
    // Taken after the removal: the late answer must neither bring the clip back nor change
    // anything else.
    const Project before = project();
    fakeCaptions.answer(0, captionsTrackOf({captionAt(1, "nobody listens")}));
    EXPECT_EQ(project(), before);
    EXPECT_TRUE(captionsLogHas("[ClipAnalyses] Generated captions dropped: clip " + first.id.uuidString() + " was removed"));

    openWith(std::nullopt);
    pressGenerate();
    state.setCurrentBundle(nullptr);
    // Closing the project asks the open run to stop. An answer that still arrives is dropped, and
    // the log line is the trace it leaves.
    EXPECT_TRUE(fakeCaptions.stopRequested(1));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fakeCaptions.answer(1, captionsTrackOf({captionAt(1, "nobody listens")}));
    EXPECT_TRUE(captionsLogHas("[ClipAnalyses] Caption generation cancelled"));
    EXPECT_TRUE(undoNames().empty());
}

TEST_F(CaptionsInspectorTest, AGenerationShowsItsProgressAndCancelRestoresTheTabWithTheProjectUnchanged)
{
    CaptionsTrack existing = captionsTrackOf({captionAt(1, "kept")});
    existing.style.fontSize = 60;
    openWith(existing);
    const Project before = project();
    EXPECT_FALSE(cancelButton()->isVisibleTo(panel()));
    EXPECT_FALSE(progressRowShown());

    pressGenerate();
    ASSERT_EQ(fakeCaptions.callCount(), 1u);
    EXPECT_TRUE(cancelButton()->isVisibleTo(panel()));
    EXPECT_TRUE(cancelButton()->isEnabled());
    EXPECT_EQ(progressShown(), std::make_pair(0, QStringLiteral("0%")));
    // 0.426 fills the bar to 426 of 1000. The text cuts to whole percent and shows 42%, where
    // rounding would give 43%.
    fakeCaptions.progress(0, 0.426);
    EXPECT_EQ(progressShown(), std::make_pair(426, QStringLiteral("42%")));
    // Layouts are brought up to date through queued requests, and handling one can queue another
    // for the layout around it. Two rounds let the picture show the settled layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    screenshot(view, "inspector-captions-generating.png");

    // Idle again at once; the generation stops on its own soon after and changes nothing.
    QTest::mouseClick(cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(fakeCaptions.stopRequested(0));
    // Checked three times below: at once after Cancel, after a late progress report, and after
    // captions that came too late. In each case the project must equal the copy from before the
    // run.
    auto expectIdleAndUnchanged = [&] {
        expectIdle();
        EXPECT_EQ(project(), before);
        EXPECT_EQ(rows(), QStringList{QStringLiteral("00:01: kept")});
        EXPECT_TRUE(undoNames().empty());
    };
    expectIdleAndUnchanged();
    // Cancel frees the tab before the run has ended. This waits for the real end, so the report
    // that follows belongs to a finished run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fakeCaptions.ended(0); }, 60'000));
    fakeCaptions.progress(0, 0.9);   // a report still on its way
    expectIdleAndUnchanged();

    // Captions that come back after a cancel, before the stop was heard, are dropped too.
    pressGenerate();
    QTest::mouseClick(cancelButton(), Qt::LeftButton);
    fakeCaptions.answer(1, captionsTrackOf({captionAt(2, "too late")}));
    expectIdleAndUnchanged();

    // The next generation runs as ever.
    pressGenerate();
    ASSERT_EQ(fakeCaptions.callCount(), 3u);
    EXPECT_EQ(progressShown(), std::make_pair(0, QStringLiteral("0%")));
    fakeCaptions.answer(2, captionsTrackOf({captionAt(3, "generated")}));
    EXPECT_EQ(texts(stored()), std::vector<std::string>{"generated"});
    EXPECT_FALSE(progressRowShown());
}

TEST_F(CaptionsInspectorTest, APanelShownAgainShowsTheRunningGenerationAndCancelsIt)
{
    openWith(std::nullopt);
    pressGenerate();
    fakeCaptions.progress(0, 0.3);
    chooseTab(InspectorTab::frame);
    // Destroys the old panel for certain, so the next report finds no panel that could remember
    // it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fakeCaptions.progress(0, 0.5);   // told while no panel shows it

    chooseTab(InspectorTab::captions);
    ASSERT_NE(panel(), nullptr);
    EXPECT_TRUE(panel()->isGenerating());
    EXPECT_FALSE(generateButton()->isEnabled());
    // The new panel shows 50%, which was reported while no panel existed. The state of a run must
    // therefore be kept outside the panel and read when a panel appears.
    EXPECT_EQ(progressShown(), std::make_pair(500, QStringLiteral("50%")));
    QTest::mouseClick(cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(fakeCaptions.stopRequested(0));
    EXPECT_FALSE(panel()->isGenerating());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fakeCaptions.ended(0); }, 60'000));
    EXPECT_FALSE(stored());
}

// The recogniser's answer and a Cancel race: the answer waits on a worker until the test
// opens the latch, then crosses to the main thread as the real bridge's does. Either the
// Cancel is heard first and nothing lands, or the answer is, and from then until it has
// landed the Cancel is greyed and the bar full: the captions never show beside an
// unfinished "Transcribing… 0%" whose Cancel would change nothing.
TEST_F(CaptionsInspectorTest, ACancelRacingTheAnswerIsObeyedOrGreyed)
{
    // Holds the worker back until the test lets it go. The worker shares ownership of it, so it
    // exists for as long as the worker waits.
    struct Blocked {
        std::latch latch{1};
        void open()
        {
            // Opening may happen twice, in the test and again in the guard at the end. Counting a
            // latch below zero is undefined, hence the look first.
            if (!latch.try_wait())
                latch.count_down();
        }
    };
    const struct {
        const char* name;
        bool cancelFirst;
    } cases[] = {{"Cancel heard before the answer", true}, {"the answer heard before Cancel", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A pool of its own, so the blocked worker holds up no thread of the shared pool and can
        // be waited for by itself.
        QThreadPool recognising;
        auto blocked = std::make_shared<Blocked>();
        // Runs on each way out, also after a failed assertion. Without opening the latch first,
        // the wait for the pool would never end.
        const auto release = qScopeGuard([&] { blocked->open(); recognising.waitForDone(); });
        VelnorBridge::Options options;
        options.transcribe = [&recognising, blocked](const std::filesystem::path&, std::optional<std::string>, std::stop_token,
                                                      LocalWhisper::Progress) {
            return QtConcurrent::run(&recognising, [blocked]() -> Result<CaptionsTrack, LocalWhisperError> {
                blocked->latch.wait();
                return captionsTrackOf({captionAt(1, "raced")});
            });
        };
        VelnorBridge bridge(options);
        // From here on the runs go to this bridge with its held-back recogniser, so the answer
        // takes the real way from worker to main thread.
        fakeCaptions.bridge = &bridge;
        openWith(std::nullopt);
        // The history is compared with this count, so what matters is the steps this case adds:
        // none after a cancel, exactly one when the answer lands.
        const std::size_t stepsBefore = undoNames().size();
        pressGenerate();
        ASSERT_TRUE(panel()->isGenerating());
        EXPECT_EQ(progressShown(), std::make_pair(0, QStringLiteral("0%")));

        if (c.cancelFirst) {
            QTest::mouseClick(cancelButton(), Qt::LeftButton);
            EXPECT_FALSE(panel()->isGenerating());
            // The latch opens after the Cancel was handled, which fixes the order of the two. The
            // answer still arrives and has to be turned away.
            blocked->open();
            // Nothing visible changes when the answer is dropped, so the log line is what to wait
            // for. This case runs first, so the line cannot stem from the other one.
            ASSERT_TRUE(QTest::qWaitFor([] { return captionsLogHas("[ClipAnalyses] Caption generation cancelled"); }, 60'000));
            EXPECT_FALSE(stored() && !stored()->captions.empty());
            EXPECT_EQ(undoNames().size(), stepsBefore);
        } else {
            // The moment the list shows the captions, as a user sees it and clicks.
            bool seen = false;
            // Starts with the failing value, so the check below also fails if the list never
            // showed any captions.
            bool cancelClickable = true;
            std::pair<int, QString> progressThen;
            auto* list = panel()->findChild<QListView*>(QStringLiteral("captionsList"));
            // The handler runs inside the reset of the list, the earliest moment at which a user
            // could see the captions and still find Cancel open to a click.
            const QMetaObject::Connection shown = QObject::connect(list->model(), &QAbstractItemModel::modelReset, [&] {
                // A reset without rows is not the moment looked for, and after the first one with
                // rows later resets must not overwrite what was noted.
                if (seen || list->model()->rowCount() == 0)
                    return;
                seen = true;
                cancelClickable = cancelButton()->isVisibleTo(panel()) && cancelButton()->isEnabled();
                progressThen = progressShown();
                // Clicks although the button should be greyed or hidden. The captions have to land
                // all the same, which the stored text and the one new step prove.
                QTest::mouseClick(cancelButton(), Qt::LeftButton);
            });
            blocked->open();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !panel()->isGenerating(); }, 60'000));
            // The handler refers to local variables of this block, so it is taken off before they
            // go.
            QObject::disconnect(shown);
            ASSERT_TRUE(seen);
            EXPECT_FALSE(cancelClickable);
            EXPECT_NE(progressThen.second, QStringLiteral("0%"));
            // Two states are right at that moment: the row already hidden, given as -1, or the bar
            // full at 1000. Anything between would show captions beside an unfinished run.
            EXPECT_TRUE(progressThen.first == -1 || progressThen.first == 1000) << progressThen.first;
            EXPECT_EQ(texts(stored()), std::vector<std::string>{"raced"});
            EXPECT_EQ(undoNames().size(), stepsBefore + 1);
            EXPECT_EQ(rows(), QStringList{QStringLiteral("00:01: raced")});
        }
        // Idle, whichever came first, with nothing to say.
        expectIdle();
        // The bridge is local to this pass of the loop, so the pointer to it is cleared before the
        // bridge goes.
        fakeCaptions.bridge = nullptr;
    }
}

// The panel stays when another clip is selected: it shows that clip's run or none, never
// the one it showed, and its Cancel stops only the run it shows.
TEST_F(CaptionsInspectorTest, AnotherClipSelectedMidRunShowsItsOwnRunOrNone)
{
    Clip first = sampleClip("first", 0, 0, 10);
    Clip second = sampleClip("second", 10, 0, 10);
    // The second clip has captions of its own, so the list shows at once which clip the panel
    // stands for.
    second.captions = captionsTrackOf({captionAt(4, "the second's own")});
    openWith(std::vector<Clip>{first, second});
    CaptionsInspector* shown = panel();
    pressGenerate();
    fakeCaptions.progress(0, 0.4);
    auto showsIdle = [&](const QStringList& listed) {
        expectIdle();
        EXPECT_EQ(rows(), listed);
    };

    editor.setSelectedClipID(second.id);
    ASSERT_EQ(panel(), shown);
    // The first clip's run goes on at 40%, but none of it may show here: the second clip has no
    // run, so Generate is offered again.
    showsIdle({QStringLiteral("00:04: the second's own")});
    // The button's label changed back in this turn; its layout waits in the queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    screenshot(view, "inspector-captions-other-clip-mid-run.png");

    // The second's own run; back on the first, the first's, where it was.
    pressGenerate();
    ASSERT_EQ(fakeCaptions.callCount(), 2u);
    fakeCaptions.progress(1, 0.7);
    editor.setSelectedClipID(first.id);
    EXPECT_TRUE(panel()->isGenerating());
    EXPECT_EQ(progressShown(), std::make_pair(400, QStringLiteral("40%")));
    QTest::mouseClick(cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(fakeCaptions.stopRequested(0));
    // Cancel on the first clip must leave the second clip's run alone, which goes on to answer
    // below.
    EXPECT_FALSE(fakeCaptions.stopRequested(1));
    // The first clip has no captions, so its idle state comes with no rows.
    showsIdle({});

    editor.setSelectedClipID(second.id);
    EXPECT_TRUE(panel()->isGenerating());
    EXPECT_EQ(progressShown(), std::make_pair(700, QStringLiteral("70%")));
    fakeCaptions.answer(1, captionsTrackOf({captionAt(2, "generated for the second")}));
    showsIdle({QStringLiteral("00:02: generated for the second")});
    EXPECT_EQ(texts(stored(1)), std::vector<std::string>{"generated for the second"});
    EXPECT_FALSE(stored(0));

    // A run that fails while another clip is shown says nothing there.
    editor.setSelectedClipID(first.id);
    pressGenerate();
    editor.setSelectedClipID(second.id);
    // Call 2 belongs to the first clip while the second is shown. The idle check includes an empty
    // error line, so the message must not turn up beside the wrong clip.
    fakeCaptions.fail(2, "the recogniser crashed");
    showsIdle({QStringLiteral("00:02: generated for the second")});
}

TEST_F(CaptionsInspectorTest, AMediaPathOutsideTheBundleIsNeverSent)
{
    Clip clip = sampleClip("one", 0, 0, 10);
    // The path climbs out of the bundle's folder. The run is refused before any call is made, with
    // the message for missing media, and the clip's movie is not used in its place.
    clip.sourceAudioPath = "../../etc/passwd";
    openWith(std::vector<Clip>{clip});
    pressGenerate();
    EXPECT_EQ(fakeCaptions.callCount(), 0u);
    EXPECT_FALSE(panel()->isGenerating());
    EXPECT_EQ(errorShown(), transcribeError("captions.error.noMedia"));
}

TEST_F(CaptionsInspectorTest, ImportReplacesTheCaptionsAndABadFileKeepsItsMessageUntilAGeneration)
{
    CaptionsTrack existing = captionsTrackOf({captionAt(9, "old")});
    existing.style.wordHighlight = false;
    openWith(existing);

    const std::filesystem::path latin1 = dir.path() / "chanson.lrc";
    // The byte E9 is an accented e in Latin-1, but in UTF-8 it opens a longer sequence, which the
    // line break after it cannot continue. The stream is a temporary and closes with this
    // statement, so the file is complete before the import.
    std::ofstream(latin1, std::ios::binary) << "[00:01.00]caf\xE9\n";
    importFile(latin1);
    EXPECT_EQ(stored(), std::optional<CaptionsTrack>(existing));
    const QString message = errorShown();
    EXPECT_EQ(message, QStringLiteral("Could not import the captions: The caption file \"chanson.lrc\" could not be read: "
                                      "it is not UTF-8 text."));

    const std::filesystem::path good = dir.path() / "good.lrc";
    // The lines stand in the wrong order on purpose: the import has to sort them by time.
    std::ofstream(good, std::ios::binary) << "[00:02.00]second\n[00:01.00]first\n";
    importFile(good);
    EXPECT_EQ(texts(stored()), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(stored()->style, existing.style);
    // A good import does not clear the message of the bad one before it. The generation further
    // down does.
    EXPECT_EQ(errorShown(), message);

    const std::filesystem::path nothing = dir.path() / "nothing.lrc";
    // The file can be read but holds a tag and no timed line. That is not an error: the old
    // captions are replaced by none.
    std::ofstream(nothing, std::ios::binary) << "[ti:No lines]\n";
    importFile(nothing);
    EXPECT_TRUE(texts(stored()).empty());
    EXPECT_TRUE(emptyTextShown());

    {
        FileDialogAnswer answer(FileDialogAnswer::cancel);
        QTest::mouseClick(button("captions.importLRC"), Qt::LeftButton);
        EXPECT_TRUE(answer.answered());
    }
    EXPECT_EQ(errorShown(), message);
    pressGenerate();
    EXPECT_TRUE(errorShown().isEmpty());
    // The list is empty by now, so an empty answer stores no captions and adds no step named after
    // a generation.
    fakeCaptions.answer(0, captionsTrackOf({}));
    EXPECT_TRUE(everyStepNamed("Captions")) << "each change is a step of the tab";
}

TEST_F(CaptionsInspectorTest, ExportProposesTheClipsNameAndWritesTheLRCText)
{
    // The times 1.5 and 62 cover a fraction of a second and a full minute in the exported text.
    const CaptionsTrack track = captionsTrackOf({captionAt(1.5, "one"), captionAt(62, "two")});
    openWith(track, "Recording 3");
    QString proposed;
    const std::filesystem::path target = dir.path() / "out.lrc";
    {
        FileDialogAnswer answer([&](QFileDialog& dialog) {
            // Reads the proposed name before choosing another target, since selecting a file
            // replaces the proposal.
            proposed = dialog.selectedFiles().value(0);
            dialog.selectFile(QString::fromStdString(target.string()));
            // accept is protected in QFileDialog but public in QDialog, so the call goes through
            // the base class. It is virtual, and the file dialog's own version still runs.
            static_cast<QDialog&>(dialog).accept();
        });
        QTest::mouseClick(button("captions.exportLRC"), Qt::LeftButton);
        EXPECT_TRUE(answer.answered());
    }
    EXPECT_EQ(QFileInfo(proposed).fileName(), QStringLiteral("Recording 3.lrc"));
    EXPECT_EQ(readCaptionsFile(target), track.toLRC());
    EXPECT_TRUE(errorShown().isEmpty());

    // Places that cannot be written to. A read-only folder stops everyone but root, and the
    // tests may run as root; a missing folder and a file in the way stop root too.
    const std::filesystem::path locked = dir.path() / "locked";
    std::filesystem::create_directories(locked);
    // Reading and entering stay allowed, writing does not, so creating a file inside has to fail
    // for an ordinary user.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    std::ofstream(dir.path() / "plain", std::ios::binary) << "a file, not a folder";
    struct Case {
        const char* name;
        std::filesystem::path destination;
    };
    std::vector<Case> cases = {{"a missing folder", dir.path() / "missing" / "out.lrc"},
                               {"a file in the way", dir.path() / "plain" / "out.lrc"}};
    // Asks the system whether the folder can really not be written to. For root the answer is that
    // it can, and the case is left out because the export would succeed.
    if (::access(locked.c_str(), W_OK) != 0)
        cases.push_back({"a read-only folder", locked / "out.lrc"});
    for (const Case& unwritable : cases) {
        SCOPED_TRACE(unwritable.name);
        {
            FileDialogAnswer answer([&](QFileDialog& dialog) {
                dialog.selectFile(QString::fromStdString(unwritable.destination.string()));
                static_cast<QDialog&>(dialog).accept();
            });
            QTest::mouseClick(button("captions.exportLRC"), Qt::LeftButton);
            EXPECT_TRUE(answer.answered());
        }
        // A failed export must leave no file behind, must name the file in its message, and must
        // leave the clip's captions alone.
        EXPECT_FALSE(std::filesystem::exists(unwritable.destination));
        EXPECT_TRUE(errorShown().startsWith(
            QStringLiteral("Could not export the captions: The caption file \"out.lrc\" could not be written")))
            << errorShown().toStdString();
        EXPECT_EQ(stored(), std::optional<CaptionsTrack>(track));
    }
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);

    // The message stays through a good export; a cancel writes nothing and says nothing.
    const QString message = errorShown();
    // Removes the first export, so the file read below can only come from the second one.
    std::filesystem::remove(target);
    {
        FileDialogAnswer answer(FileDialogAnswer::choose(QString::fromStdString(target.string())));
        QTest::mouseClick(button("captions.exportLRC"), Qt::LeftButton);
        EXPECT_TRUE(answer.answered());
    }
    EXPECT_EQ(readCaptionsFile(target), track.toLRC());
    EXPECT_EQ(errorShown(), message);
    std::filesystem::remove(target);
    {
        FileDialogAnswer answer(FileDialogAnswer::cancel);
        QTest::mouseClick(button("captions.exportLRC"), Qt::LeftButton);
        EXPECT_TRUE(answer.answered());
    }
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(errorShown(), message);
}

TEST_F(CaptionsInspectorTest, TheRealBridgeListsTheWordsOfASpokenClip)
{
    // The bridge as the editor has it: the recogniser on this machine, Carrowen only when
    // that finds nothing.
    VelnorBridge bridge;
    // Sends the runs to the real bridge from here on, so this test depends on a recogniser that
    // works on the machine.
    fakeCaptions.bridge = &bridge;
    Clip clip = sampleClip("spoken", 0, 0, 10);
    clip.sourceAudioPath = "media/voice.wav";
    openWith(std::vector<Clip>{clip});
    const std::string sentence = "please open the file and start recording now";
    // The sentence is spoken into the very file the clip names as its sound. It has to be there
    // before Generate is pressed, and without it the test has nothing to check.
    ASSERT_TRUE(writeSpokenWav(sentence, folder / "media/voice.wav"));

    pressGenerate();
    EXPECT_TRUE(panel()->isGenerating());
    // Recognition takes what it takes on a loaded machine; the wait ends when the run does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel()->isGenerating(); }, 600'000));
    EXPECT_TRUE(errorShown().isEmpty()) << errorShown().toStdString();
    ASSERT_TRUE(stored());
    std::string recognised;
    // Joins the captions with single spaces, so it does not matter how the recogniser split the
    // sentence into captions.
    for (const std::string& text : texts(stored()))
        recognised += (recognised.empty() ? "" : " ") + text;
    // tolower is undefined for negative values, which a plain char can hold for bytes beyond
    // ASCII, hence the unsigned parameter.
    std::transform(recognised.begin(), recognised.end(), recognised.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The sentence has eight words, so a rate of 0.25 allows two wrong words; a third would give
    // 0.375 and fail. An exact match would tie the test to one recogniser.
    EXPECT_LE(wordErrorRate(sentence, recognised), 0.25) << recognised;
    EXPECT_EQ(rows().size(), static_cast<qsizetype>(stored()->captions.size()));
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Generate Captions"});
    // The button's label changed back in the last turn; its layout waits in the queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    screenshot(view, "inspector-captions-generated.png");
}

TEST_F(CaptionsInspectorTest, Screenshot)
{
    // Takes a short caption, one too long for a single line and one past the first minute, so the
    // picture shows the different kinds of row together.
    openWith(captionsTrackOf({captionAt(0.8, "Welcome to the quarterly product walkthrough."),
                      captionAt(4.2, "Today we look at the new export queue, the colour grading tools and the way captions "
                                   "are generated from your recording."),
                      captionAt(75.9, "Let's begin.")}));
    screenshot(view, "inspector-captions.png");
}

} // namespace
