/*
 * Checks the import of video and sound files into a project, from the wording of its errors to the
 * clips it leaves on the timeline. MediaFiles makes real media with ffmpeg in a temporary folder,
 * and ImportTest passes them as local URLs to an AppState, waiting for each coroutine to end. The
 * tests then look at the project, the undo stack, the bundle's media folder and the last error.
 * Most of them open a project first, because project() reads the current bundle. The last test
 * stands apart and covers the folders in which the file dialogs start.
 */
#include "TestSupport/AppFixtures.h"
#include "TestSupport/FakeFileManager.h"
#include "App/UserFolders.h"

#include "TestSupport/FfmpegTool.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

QUrl localURL(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

// The file's content byte for byte, so that a copy can be compared with its source. A file that
// cannot be opened gives an empty string.
std::string bytesOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The media a test imports, made with the ffmpeg tool in a folder of its own.
struct MediaFiles {
    TempDir dir;

    // Half of the length goes to each colour: the default of 2 s is 1 s of red and then 1 s of
    // blue. The name may have an audio extension, as with "silent.m4a", to get a picture without
    // sound.
    std::filesystem::path colorMovie(const std::string& name, const std::string& size = "160x90", double seconds = 2)
    {
        const std::filesystem::path made = dir / name;
        // Written under a name the tool knows, then renamed: "Clip.MOV" or "x.m4a" would not
        // choose the muxer.
        const std::filesystem::path written = dir / (name + ".tmp.mp4");
        EXPECT_TRUE(makeColorMovie(written.string(), {"red", "blue"}, size, seconds / 2));
        std::filesystem::rename(written, made);
        return made;
    }
    std::filesystem::path tone(const std::string& name, const std::string& codec, double seconds = 1.5)
    {
        const std::filesystem::path made = dir / name;
        // The prefix goes in front so that the extension stays last and ffmpeg can choose the
        // muxer from it: ".mp3" is written as "tmp.mp3".
        const std::filesystem::path written = dir / ("tmp" + name);
        EXPECT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=" + std::to_string(seconds), "-c:a",
                               codec, written.string()}));
        std::filesystem::rename(written, made);
        return made;
    }
    // Silence, mono at 48 kHz. With 0 seconds it gives a WAV file that holds no sound.
    std::filesystem::path wav(const std::string& name, double seconds)
    {
        const std::filesystem::path made = dir / name;
        EXPECT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono", "-t", std::to_string(seconds), made.string()}));
        return made;
    }
    std::filesystem::path text(const std::string& name)
    {
        std::ofstream(dir / name) << "this is not a movie\n";
        return dir / name;
    }
};

// The process may not write files larger than `bytes` while it exists; a write beyond
// fails with EFBIG instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Ignored before the limit is lowered: the default action of SIGXFSZ ends the process,
        // while an ignored one lets the write return its error.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        // Only the soft limit goes down. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        // The reverse of the constructor's order, so that the signal stays ignored until the old
        // limit is back.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// Three clips on two tracks; the latest ends at 12.5 s (on track 0), another on track 1.
Project projectEndingAt12_5()
{
    // Clip "b" sets the end: it starts at 5 s and lasts 7.5 s, which gives 12.5 s. Clip "c" on
    // track 1 starts at 2 s and ends at 5 s.
    Project project = sampleProject("Twelve and a half");
    project.timeline.clips = {sampleClip("a", 0, 0, 5), sampleClip("b", 5, 0, 7.5), sampleClip("c", 2, 0, 3, 1, 1)};
    return project;
}

class ImportTest : public ::testing::Test, protected AppFixture {
protected:
    // The folder is only named here, not created. The test without an open project relies on that
    // to show that a refused file leaves nothing on disk.
    ImportTest() { state.setRecordingsRootDirectory(dir.path() / "Recordings"); }

    void openProject(Project project) { state.openProject(makeBundle("Import", std::move(project))); }
    // Needs an open project, since currentBundle() is null without one. The reference reads the
    // live project, so a test that wants the state before a change takes a copy.
    const Project& project() const { return state.currentBundle()->project(); }

