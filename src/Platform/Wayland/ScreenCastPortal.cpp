/*
 * Talks to the ScreenCast portal over D-Bus and turns its chain of requests into one PipeWire
 * stream. offer() only reads properties; start() creates a session, selects sources, starts it and
 * opens the PipeWire connection, in that order, because each step needs the session handle from
 * the first. The steps answered by a Response signal go through request(), which pairs a call with
 * a PortalRequest. The resulting ScreenCastSession owns the descriptor and the session handle and
 * gives both up in close().
 */
#include "Platform/Wayland/ScreenCastPortal.h"

#include "Platform/Wayland/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
// Persist mode 2: the permission outlives the application, so a restore token comes back.
constexpr uint kPersistUntilRevoked = 2;
// Restore tokens and persist mode came with version 4 of the interface.
constexpr uint kFirstVersionWithRestore = 4;

// The token becomes the last element of a D-Bus object path, where only letters, digits and
// underscores are allowed, so a prefix and a decimal number fit. A fresh number per call keeps the
// paths of separate requests apart.
QString newToken()
{
    return QStringLiteral("velnor%1").arg(QRandomGenerator::global()->generate());
}

PortalError unavailable(const std::string& what)
{
    return PortalError{PortalError::Code::unavailable, what};
}

// Reads one property of the ScreenCast interface with a blocking Get. The reply wraps the value in
// a D-Bus variant, which is taken off here, so callers can use toUInt() directly. An empty reply
// counts as a failure because constFirst() needs at least one argument.
Result<QVariant, PortalError> property(const QDBusConnection& bus, const QString& name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kInterface << name;
    const QDBusMessage reply = bus.call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return fail(unavailable("The screen-sharing portal is not available: " + reply.errorMessage().toStdString()));
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// Makes one request and waits for its answer; only a granted answer is a success.
Result<QVariantMap, PortalError> request(const QDBusConnection& bus, const QString& method, QVariantList arguments,
                                         QVariantMap options)
{
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    // Must stay ahead of the call below and use the same token as the options, since the path it
    // listens on is built from that token.
    PortalRequest pending(bus, token);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    // The options map goes last, after the method's own arguments: Start is sent as session path,
    // parent window, options.
    arguments.append(options);
    call.setArguments(arguments);
    // This reply carries only the path of the request object; the outcome comes later, in the
    // Response signal.
    const QDBusMessage reply = bus.call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return fail(unavailable("The screen-sharing portal refused " + method.toStdString() + ": " +
                                reply.errorMessage().toStdString()));
    pending.follow(reply.arguments().constFirst().value<QDBusObjectPath>().path());
    const std::optional<PortalResponse> response = pending.wait();
    if (!response)
        return fail(unavailable("The screen-sharing portal did not answer."));
    // Code 1 is kept apart so that callers can tell a user's cancel from a refusal; 2 and any
    // other nonzero code end up as refused.
    switch (response->code) {
    case 0:
        return response->results;
    case 1:
        return fail(PortalError{PortalError::Code::cancelled, "Screen sharing was cancelled."});
    default:
        return fail(PortalError{PortalError::Code::refused, "The desktop refused to share the screen."});
    }
}

void closePortalSession(const QDBusConnection& bus, const QString& sessionHandle)
{
    // NoBlock sends the call without waiting for a reply, so destructors and the scope guard don't
    // stall on the portal; a failed Close goes unnoticed.
    bus.call(QDBusMessage::createMethodCall(kService, sessionHandle, QStringLiteral("org.freedesktop.portal.Session"),
                                            QStringLiteral("Close")),
             QDBus::NoBlock);
}

// Width and height stay 0 when the stream carries no size.
struct AnnouncedStream {
    std::uint32_t nodeID = 0;
    int width = 0;
    int height = 0;
};

// The first stream of Start's "streams" (a(ua{sv})); none when there is none.
std::optional<AnnouncedStream> firstStream(const QVariantMap& results)
{
    // A missing key gives an invalid QVariant, which cannot convert and so ends as no stream.
    const QVariant streams = results.value(QStringLiteral("streams"));
    if (!streams.canConvert<QDBusArgument>())
        return std::nullopt;
    // The const matters: it selects the reading overloads of QDBusArgument, while beginStructure()
    // on a non-const one starts writing.
    const QDBusArgument list = streams.value<QDBusArgument>();
    std::optional<AnnouncedStream> first;
    list.beginArray();
    // The argument is a cursor that must be read in order, so each entry is consumed in full up to
    // endArray(), though only the first is kept.
    while (!list.atEnd()) {
        AnnouncedStream stream;
        QVariantMap properties;
        list.beginStructure();
        uint node = 0;
        list >> node >> properties;
        list.endStructure();
        stream.nodeID = node;
        const QVariant size = properties.value(QStringLiteral("size"));
        // The size is a nested structure of two integers, so it arrives still marshalled; (1920,
        // 1080) sets width to 1920 and height to 1080.
        if (size.canConvert<QDBusArgument>()) {
            const QDBusArgument pair = size.value<QDBusArgument>();
            pair.beginStructure();
            pair >> stream.width >> stream.height;
            pair.endStructure();
        }
        if (!first)
            first = stream;
    }
    list.endArray();
    return first;
}

}   // namespace

