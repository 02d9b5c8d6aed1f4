/*
 * Starts exports, counts the export queue's jobs by state, and puts a reference to the newest
 * exported movie on the clipboard. handleExport moves to the main thread and answers when the
 * export delivers its result, while the other two handlers answer before they return. The
 * clipboard route finds its movie by scanning the project's "exports" folder, not by asking the
 * queue, so a movie written elsewhere is not found.
 */
#include "Network/ExportRoutes.h"

#include "Document/ProjectBundle.h"
#include "Export/ExportQueue.h"
#include "Network/AwaitAnswer.h"
#include "App/AutomationPort.h"
#include "Network/BodyKeys.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

std::string lowercased(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a signed char yields for bytes outside ASCII.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The exporter writes beside the destination under a name of this form and renames the
// file into place when it is complete.
bool isExporterTemporary(const std::string& fileName, const std::string& extension)
{
    constexpr std::size_t uuidLength = 36;
    for (std::string_view prefix : {"velnor-export-", "velnor-speedramp-"}) {
        // The whole length must match: with "velnor-export-" and ".mp4" that is 14 + 36 + 4 = 54
        // characters. A movie named "velnor-export-final.mp4" has 23 and so still counts as
        // finished. The length test also ensures that the substring below holds a full 36
        // characters.
        if (!fileName.starts_with(prefix) || fileName.size() != prefix.size() + uuidLength + extension.size())
            continue;
        const std::string_view uuid = std::string_view(fileName).substr(prefix.size(), uuidLength);
        bool wellFormed = true;
        for (std::size_t i = 0; i < uuid.size(); ++i) {
            // The text form of a UUID has groups of 8, 4, 4, 4 and 12 hex digits, which puts the
            // dashes at these offsets. Digits of either letter case are accepted.
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            wellFormed = wellFormed && (dash ? uuid[i] == '-' : std::isxdigit(static_cast<unsigned char>(uuid[i])) != 0);
        }
        if (wellFormed)
            return true;
    }
    return false;
}

} // namespace

std::optional<std::filesystem::path> newestExportedMovie(const std::filesystem::path& folder)
{
    struct Entry {
        std::filesystem::path path;
        std::optional<std::filesystem::file_time_type> modified;
    };
    std::vector<Entry> movies;
    std::error_code error;
    // The error_code forms keep a missing or unreadable folder from throwing. A failure while
    // advancing ends the scan, and the entries gathered so far are still used.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& path = it->path();
        const std::string extension = path.extension().string();
        const std::string lower = lowercased(extension);
        if (lower != ".mp4" && lower != ".mov")
            continue;
        if (isExporterTemporary(path.filename().string(), extension))
            continue;
        // A separate error code, because the loop stops on the outer one; a single file with an
        // unreadable date must not end the scan.
        std::error_code timeError;
        const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path, timeError);
        movies.push_back({path, timeError ? std::nullopt : std::optional(modified)});
    }
    // Without a readable date an entry counts as the most distant past.
    std::stable_sort(movies.begin(), movies.end(), [](const Entry& a, const Entry& b) {
        // Newest first. Two undated entries compare as equivalent, as a strict weak ordering
        // demands, and the stable sort leaves them in the order the directory gave them.
        return a.modified.has_value() && (!b.modified || *a.modified > *b.modified);
    });
    if (movies.empty())
        return std::nullopt;
    return movies.front().path;
}

void handleExport(const RouteCall& call)
{
    const std::optional<Json>& body = call.input().body;
    // No preset: the project's canvas chooses it.
    const std::string preset = stringKey(body, "preset").value_or("");
    const std::string codec = stringKey(body, "codec").value_or("h264");
    const std::optional<std::string> outputPath = stringKey(body, "outputPath");
    // The values and the call are copied into the callbacks, because the answer may come long
    // after this function has returned.
    call.onMainThread([call, preset, codec, outputPath](AutomationPort& app) {
        answerWhenDone(app.apiExport(preset, codec, outputPath), call, [call](Result<std::string, ApiError> path) {
            if (path)
                call.respond(200, Json{{"ok", true}, {"outputPath", *path}});
            else
                call.respondError(400, path.error().message);
        });
    });
}

void handleExportStatus(AutomationPort& app, const RouteCall& call)
{
    std::int64_t pending = 0, active = 0, completed = 0, failed = 0;
    using State = ExportQueue::JobState;
    // A job in a state other than these four is not counted, so the numbers need not add up to the
    // size of the queue.
    for (const ExportQueue::Job& job : app.exportQueue().jobs()) {
        if (std::holds_alternative<State::Pending>(job.state.value))
            ++pending;
        else if (std::holds_alternative<State::Running>(job.state.value))
            ++active;
        else if (std::holds_alternative<State::Completed>(job.state.value))
            ++completed;
        else if (std::holds_alternative<State::Failed>(job.state.value))
            ++failed;
    }
    call.respond(200, Json{{"pendingCount", pending},
                           {"activeCount", active},
                           {"completedCount", completed},
                           {"failedCount", failed}});
}

void handleExportToClipboard(AutomationPort& app, const RouteCall& call)
{
    const ProjectBundle* bundle = app.currentBundle();
    if (!bundle) {
        call.respondError(404, "No project open");
        return;
    }
    const std::optional<std::filesystem::path> movie = newestExportedMovie(bundle->folder() / "exports");
    if (!movie) {
        call.respondError(404, "No export found. Export first, then copy to clipboard.");
        return;
    }
    // A file reference as the desktop's file managers offer and take it: the URI list,
    // and the GNOME form that also tells a paste to copy rather than move.
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(movie->string()));
    auto data = std::make_unique<QMimeData>();
    data->setUrls({url});
    // The first line names the action and the URL follows in encoded form, so a space in the file
    // name travels as %20.
    data->setData("x-special/gnome-copied-files", "copy\n" + url.toEncoded());
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // The clipboard takes ownership of the data, so the unique_ptr has to let go of it; otherwise
    // it would be deleted twice.
    clipboard->setMimeData(data.release());
    call.respond(200, Json{{"ok", true},
                           {"file", movie->filename().string()},
                           {"note", "Video file reference copied to clipboard. Paste in File Manager, Slack, etc."}});
}