    // Runs the event loop until the import's coroutine has ended, so the tests can look at the
    // outcome on their next line.
    Result<void, ImportFailure> importVideo(const std::filesystem::path& file)
    {
        return QCoro::waitFor(state.importVideo(localURL(file)));
    }
    Result<void, ImportFailure> importAudio(const std::filesystem::path& file, double playhead = 0)
    {
        return QCoro::waitFor(state.importAudio(localURL(file), ProjectTime{playhead}));
    }

    // Built from the environment of AppFixture, a base class and so made before this member and
    // destroyed after it.
    AppState state{environment()};
    MediaFiles files;
};

TEST(ImportErrorTest, MessagesNameTheFileFirst)
{
    using Code = ImportError::Code;
    // The error's third field is the variable part of the message: the list of formats, the reason
    // the media failed to load or the reason the copy failed. The other codes leave it empty.
    struct Case {
        ImportError error;
        std::string message;
    };
    const Case cases[] = {
        {{Code::unsupportedFormat, "movie.avi", "MOV, MP4, M4V, MKV"},
         "movie.avi \u2014 unsupported format. Try converting to MOV, MP4, M4V, MKV."},
        {{Code::fileMissing, "Gone.MOV", ""}, "Gone.MOV \u2014 file not found on disk."},
        {{Code::invalidAsset, "song.wav", "File is not a playable audio asset."},
         "song.wav \u2014 couldn't load as media: File is not a playable audio asset.\n\nTry converting to MP4 or MOV."},
        {{Code::noVideoTrack, "talk.mp4", ""}, "talk.mp4 \u2014 file contains no video track."},
        {{Code::noAudioTrack, "silent.m4a", ""}, "silent.m4a \u2014 file contains no audio track."},
        {{Code::copyFailed, "big.mkv", "File too large"}, "big.mkv \u2014 couldn't copy into project: File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.error.userFacingMessage(), c.message);
        EXPECT_EQ((ImportFailure{c.error}).description(), c.message);
    }
    // A failure that is no ImportError carries its own text, which comes through unchanged and
    // without a file name.
    EXPECT_EQ((ImportFailure{std::string("Could not create the folder")}).description(), "Could not create the folder");
}

// Every way a single file is refused, each leaving the project and the undo history as
// they were and isImporting false; the checks on the name and the location never even
// raise it.
TEST_F(ImportTest, EveryRefusalHasItsMessageAndChangesNothing)
{
    openProject(projectEndingAt12_5());
    std::filesystem::create_directories(files.dir / "folder.mov");
    const std::filesystem::path fifo = files.dir / "pipe.wav";
    // Opening a FIFO to read blocks until somebody writes to it, and nobody does here, so an
    // import that opened it this way would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path device = files.dir / "zero.wav";
    // The link has an ordinary name and leads to a device that can be read without end, so the
    // check has to look at the link's target.
    std::filesystem::create_symlink("/dev/zero", device);
    // Made before any limit is set, since a child process such as ffmpeg inherits the limit on
    // file sizes.
    const std::filesystem::path big = files.colorMovie("big.mkv", "320x180", 4);

    struct Case {
        const char* name;
        // A function, so that the import starts inside the loop, once the signal is being watched,
        // and the size limit applies to its own case alone.
        std::function<Result<void, ImportFailure>()> run;
        std::string message;
        // Whether the refusal comes after isImporting was raised. If so, the signal must come
        // exactly twice, with true and then false; if not, it must not come at all.
        bool raisesImporting;
    };
    const std::string dash = " \u2014 ";
    const std::string hint = "\n\nTry converting to MP4 or MOV.";
    const Case cases[] = {
        {"an extension of neither kind, not even on disk", [&] { return importVideo(files.dir / "movie.avi"); },
         "movie.avi" + dash + "unsupported format. Try converting to MOV, MP4, M4V, MKV.", false},
        {"a video extension as audio", [&] { return importAudio(files.colorMovie("clip.mov")); },
         "clip.mov" + dash + "unsupported format. Try converting to MP3, M4A, WAV, AIFF, FLAC.", false},
        {"no file there", [&] { return importVideo(files.dir / "Gone.MOV"); },
         "Gone.MOV" + dash + "file not found on disk.", false},
        {"a web address", [&] { return QCoro::waitFor(state.importVideo(QUrl("https://example.com/clip.mp4"))); },
         "clip.mp4" + dash + "file not found on disk.", false},
        {"text with a movie's extension", [&] { return importVideo(files.text("notes.mp4")); },
         "notes.mp4" + dash + "couldn't load as media: Could not open: Invalid data found when processing input" + hint, true},
        {"a folder", [&] { return importVideo(files.dir / "folder.mov"); },
         "folder.mov" + dash + "couldn't load as media: File is not a playable video asset." + hint, true},
        {"a FIFO, never opened", [&] { return importAudio(fifo); },
         "pipe.wav" + dash + "couldn't load as media: File is not a playable audio asset." + hint, true},
        {"a device behind a link", [&] { return importAudio(device); },
         "zero.wav" + dash + "couldn't load as media: File is not a playable audio asset." + hint, true},
        {"sound without a picture as video", [&] { return importVideo(files.tone("talk.mp4", "aac")); },
         "talk.mp4" + dash + "file contains no video track.", true},
        {"a picture without sound as audio", [&] { return importAudio(files.colorMovie("silent.m4a")); },
         "silent.m4a" + dash + "file contains no audio track.", true},
        {"sound of no length", [&] { return importAudio(files.wav("empty.wav", 0)); },
         "empty.wav" + dash + "couldn't load as media: File has zero duration." + hint, true},
        {"a copy that cannot be written",
         [&] {
             // Lives until the result of importVideo has been made, so it covers the whole import
             // and is lifted before the next case runs.
             const FileSizeLimit limit(4096);
             return importVideo(big);
         },
         "big.mkv" + dash + "couldn't copy into project: File too large", true},
    };
    const Project before = project();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<bool> importing;
        const QMetaObject::Connection watched =
            QObject::connect(&state, &AppState::isImportingChanged, [&] { importing.push_back(state.isImporting()); });
        const Result<void, ImportFailure> imported = c.run();
        // The lambda holds a reference to this round's vector, so it must be gone before the
        // vector is.
        QObject::disconnect(watched);
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.error().description(), c.message);
        const std::vector<bool> expected = c.raisesImporting ? std::vector<bool>{true, false} : std::vector<bool>{};
        EXPECT_EQ(importing, expected);
        EXPECT_EQ(project(), before);
        EXPECT_EQ(state.undoStack().count(), 0);
    }
    // Nothing was copied, not even in part.
    EXPECT_TRUE(std::filesystem::is_empty(state.currentBundle()->mediaDirectory()));
}

