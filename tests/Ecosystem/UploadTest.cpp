/*
 * Checks how an upload body is built, sent and cleaned up, and how the client reads the server's
 * replies. The first tests call buildMultipartBody() directly and compare its file byte for byte.
 * The later ones run the client's coroutines to their end with QCoro::waitFor against a test
 * service, then inspect the requests that arrived. Those checks rebuild the expected body with the
 * boundary taken from the received header. Several tests also verify that no temporary body file
 * remains, on success as on failure.
 */
#include "Ecosystem/UploadBody.h"

#include "OnlineHarness.h"
#include "TestSupport/TempDir.h"

#include "Document/Codec/JsonCodec.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
using Response = LoopbackHttpServer::Response;
using UploadResult = VelnorOnlineClient::UploadResult;
using UploadProgress = VelnorOnlineClient::UploadProgress;

namespace {

// Fixed, so that the expected bodies can be spelled out. It has the shape of the client's own
// boundaries: a 14-character prefix and a 36-character upper-case UUID.
const QString kBoundary = QStringLiteral("velnor-screen-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");

// The temporary stream is destroyed at the end of its statement, so the file is flushed and closed
// before its path is returned.
QString writeFile(const std::filesystem::path& path, const QByteArray& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
    return QString::fromStdString(path.string());
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; a file that fails
// to open is reported and reads as empty.
QByteArray readFile(const std::filesystem::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Returns the paths rather than a count, so a failing comparison with the empty list prints which
// files were left behind. The temporary folder must be available, since its result is dereferenced
// unchecked.
std::vector<std::string> leftUploadFiles()
{
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(*privateTempFolder()))
        if (entry.path().filename().string().starts_with("velnor-upload-"))
            left.push_back(entry.path().string());
    return left;
}

// Folds success and failure into one string, so that a table can state either outcome in a single
// column.
std::string outcome(const Result<UploadResult, ClientError>& result)
{
    return result ? "uploaded " + result->publicURL.toString().toStdString() + " " + result->trackID : result.error().message();
}

TEST(UploadBody, TheMultipartBodyIsByteExact)
{
    TempDir dir;
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end. The line break and the two dashes resemble a boundary line and must still be
    // copied unchanged.
    const QByteArray movie("\x00\x01movie\r\n--not-a-boundary", 25);
    struct Case {
        const char* name;
        const char* fileName;
        QString title;
        std::optional<QString> description;
        QByteArray expected;
    };
    const QByteArray b = kBoundary.toUtf8();
    const QByteArray titlePart = "--" + b + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nMy take\r\n";
    // The line break before the closing boundary belongs to the delimiter, not to the file, and
    // the two dashes after it end the whole body.
    const QByteArray tail = "\r\n--" + b + "--\r\n";
    const QByteArray movPart = "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"clip.MOV\"\r\n"
                               "Content-Type: video/quicktime\r\n\r\n" + movie + tail;
    // Title and description are part contents, so quotes, line breaks and UTF-8 pass through as
    // they are. The file name stands inside a quoted header value, where they would end the value
    // or the line, so a quote becomes %22, a carriage return %0D and a line feed %0A.
    const Case cases[] = {
        {"no description", "clip.MOV", "My take", std::nullopt, titlePart + movPart},
        {"an empty description is none", "clip.MOV", "My take", QString(), titlePart + movPart},
        {"title and description unchanged", "clip.MOV", QString::fromUtf8("Line one\r\nLine \"two\" é"), QStringLiteral("About\nit"),
         "--" + b + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nLine one\r\nLine \"two\" \xc3\xa9\r\n"
         "--" + b + "\r\nContent-Disposition: form-data; name=\"description\"\r\n\r\nAbout\nit\r\n" + movPart},
        {"a file name cannot end its header line", "we\"ird\r\nname.mp4", "My take", std::nullopt,
         titlePart + "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"we%22ird%0D%0Aname.mp4\"\r\n"
         "Content-Type: video/mp4\r\n\r\n" + movie + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = writeFile(dir / c.fileName, movie);
        // Kept outside the inner block because it is needed after the body object is gone.
        std::filesystem::path bodyPath;
        {
            // The result owns the file on disk: it exists while `body` lives and is deleted when
            // the block ends.
            const auto body = buildMultipartBody(source, c.title, c.description, kBoundary);
            ASSERT_TRUE(body) << body.error();
            bodyPath = body->path();
            EXPECT_EQ(readFile(bodyPath), c.expected);
            EXPECT_TRUE(std::regex_match(bodyPath.filename().string(), std::regex("velnor-upload-[0-9A-F-]{36}\\.bin")));
            EXPECT_EQ(bodyPath.parent_path(), *privateTempFolder());
            struct stat info {};
            ASSERT_EQ(::stat(bodyPath.c_str(), &info), 0);
            // The mask keeps the permission bits and drops the file type; only the owner may read
            // or write the body.
            EXPECT_EQ(info.st_mode & 0777, 0600u);
        }
        EXPECT_FALSE(std::filesystem::exists(bodyPath));
    }
}

// The error must name the source path, and a failed build must not leave a half-made body file
// behind.
TEST(UploadBody, AFileThatCannotBeReadLeavesNoBodyFile)
{
    const auto body = buildMultipartBody("/nonexistent/clip.mp4", "t", std::nullopt, kBoundary);
    ASSERT_FALSE(body);
    EXPECT_NE(body.error().find("/nonexistent/clip.mp4"), std::string::npos) << body.error();
    EXPECT_EQ(leftUploadFiles(), std::vector<std::string>{});
}

// Only the extension of the last path component counts: "/dir.mp4/clip" has none, although its
// folder name does. Unlisted extensions such as avi fall back to the generic type.
TEST(UploadBody, TheContentTypeFollowsTheExtensionInAnyCase)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a.mp4", "video/mp4"},        {"a.M4V", "video/mp4"},         {"a.MOV", "video/quicktime"},
        {"a.gif", "image/gif"},        {"a.webm", "video/webm"},       {"a.mkv", "video/x-matroska"},
        {"a.avi", "application/octet-stream"}, {"noextension", "application/octet-stream"},
        {"/dir.mp4/clip", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(mimeType(name), type) << name;
}

TEST(UploadProgress, TheFractionTakesAMissingTotalAsOne)
{
    // A total of 0 is replaced by 1, so 50 of 0 gives 50.0 instead of a division by zero; the
    // result is not capped at 1. The extra parentheses keep the macro from splitting its argument
    // at the comma inside the braces.
    EXPECT_EQ((UploadProgress{50, 0}.fraction()), 50.0);
    EXPECT_EQ((UploadProgress{50, 200}.fraction()), 0.25);
}

// Progress counts the whole multipart body, so the last report must equal the size of the received
// body, which is larger than the 307,200 bytes of the movie.
TEST(OnlineUpload, TheBodyIsStreamedWithTheTokenAndProgressReachesTheTotal)
{
    TempDir dir;
    const QByteArray movie(300 * 1024, 'm');
    const QString source = writeFile(dir / "clip.mp4", movie);
    SignedIn h;
    std::vector<UploadProgress> reports;
    const auto result = QCoro::waitFor(h.client->upload(source, "Title", QStringLiteral("Words"),
                                                        [&](const UploadProgress& p) { reports.push_back(p); }));
    EXPECT_EQ(outcome(result), "uploaded https://online.example/v/1 T-1");

    const auto uploads = h.service.requestsTo("/api/upload");
    ASSERT_EQ(uploads.size(), 1u);
    const auto& request = uploads[0];
    EXPECT_EQ(request.header("authorization"), "Bearer upload-access");
    const QByteArray contentType = request.header("content-type");
    ASSERT_TRUE(contentType.startsWith("multipart/form-data; boundary=velnor-screen-")) << contentType.toStdString();
    // The client makes up a boundary for the upload, so it is read from the header, from just
    // after the equals sign, and used to rebuild the same body.
    const QString boundary = QString::fromUtf8(contentType.mid(contentType.indexOf('=') + 1));
    // 14 characters of prefix and 36 of UUID.
    EXPECT_EQ(boundary.size(), 50);
    // Upper-casing everything and then restoring the prefix changes nothing only if the part after
    // the prefix has no lower-case letters.
    EXPECT_EQ(boundary, boundary.toUpper().replace("VELNOR-SCREEN-", "velnor-screen-"));
    const auto expected = buildMultipartBody(source, "Title", QStringLiteral("Words"), boundary);
    ASSERT_TRUE(expected);
    EXPECT_EQ(request.body, readFile(expected->path()));
    EXPECT_EQ(request.header("content-length").toLongLong(), request.bodySize);

    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().bytesSent, request.bodySize);
    EXPECT_EQ(reports.back().bytesTotal, request.bodySize);
    // Reports may repeat a value but must not go backwards.
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_LE(reports[i - 1].bytesSent, reports[i].bytesSent);
}

// Any extra member in a good reply is ignored, while a missing or empty one is an error. 401 and
// 403 share one message. Other failures quote the body, which is left out when it is not valid
// UTF-8: the byte C3 must be followed by a continuation byte, and "(" is none.
TEST(OnlineUpload, RepliesMapToAResultOrTheirError)
{
    struct Case {
        const char* name;
        Response reply;
        std::string outcome;
    };
    const Case cases[] = {
        {"201 with both members", Response::json(201, R"({"publicUrl":"https://online.example/v/9","trackId":"abc","x":1})"),
         "uploaded https://online.example/v/9 abc"},
        {"200 without trackId", Response::json(200, R"({"publicUrl":"https://online.example/v/9"})"),
         R"(Could not decode the server response: No value associated with key "trackId". (at $.trackId))"},
        {"200 with an empty publicUrl", Response::json(200, R"({"publicUrl":"","trackId":"abc"})"),
         "The server returned an unexpected response."},
        {"200 that is not JSON", Response::json(200, "OK"), "Could not decode the server response: The given data was not valid JSON."},
        {"401", Response::text(401, "expired"), "Your session has expired. Please sign in again."},
        {"403", Response::text(403, "forbidden"), "Your session has expired. Please sign in again."},
        {"500 boom", Response::text(500, "boom"), "Server error (500): boom"},
        {"413 with a body that is not UTF-8", Response::text(413, "\xc3("), "Server error (413): "},
    };
    TempDir dir;
    const QString source = writeFile(dir / "clip.mov", "movie");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignedIn h;
        h.service.uploadResponse = c.reply;
        EXPECT_EQ(outcome(QCoro::waitFor(h.client->upload(source, "t", std::nullopt))), c.outcome);
        // Even after a 401 or 403 the client keeps its token; a refused upload does not sign the
        // user out.
        EXPECT_EQ(h.client->currentToken()->accessToken, "upload-access") << "the token is left as it was";
        EXPECT_EQ(leftUploadFiles(), std::vector<std::string>{});
    }
}

// Both obstacles must be noticed before anything goes out, so the request counts cover every path
// of the service and not just the upload.
TEST(OnlineUpload, NothingIsSentWithoutATokenOrAFile)
{
    TempDir dir;
    const QString source = writeFile(dir / "clip.mov", "movie");
    OnlineHarness signedOut;
    EXPECT_EQ(outcome(QCoro::waitFor(signedOut.client->upload(source, "t", std::nullopt))),
              "You are not signed in to Velnor Online.");
    EXPECT_EQ(signedOut.service.requests().size(), 0u);

    SignedIn h;
    const QString missing = QString::fromStdString((dir / "gone.mov").string());
    EXPECT_EQ(outcome(QCoro::waitFor(h.client->upload(missing, "t", std::nullopt))),
              "Could not read file at " + missing.toStdString() + ".");
    EXPECT_EQ(h.service.requests().size(), 0u);
    EXPECT_EQ(leftUploadFiles(), std::vector<std::string>{});
}

TEST(OnlineUpload, AServerThatStallsEndsTheUploadAfterTheIdleTime)
{
    TempDir dir;
    const QString source = writeFile(dir / "clip.mov", "movie");
    VelnorOnlineClient::Options options;
    // Set before the harness is built, because the harness takes the options in its constructor.
    options.uploadIdleTimeout = 100ms;
    SignedIn h(options);
    h.service.uploadResponse = Response::stalled();
    EXPECT_EQ(outcome(QCoro::waitFor(h.client->upload(source, "t", std::nullopt))), "Network error: The request timed out.");
    EXPECT_EQ(leftUploadFiles(), std::vector<std::string>{});
}

// The highest resident size the process has reached so far, which Linux reports in KiB. It never
// falls, so the difference between two readings is how far the peak rose in between.
long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Sends 128 MiB and allows the peak to rise by less than 32 MiB, a quarter of the file, so a body
// held in memory as a whole would break the limit.
TEST(OnlineUpload, ALargeFileIsStreamedWithoutBeingHeldInMemory)
{
    constexpr qint64 kSize = 128LL * 1024 * 1024;
    TempDir dir;
    const auto sourcePath = dir / "large.mp4";
    {
        std::ofstream out(sourcePath, std::ios::binary);
        // One block of 1 MiB is reused for the whole file, so that making the file does not itself
        // raise the peak by its size.
        QByteArray block(1024 * 1024, '\0');
        for (qint64 written = 0; written < kSize; written += block.size()) {
            // The letter changes with each block, from a for block 0 to z for block 25 and back to
            // a for block 26, so swapped neighbouring blocks would alter the hash.
            block.fill(static_cast<char>('a' + written / block.size() % 26));
            out.write(block.constData(), block.size());
        }
    }
    const QString source = QString::fromStdString(sourcePath.string());
    SignedIn h;
    std::optional<UploadProgress> last;
    // Read after the file is written and the harness is set up, so that their memory is not
    // charged to the upload.
    const long before = peakResidentKiB();
    const auto result = QCoro::waitFor(h.client->upload(source, "Large", std::nullopt, [&](const UploadProgress& p) { last = p; }));
    const long grownKiB = peakResidentKiB() - before;
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_LT(grownKiB, 32 * 1024) << "the body must not be held in memory";
    std::printf("peak memory grew by %ld KiB during the upload\n", grownKiB);

    const auto uploads = h.service.requestsTo("/api/upload");
    ASSERT_EQ(uploads.size(), 1u);
    const auto& request = uploads[0];
    // The part headers and boundaries come on top of the file's own bytes.
    EXPECT_GT(request.bodySize, kSize);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->bytesSent, request.bodySize);
    const QByteArray contentType = request.header("content-type");
    const auto expected = buildMultipartBody(source, "Large", std::nullopt, QString::fromUtf8(contentType.mid(contentType.indexOf('=') + 1)));
    ASSERT_TRUE(expected);
    QFile body(QString::fromStdString(expected->path().string()));
    ASSERT_TRUE(body.open(QIODevice::ReadOnly));
    // The expected body is hashed from its file and compared with the service's hash, so the test
    // never loads 128 MiB either.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    ASSERT_TRUE(hash.addData(&body));
    EXPECT_EQ(request.bodySha256, hash.result());
}

}  // namespace

// ---- health check

namespace {

// Success codes other than 200 do not count: 204 is reported as unhealthy. A server that stalls
// gives false once the 100 ms time-out has passed.
TEST(OnlinePing, OnlyStatus200CountsAsHealthy)
{
    struct Case {
        const char* name;
        Response reply;
        bool healthy;
    };
    const Case cases[] = {
        {"200", Response::text(200, "ok"), true},
        {"204", Response{204, {}, {}}, false},
        {"503", Response::text(503, "down"), false},
        {"no answer within the time-out", Response::stalled(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelnorOnlineClient::Options options;
        options.pingTimeout = 100ms;
        OnlineHarness h(options);
        h.service.healthResponse = c.reply;
        EXPECT_EQ(QCoro::waitFor(h.client->ping()), c.healthy);
        // A request that timed out may not have reached the service yet.
        const auto checks = h.service.requestsTo("/api/health");
        // At most one request may arrive, so a failed ping is not repeated. Whatever did arrive
        // must carry no authorization header value.
        EXPECT_LE(checks.size(), 1u);
        for (const auto& check : checks)
            EXPECT_EQ(check.header("authorization"), "");
    }
}

}  // namespace
