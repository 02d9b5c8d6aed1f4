/*
 * Sorts dropped files by extension into videos and audios, then imports each group through the app
 * state. importFiles drives it: it makes the plan, awaits the video import, then the audio import,
 * and raises an alert when the plan kept nothing. The app state may go away during an await, so
 * the later steps reach it through a weak pointer.
 */
#include "UI/Editor/MediaDrop.h"

#include "App/AppState.h"
#include "Strings/StringCatalog.h"

#include <QFileInfo>
#include <QPointer>

namespace MediaDrop {

std::optional<MediaKind> kindOf(const QUrl& file)
{
    const std::string extension = QFileInfo(file.path()).suffix().toLower().toStdString();
    for (const MediaKind kind : {MediaKind::video, MediaKind::audio}) {
        // A name without a suffix is never looked up and ends as nullopt. Video is tried first, so
        // it wins an extension that both kinds list.
        if (!extension.empty() && MediaImport::supportedExtensions(kind).count(extension) != 0)
            return kind;
    }
    return std::nullopt;
}

Plan plan(const QList<QUrl>& files)
{
    Plan made;
    for (const QUrl& file : files) {
        const std::optional<MediaKind> kind = kindOf(file);
        if (kind == MediaKind::video)
            made.videos.append(file);
        else if (kind == MediaKind::audio)
            made.audios.append(file);
    }
    // An empty drop is not an unsupported one, hence the first test.
    made.onlyUnsupported = !files.isEmpty() && made.videos.isEmpty() && made.audios.isEmpty();
    return made;
}

AppError unsupportedFileError(AppState& state)
{
    // The action can run long after the alert was made, so it must not keep a plain reference.
    QPointer<AppState> weak(&state);
    return AppError::make(
        std::string(localizedString("editor.import.unsupported.title", "Unsupported file")),
        std::string(localizedString("editor.import.unsupported.message",
                                    "Velnor Screen can import MOV, MP4, M4V, MKV video and MP3, M4A, WAV, AIFF, FLAC audio.")),
        {{std::string(localizedString("editor.import.unsupported.action", "Choose a different file")), [weak] {
              if (weak)
                  weak->presentImportVideoPanel();
          }}});
}

QCoro::Task<void> importFiles(AppState& state, QList<QUrl> files, ProjectTime playhead)
{
    const Plan sorted = plan(files);
    QPointer<AppState> weak(&state);
    if (!sorted.videos.isEmpty())
        co_await state.importVideos(sorted.videos);
    // The state may have gone during the await above, so weak is tested again and used instead of
    // state.
    if (weak && !sorted.audios.isEmpty())
        co_await weak->importAudios(sorted.audios, playhead);
    if (weak && sorted.onlyUnsupported)
        weak->setLastError(unsupportedFileError(*weak));
}

} // namespace MediaDrop
