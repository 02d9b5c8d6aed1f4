/*
 * Brings movies and sounds from disk into a project by checking the URL, probing the media,
 * copying the file into the project bundle and adding a clip that points at the copy. The single,
 * batch and file dialog entry points all lead to importMedia. Probing and copying run on worker
 * threads, and the coroutine carries on with the project work between and after them. The clip is
 * added last, so a failure in an earlier step leaves the timeline unchanged. AppState may be
 * destroyed during a wait, so its members are used again only after a QPointer check.
 */
#include "App/AppState.h"

#include "App/AppErrors.h"
#include "App/NewProject.h"
#include "App/UserFolders.h"
#include "Document/ProjectBundle.h"
#include "Strings/StringCatalog.h"
#include "Support/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <fmt/format.h>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <system_error>

namespace {

const Log appStateImportLog{"AppState"};

Result<void, ImportFailure> failed(ImportError error) { return fail(ImportFailure{std::move(error)}); }
Result<void, ImportFailure> failed(std::string description) { return fail(ImportFailure{std::move(description)}); }

// The file name without its last extension, or the kind's stand-in when that is empty.
std::string clipName(const std::string& fileName, MediaKind kind, std::size_t clipsBefore)
{
    const std::string base = QFileInfo(QString::fromStdString(fileName)).completeBaseName().toStdString();
    if (!base.empty())
        return base;
    // The count is taken before the new clip is added, so a nameless movie joining two clips
    // becomes "Imported 3".
    return kind == MediaKind::video ? fmt::format("Imported {}", clipsBefore + 1) : std::string("Music");
}

} // namespace

const std::set<std::string>& AppState::supportedVideoExtensions() { return MediaImport::supportedExtensions(MediaKind::video); }

const std::set<std::string>& AppState::supportedAudioExtensions() { return MediaImport::supportedExtensions(MediaKind::audio); }

QCoro::Task<Result<void, ImportFailure>> AppState::importVideo(QUrl url)
{
    // The zero is only a filler: a movie's position comes from the end of the timeline, not from
    // this argument.
    return importMedia(std::move(url), MediaKind::video, ProjectTime{0});
}

QCoro::Task<Result<void, ImportFailure>> AppState::importAudio(QUrl url, ProjectTime at)
{
    return importMedia(std::move(url), MediaKind::audio, at);
}

QCoro::Task<Result<void, ImportFailure>> AppState::importMedia(QUrl url, MediaKind kind, ProjectTime soundStart)
{
    const std::string fileName = url.fileName().toStdString();
    // Lower case, because the lookup in the set is exact: "Clip.MP4" gives "mp4".
    const std::string extension = QFileInfo(url.path()).suffix().toLower().toStdString();
    if (!MediaImport::supportedExtensions(kind).contains(extension))
        co_return failed(ImportError{ImportError::Code::unsupportedFormat, fileName, MediaImport::acceptedFormats(kind)});
    // Files on this machine only: a URL of any other scheme is never fetched.
    const std::filesystem::path source = url.isLocalFile() ? std::filesystem::path(url.toLocalFile().toStdString())
                                                           : std::filesystem::path();
    // With an error code the lookup reports trouble through its status instead of throwing; the
    // same variable serves the folder and remove calls further down.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(source, error);
    // An empty path means the URL was not a local file, so it is reported as missing.
    if (source.empty() || !std::filesystem::exists(status))
        co_return failed(ImportError{ImportError::Code::fileMissing, fileName, {}});

    const QPointer<AppState> alive(this);
    // Imports can overlap at their waits, hence a count and not a flag: with two running, the
    // first to end leaves 1 and the importing state stays on.
    ++importsRunning_;
    setIsImporting(true);
    // Runs at every exit below, failures included. The alive test comes first so that the counter
    // of a destroyed AppState is not touched.
    const auto importing = qScopeGuard([this, alive] {
        if (alive && --importsRunning_ == 0)
            setIsImporting(false);
    });
    const std::string gone = "The application closed before the import finished.";
    // A folder, FIFO or device would block or never end when read: it is not opened.
    if (!std::filesystem::is_regular_file(status)) {
        co_return failed(ImportError{ImportError::Code::invalidAsset, fileName,
                                     kind == MediaKind::video ? "File is not a playable video asset."
                                                              : "File is not a playable audio asset."});
    }
    // Futures are awaited from named variables: GCC 12 mishandles temporaries with
    // captures inside a co_await expression.
    QFuture<Result<ImportedMedia, ImportError>> probing =
        QtConcurrent::run([source, kind, fileName] { return MediaImport::probe(source, kind, fileName); });
    const Result<ImportedMedia, ImportError> media = co_await probing;
    if (!alive)
        co_return failed(gone);
    if (!media)
        co_return failed(media.error());

    // Asked for only after the probe succeeded, so an unreadable file does not cause a new project
    // to be created.
    const Result<std::shared_ptr<ProjectBundle>, ProjectBundleError> made = ensureBundle();
    if (!made)
        co_return failed(made.error().description());
    // This shared pointer keeps the bundle alive through the copy, even if the user opens another
    // project meanwhile.
    const std::shared_ptr<ProjectBundle> bundle = *made;
    // One id names both the file and the clip, so importing the same file twice gives two separate
    // copies.
    const Uuid id = Uuid::random();
    // The clip stores this path relative to the bundle's folder, for example
    // "media/audio-<id>.mp3"; the absolute destination serves only the copy.
    const std::string relative =
        fmt::format("media/{}-{}.{}", kind == MediaKind::video ? "imported" : "audio", id.uuidString(), extension);
    const std::filesystem::path destination = bundle->folder() / relative;
    std::filesystem::create_directories(bundle->mediaDirectory(), error);
    if (error) {
        co_return failed(fmt::format("Could not create the folder \"{}\": {}", bundle->mediaDirectory().string(),
                                     error.message()));
    }
    // A file that is not there is no error for remove, so the usual case passes straight through.
    std::filesystem::remove(destination, error);
    if (error)
        co_return failed(fmt::format("Could not remove \"{}\": {}", destination.string(), error.message()));
    QFuture<Result<void, ImportError>> copying =
        QtConcurrent::run([source, destination, fileName] { return MediaImport::copy(source, destination, fileName); });
    const Result<void, ImportError> copied = co_await copying;
    if (!alive)
        co_return failed(gone);
    if (!copied)
        co_return failed(copied.error());

    const double playhead = soundStart.seconds;
    // Captures locals by reference, so it must run before this coroutine returns.
    const auto add = [&](Project& project) {
        Clip clip = makeNewClip(project, id, clipName(fileName, kind, project.timeline.clips.size()));
        // A movie follows the last clip; a sound goes where the user looks, at the playhead,
        // or right after the sounds already there, never on top of one.
        clip.trackIndex = project.timeline.ensureTrackIndex(kind == MediaKind::video ? Timeline::TrackKind::video
                                                                                     : Timeline::TrackKind::music);
        // The movie's start is read before the clip is added, so its own length does not count. A
        // playhead of -2 is raised to 0.
        clip.timelineStart = kind == MediaKind::video
                                 ? project.timeline.duration()
                                 : ProjectTime{project.timeline.freeStart(clip.trackIndex, std::max(0.0, playhead),
                                                                          media->duration.seconds)};
        if (kind == MediaKind::video) {
            clip.sourceVideoPath = relative;
            clip.sourceSize = media->sourceSize;
        } else {
            clip.sourceAudioPath = relative;
        }
        // The new clip uses the whole file, from zero to the probed duration.
        clip.sourceIn = ProjectTime{0};
        clip.sourceOut = media->duration;
        project.timeline.add(std::move(clip));
    };
    // When another project was opened during the copy, the clip joins the project its copy
    // is in, outside the open project's undo history.
    (void)session_.edit(*bundle, std::string(localizedString("undo.importMedia")), add);
    appStateImportLog.info("Imported {} as {}", fileName, relative);
    co_return Result<void, ImportFailure>{};
}