// Takes ownership of pipeWireFd, which close() later closes, so the caller must not close it as
// well.
ScreenCastSession::ScreenCastSession(QDBusConnection bus, QString sessionHandle, int pipeWireFd, std::uint32_t nodeID,
                                     int width, int height, ScreenCastCursor cursor, std::string restoreToken)
    : bus_(std::move(bus)), sessionHandle_(std::move(sessionHandle)), pipeWireFd_(pipeWireFd), nodeID_(nodeID),
      width_(width), height_(height), cursor_(cursor), restoreToken_(std::move(restoreToken))
{
}

ScreenCastSession::~ScreenCastSession() { close(); }

// Can be called more than once: the descriptor is reset to -1 and the handle cleared, so the
// destructor does nothing further after an explicit close().
void ScreenCastSession::close()
{
    if (pipeWireFd_ >= 0)
        ::close(pipeWireFd_);
    pipeWireFd_ = -1;
    if (sessionHandle_.isEmpty())
        return;
    closePortalSession(bus_, sessionHandle_);
    sessionHandle_.clear();
}

ScreenCastPortal::ScreenCastPortal(QDBusConnection bus) : bus_(std::move(bus)) {}

// Both values are bit sets: kinds of 3 offers monitor (1) and window (2). Either property failing
// fails the whole offer.
Result<ScreenCastOffer, PortalError> ScreenCastPortal::offer() const
{
    auto kinds = property(bus_, QStringLiteral("AvailableSourceTypes"));
    if (!kinds)
        return fail(kinds.error());
    auto cursors = property(bus_, QStringLiteral("AvailableCursorModes"));
    if (!cursors)
        return fail(cursors.error());
    return ScreenCastOffer{kinds->toUInt(), cursors->toUInt()};
}

Result<std::unique_ptr<ScreenCastSession>, PortalError> ScreenCastPortal::start(const ScreenCastRequest& wanted) const
{
    if (!bus_.isConnected())
        return fail(unavailable("There is no session bus to reach the screen-sharing portal."));
    // Read first because it also shows whether the portal answers at all, before there is a
    // session to clean up.
    auto version = property(bus_, QStringLiteral("version"));
    if (!version)
        return fail(version.error());

    auto created = request(bus_, QStringLiteral("CreateSession"), {},
                           {{QStringLiteral("session_handle_token"), newToken()}});
    if (!created)
        return fail(created.error());
    const QString sessionHandle = created->value(QStringLiteral("session_handle")).toString();
    if (sessionHandle.isEmpty())
        return fail(unavailable("The screen-sharing portal made no session."));
    // Closed on every way out until the session is handed over.
    auto closeSession = qScopeGuard([&] { closePortalSession(bus_, sessionHandle); });
    // The later calls take the session as a D-Bus object path; a plain QString would be sent as a
    // string and not match their signature.
    const QDBusObjectPath sessionPath(sessionHandle);

    // Asks for one kind and a single source, which fits firstStream() keeping one stream.
    QVariantMap selection{{QStringLiteral("types"), static_cast<uint>(wanted.kind)},
                          {QStringLiteral("multiple"), false},
                          {QStringLiteral("cursor_mode"), static_cast<uint>(wanted.cursor)}};
    // Below version 4 both options are left out, and the selection carries only types, multiple
    // and cursor_mode.
    if (version->toUInt() >= kFirstVersionWithRestore) {
        selection.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
        if (!wanted.restoreToken.empty())
            selection.insert(QStringLiteral("restore_token"), QString::fromStdString(wanted.restoreToken));
    }
    if (auto selected = request(bus_, QStringLiteral("SelectSources"), {QVariant::fromValue(sessionPath)}, selection);
        !selected)
        return fail(selected.error());

    // The results hold both the streams and the restore token, so they are kept until the session
    // is built.
    auto started = request(bus_, QStringLiteral("Start"), {QVariant::fromValue(sessionPath), QString()}, {});
    if (!started)
        return fail(started.error());
    const std::optional<AnnouncedStream> stream = firstStream(*started);
    if (!stream)
        return fail(unavailable("The screen-sharing portal started no stream."));

    // This method returns the descriptor in its own reply, with no Response signal, so it bypasses
    // request().
    QDBusMessage open = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("OpenPipeWireRemote"));
    open << QVariant::fromValue(sessionPath) << QVariantMap();
    const QDBusMessage remote = bus_.call(open);
    if (remote.type() != QDBusMessage::ReplyMessage || remote.arguments().isEmpty())
        return fail(unavailable("The screen-sharing portal gave no PipeWire connection: " +
                                remote.errorMessage().toStdString()));
    const auto descriptor = remote.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    // The QDBusUnixFileDescriptor closes its own descriptor when destroyed, so the session needs a
    // duplicate. The minimum of 3 keeps it off the standard streams, and close-on-exec keeps it
    // out of programs this process starts.
    const int fd = descriptor.isValid() ? ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 3) : -1;
    if (fd < 0)
        return fail(unavailable("The screen-sharing portal gave no PipeWire connection."));

    // From here the session object sends Close; a guard left armed would end the sharing as
    // start() returns.
    closeSession.dismiss();
    return std::make_unique<ScreenCastSession>(bus_, sessionHandle, fd, stream->nodeID, stream->width, stream->height,
                                               wanted.cursor,
                                               started->value(QStringLiteral("restore_token")).toString().toStdString());
}