TEST_F(ImportTest, AVideoIsCopiedUnderItsClipsIdAndNamedAfterTheFile)
{
    openProject(sampleProject("Empty"));
    // The upper-case extension is deliberate: the copy's path below ends in ".mov", while the
    // clip's name keeps its capital.
    const std::filesystem::path source = files.colorMovie("Clip.MOV");
    ASSERT_TRUE(importVideo(source));

    ASSERT_EQ(project().timeline.clips.size(), 1u);
    const Clip& clip = project().timeline.clips.front();
    EXPECT_EQ(clip.name, "Clip");
    EXPECT_EQ(clip.sourceVideoPath, "media/imported-" + clip.id.uuidString() + ".mov");
    EXPECT_EQ(bytesOf(state.currentBundle()->folder() / clip.sourceVideoPath), bytesOf(source));
    EXPECT_TRUE(std::filesystem::exists(source)) << "the source stays where it was";
    // No ".part" file may be left beside the finished copy.
    EXPECT_FALSE(std::filesystem::exists(state.currentBundle()->folder() / (clip.sourceVideoPath + ".part")));
    EXPECT_EQ(clip.sourceAudioPath, std::nullopt);
    EXPECT_EQ(clip.sourceCursorPath, std::nullopt);
    EXPECT_EQ(clip.trackIndex, 0);
    EXPECT_EQ(clip.timelineStart.seconds, 0);
    EXPECT_EQ(clip.sourceIn.seconds, 0);
    EXPECT_NEAR(clip.sourceOut.seconds, 2.0, 0.05);
    EXPECT_EQ(clip.sourceSize, (Size{160, 90}));
    EXPECT_EQ(clip.speed, 1);
    // A new clip's settings with the project's looks.
    Clip expected = sampleClip("Clip", 0, 0, clip.sourceOut.seconds);
    // The id and the path differ from run to run and are taken from the clip, as is the measured
    // length above. They were checked on their own, so this comparison is about all the other
    // fields.
    expected.id = clip.id;
    expected.sourceVideoPath = clip.sourceVideoPath;
    expected.sourceSize = Size{160, 90};
    EXPECT_EQ(clip, expected);
    EXPECT_EQ(state.screen(), AppScreen::editor);
    EXPECT_FALSE(state.isImporting());
}