QCoro::Task<void> AppState::importVideos(QList<QUrl> urls) { return importAll(std::move(urls), MediaKind::video, ProjectTime{0}); }

QCoro::Task<void> AppState::importAudios(QList<QUrl> urls, ProjectTime at) { return importAll(std::move(urls), MediaKind::audio, at); }

// Imports one file after another, so each clip is placed with the earlier ones already on the
// timeline. Two 10 s sounds dropped at 5 s on an empty track start at 5 s and 15 s. The first
// failure ends the batch: earlier clips stay, later files are not tried.
QCoro::Task<void> AppState::importAll(QList<QUrl> urls, MediaKind kind, ProjectTime soundStart)
{
    const QPointer<AppState> alive(this);
    for (const QUrl& url : urls) {
        QCoro::Task<Result<void, ImportFailure>> importing = importMedia(url, kind, soundStart);
        const Result<void, ImportFailure> imported = co_await importing;
        // Tested before the result, because reporting a failure uses this object.
        if (!alive)
            co_return;
        if (!imported) {
            appStateImportLog.error("Import failed: {}", imported.error().description());
            setLastError(AppErrors::importFile(url, imported.error(), kind, soundStart, *this));
            co_return;
        }
    }
}

void AppState::presentImportVideoPanel() { presentImportPanel(MediaKind::video, ProjectTime{0}); }

void AppState::presentImportAudioPanel(ProjectTime at) { presentImportPanel(MediaKind::audio, at); }

void AppState::presentImportPanel(MediaKind kind, ProjectTime soundStart)
{
    const DialogFolder dialog = kind == MediaKind::video ? DialogFolder::importVideo : DialogFolder::importAudio;
    const QString start =
        rememberedFolder(environment_.defaults, dialog, userFolder(kind == MediaKind::video ? UserFolder::videos : UserFolder::music));
    // An empty list ends the call with the remembered folder unchanged, and front() below relies
    // on the list not being empty.
    QList<QUrl> chosen = environment_.chooseImportFiles(kind, start);
    if (chosen.isEmpty())
        return;
    // Must come before the list is moved into importAll. That import is not awaited here; its
    // failures reach the user through setLastError.
    rememberFolder(environment_.defaults, dialog, QFile::encodeName(chosen.front().toLocalFile()).toStdString());
    (void)importAll(std::move(chosen), kind, soundStart);
}