TEST_F(ImportTest, ARotatedMovieHasItsSizeTurned)
{
    openProject(sampleProject("Rotated"));
    const std::filesystem::path stored = files.colorMovie("stored.mp4");
    const std::filesystem::path turned = files.dir / "turned.mov";
    // The stream is copied, not encoded again, so the stored picture is still 160x90 and only the
    // rotation tag asks for 90x160.
    ASSERT_TRUE(runFfmpeg({"-i", stored.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90", turned.string()}));
    ASSERT_TRUE(importVideo(turned));
    EXPECT_EQ(project().timeline.clips.front().sourceSize, (Size{90, 160}));
}

// A video starts where the timeline ends, on any track, wherever the editor's playhead is;
// sound starts at the playhead on the first music track, which the first sound import
// appends when there is none.
TEST_F(ImportTest, VideosStartAtTheEndOfTheTimelineAndSoundAtThePlayhead)
{
    struct Case {
        const char* name;
        Project project;
        MediaKind kind;
        double playhead;
        // The expected start and track index of the new clip, and the number of tracks once it is
        // in. With sound at 3.25 s and no need for a new track, that is 3.25, 2 and 3.
        double start;
        std::size_t tracksAfter;
        std::int64_t track;
    };
    Project noMusic = projectEndingAt12_5();
    noMusic.timeline.tracks.pop_back();   // "Video 1", "Audio"
    // No tracks at all, so the video import has to add the one its clip lies on.
    Project empty = sampleProject("Empty");
    empty.timeline.tracks.clear();
    const Case cases[] = {
        {"video on an empty timeline", sampleProject("Empty"), MediaKind::video, 3, 0, 3, 0},
        {"video after clips ending at 12.5 s", projectEndingAt12_5(), MediaKind::video, 3, 12.5, 3, 0},
        {"sound onto the music track at the playhead", projectEndingAt12_5(), MediaKind::audio, 3.25, 3.25, 3, 2},
        {"sound without a music track", noMusic, MediaKind::audio, 0, 0, 3, 2},
        {"sound past the last clip", projectEndingAt12_5(), MediaKind::audio, 20, 20, 3, 2},
        {"video without any track", empty, MediaKind::video, 0, 0, 1, 0},
    };
    // One file of each kind serves all the rounds, as an import copies its source and leaves it in
    // place.
    const std::filesystem::path movie = files.colorMovie("movie.mp4");
    const std::filesystem::path sound = files.tone("tone.m4a", "aac");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openProject(c.project);
        ASSERT_TRUE(c.kind == MediaKind::video ? importVideo(movie) : importAudio(sound, c.playhead));
        const Timeline& timeline = project().timeline;
        ASSERT_EQ(timeline.clips.size(), c.project.timeline.clips.size() + 1);
        // The new clip is appended to the list, whatever its place in time.
        const Clip& clip = timeline.clips.back();
        // Compared exactly: 12.5, 3.25 and the whole numbers have exact binary values.
        EXPECT_EQ(clip.timelineStart.seconds, c.start);
        EXPECT_EQ(clip.trackIndex, c.track);
        EXPECT_EQ(timeline.tracks.size(), c.tracksAfter);
        if (c.kind == MediaKind::audio) {
            EXPECT_EQ(timeline.tracks[2].kind, Timeline::TrackKind::music);
            EXPECT_EQ(clip.name, "tone");
            // A sound clip has no picture, hence the empty video path and the size of 0 by 0
            // below.
            EXPECT_EQ(clip.sourceVideoPath, "");
            EXPECT_EQ(clip.sourceAudioPath, "media/audio-" + clip.id.uuidString() + ".m4a");
            EXPECT_EQ(clip.sourceSize, (Size{0, 0}));
            EXPECT_NEAR(clip.sourceOut.seconds, 1.5, 0.05);
        }
    }
    // The first sound import appends the music track, the next ones use it, each after the
    // one already at the playhead rather than on top of it.
    openProject(noMusic);
    // The same playhead each time. With sounds of about 1.5 s the clips start at 2 s, about 3.5 s
    // and about 5 s.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(importAudio(sound, 2));
    const Timeline& timeline = project().timeline;
    EXPECT_EQ(timeline.tracks.size(), 3u);
    const std::vector<Clip> sounds = timeline.clipsInTrack(2);
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_EQ(sounds[0].timelineStart.seconds, 2);
    // Each start is worked out from the previous clip's own duration, as the encoded length need
    // not be exactly 1.5 s.
    for (std::size_t i = 1; i < sounds.size(); ++i)
        EXPECT_DOUBLE_EQ(sounds[i].timelineStart.seconds,
                         sounds[i - 1].timelineStart.seconds + sounds[i - 1].timelineDuration().seconds);
}

TEST_F(ImportTest, NamesWithoutABaseTakeTheKindsStandIn)
{
    openProject(projectEndingAt12_5());
    // std::filesystem sees ".mkv" as a name without an extension, yet the import must still take
    // it for a video.
    ASSERT_TRUE(importVideo(files.colorMovie(".mkv")));
    ASSERT_TRUE(importAudio(files.tone(".mp3", "libmp3lame")));
    ASSERT_TRUE(importAudio(files.tone("take.two.flac", "flac")));
    const std::vector<Clip>& clips = project().timeline.clips;
    ASSERT_EQ(clips.size(), 6u);
    EXPECT_EQ(clips[3].name, "Imported 4");
    EXPECT_EQ(clips[4].name, "Music");
    EXPECT_EQ(clips[5].name, "take.two");
}

// Each import is one undo step, so undoing an earlier edit never drops a new clip; its
// copy stays in the bundle.
TEST_F(ImportTest, AnEditAndAnImportAreUndoneInOrder)
{
    openProject(projectEndingAt12_5());
    const Project original = project();
    // Moves clip "a" from 0 to 1 s, an edit that can be told apart from the import on the undo
    // stack.
    ASSERT_TRUE(state.session().edit("Move Clip", [](Project& p) { p.timeline.clips.front().timelineStart.seconds += 1; }));
    const Project moved = project();
    ASSERT_TRUE(importVideo(files.colorMovie("clip.mp4")));
    EXPECT_EQ(state.undoStack().undoText(), "Import Media");
    // A copy of the string, since the clip it comes from leaves the project with the undo below.
    const std::string copy = project().timeline.clips.back().sourceVideoPath;

    state.undoStack().undo();
    EXPECT_EQ(project(), moved);
    EXPECT_EQ(state.undoStack().undoText(), "Move Clip");
    // The redo brings back a clip with this same path, so the file has to outlive the undo.
    EXPECT_TRUE(std::filesystem::exists(state.currentBundle()->folder() / copy));
    state.undoStack().undo();
    EXPECT_EQ(project(), original);
    state.undoStack().redo();
    state.undoStack().redo();
    EXPECT_EQ(project().timeline.clips.back().sourceVideoPath, copy);
}

TEST_F(ImportTest, WithNoProjectOpenAValidFileMakesOne)
{
    state.setScreen(AppScreen::welcome);
    // The file is checked before a project is made for it: neither a bundle nor the recordings
    // folder may appear.
    ASSERT_FALSE(importVideo(files.text("bad.mp4")));
    EXPECT_EQ(state.currentBundle(), nullptr) << "an invalid file makes no project";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Recordings"));

    ASSERT_TRUE(importVideo(files.colorMovie("first.mp4")));
    ASSERT_NE(state.currentBundle(), nullptr);
    const std::filesystem::path bundle = state.currentBundle()->folder();
    EXPECT_EQ(bundle.parent_path(), dir.path() / "Recordings");
    // A test for the prefix only, as the rest of the name is not fixed.
    EXPECT_EQ(bundle.filename().string().rfind("Recording ", 0), 0u);
    EXPECT_EQ(project().timeline.clips.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(bundle / "project.json"));
    ASSERT_EQ(recents.projects().size(), 1u);
    EXPECT_EQ(recents.projects().front().bundlePath, bundle);
    // Making the project does not switch the screen by itself.
    EXPECT_EQ(state.screen(), AppScreen::welcome);
}

TEST_F(ImportTest, ABatchStopsAtItsFirstFailure)
{
    openProject(sampleProject("Batch"));
    // The second file was never made, while the third is a valid movie, so its absence from the
    // timeline can only come from the batch stopping.
    const QList<QUrl> urls{localURL(files.colorMovie("one.mp4")), localURL(files.dir / "two.mov"),
                           localURL(files.colorMovie("three.mp4"))};
    QCoro::waitFor(state.importVideos(urls));

    ASSERT_EQ(project().timeline.clips.size(), 1u);
    EXPECT_EQ(project().timeline.clips.front().name, "one");
    ASSERT_TRUE(state.lastError());
    EXPECT_EQ(state.lastError()->title, "Couldn't import file");
    EXPECT_EQ(state.lastError()->message, "two.mov \u2014 file not found on disk.");
    EXPECT_EQ(actionTitles(*state.lastError()), (std::vector<std::string>{"Choose a different file", "Reveal in File Manager"}));
    EXPECT_FALSE(state.isImporting());

    // The buttons: the dialog of the same kind, and the missing file shown in the file manager.
    importDialogs.files = {};
    state.lastError()->recoveryActions[0].handler();
    EXPECT_EQ(importDialogs.asked, std::vector<MediaKind>{MediaKind::video});
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.isRegistered());
    // Listens before the button's handler runs, so that the signal cannot be missed.
    QSignalSpy shown(&fileManager, &FakeFileManager::itemsShown);
    state.lastError()->recoveryActions[1].handler();
    ASSERT_TRUE(waitForSignal(shown));
    EXPECT_EQ(fileManager.shown.front(), QStringList{localURL(files.dir / "two.mov").toString(QUrl::FullyEncoded)});
}

TEST_F(ImportTest, AFailureBelowTheImportIsShownWithTheKindsHint)
{
    openProject(sampleProject("No media folder"));
    const std::filesystem::path media = state.currentBundle()->mediaDirectory();
    // Works because the folder is still empty; remove() does not delete a folder with content. The
    // plain file put in its place makes creating the folder fail, an error that is no ImportError.
    std::filesystem::remove(media);
    std::ofstream(media) << "a file where the folder should be";

    struct Case {
        MediaKind kind;
        std::filesystem::path file;
        std::string hint;
    };
    const Case cases[] = {
        {MediaKind::video, files.colorMovie("clip.mp4"), "Try converting the file to MP4 or MOV."},
        {MediaKind::audio, files.tone("tone.m4a", "aac"), "Try converting the file to MP3, M4A, or WAV."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        // The list grows with each dialog asked for, so it has to be emptied for the comparison
        // with a single kind.
        importDialogs.asked.clear();
        QCoro::waitFor(c.kind == MediaKind::video ? state.importVideos({localURL(c.file)})
                                                  : state.importAudios({localURL(c.file)}, ProjectTime{0}));
        ASSERT_TRUE(state.lastError());
        // A reference into the current error, read in full before the recovery handler runs.
        const std::string& message = state.lastError()->message;
        const std::string name = c.file.filename().string();
        // Only the beginning and the end are compared, because the reason after the colon is the
        // system's own text.
        EXPECT_EQ(message.rfind(name + " \u2014 Could not create the folder \"" + media.string() + "\": ", 0), 0u) << message;
        EXPECT_TRUE(message.ends_with("\n\n" + c.hint)) << message;
        state.lastError()->recoveryActions[0].handler();
        EXPECT_EQ(importDialogs.asked, std::vector<MediaKind>{c.kind});
    }
    EXPECT_TRUE(project().timeline.clips.empty());
}

// The dialogs' folders: the desktop's Videos, Music and Pictures under the home folder where
// they exist, else the home folder itself.
TEST(UserFolders, TheDesktopsFolderOfTheKindElseHome)
{
    TempDir home;
    // HOME belongs to the whole process, so it is put back at the end. The checks in between are
    // EXPECTs, which let the test go on to that line when they fail.
    const QByteArray before = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    const QString root = QString::fromStdString(home.path().string());
    std::filesystem::create_directories(home.path() / "Videos");
    std::filesystem::create_directories(home.path() / "Pictures");
    EXPECT_EQ(userFolder(UserFolder::videos), root + "/Videos");
    EXPECT_EQ(userFolder(UserFolder::pictures), root + "/Pictures");
    EXPECT_EQ(userFolder(UserFolder::music), QDir::homePath()) << "no Music folder";
    qputenv("HOME", before);
}

} // namespace
