/*
 * Starts a throwaway dbus-daemon from a generated config and plays the screen-cast portal on it.
 * The bus comes first: its address, read from the daemon's output, is what each later connection
 * uses. Once the portal object is registered, every call to its path or below lands in
 * handleMessage(), which records what the client asked and sends its own replies. Calls that the
 * protocol answers in two steps go through answerRequest(), a reply followed by a signal.
 */
#include "TestSupport/FakeScreenCastPortal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QFile>

#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// One stream of Start's results: a(ua{sv}) with its size as (ii).
struct FakeStream {
    uint node = 0;
    QVariantMap properties;
};
struct FakeSize {
    int width = 0;
    int height = 0;
};

// Writes the D-Bus struct (ii). The stream's size must travel in this form inside its properties,
// not as a QSize.
QDBusArgument& operator<<(QDBusArgument& argument, const FakeSize& size)
{
    argument.beginStructure();
    argument << size.width << size.height;
    argument.endStructure();
    return argument;
}
// Nothing here reads a size back, but qDBusRegisterMetaType() needs both operators to compile.
const QDBusArgument& operator>>(const QDBusArgument& argument, FakeSize& size)
{
    argument.beginStructure();
    argument >> size.width >> size.height;
    argument.endStructure();
    return argument;
}
// Writes (ua{sv}); a QList of these becomes the array a(ua{sv}).
QDBusArgument& operator<<(QDBusArgument& argument, const FakeStream& stream)
{
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, FakeStream& stream)
{
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}

}   // namespace

// The macro specialises a Qt template, so it has to stand at file scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(FakeSize)
Q_DECLARE_METATYPE(FakeStream)

PrivateSessionBus::PrivateSessionBus()
{
    QFile config(folder_.filePath(QStringLiteral("bus.conf")));
    // Each early return leaves address_ empty, which is how isRunning() reports a failed start.
    if (!folder_.isValid() || !config.open(QIODevice::WriteOnly))
        return;
    // The socket is made inside the temporary folder, so it collides with no other bus. The policy
    // lets any connection own any name, which the fake needs to claim the portal's.
    config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)").arg(folder_.path()).toUtf8());
    // Closing flushes the text to disk before the daemon reads it.
    config.close();
    // Without --nofork the daemon would detach, and the destructor's kill() would miss it.
    // --print-address=1 writes the address to standard output, where QProcess can read it.
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                 QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(30000))
        return;
    // Ends when a whole line has arrived or the daemon has exited, as it does on a config it
    // rejects; readLine() then gives nothing and the address stays empty.
    while (!daemon_.canReadLine() && daemon_.state() == QProcess::Running)
        daemon_.waitForReadyRead(30000);
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    // Connections are closed before the daemon dies, so none is left in Qt's table of named
    // connections.
    for (const QString& name : std::as_const(connections_))
        QDBusConnection::disconnectFromBus(name);
    daemon_.kill();
    daemon_.waitForFinished(30000);
}

QDBusConnection PrivateSessionBus::connect(const QString& name)
{
    // Remembered so that the destructor can disconnect it by name.
    connections_.append(name);
    return QDBusConnection::connectToBus(address_, name);
}

FakeScreenCastPortal::FakeScreenCastPortal(QDBusConnection bus, uint answer) : startAnswer(answer), bus_(std::move(bus))
{
    // Registration must come before the first Start: without it Qt cannot marshal these types
    // inside a variant.
    qDBusRegisterMetaType<FakeSize>();
    qDBusRegisterMetaType<FakeStream>();
    qDBusRegisterMetaType<QList<FakeStream>>();
    // SubPath also routes calls on paths below the portal's, such as Close on the session object.
    // If the name is already taken, the object is not registered and isServing() is false.
    serving_ = bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop")) &&
               bus_.registerVirtualObject(kPortalPath, this, QDBusConnection::SubPath);
}

FakeScreenCastPortal::~FakeScreenCastPortal()
{
    bus_.unregisterObject(kPortalPath, QDBusConnection::UnregisterTree);
    bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

QString FakeScreenCastPortal::introspect(const QString&) const { return {}; }

void FakeScreenCastPortal::answerRequest(const QDBusMessage& call, uint response, const QVariantMap& results)
{
    const QVariantList arguments = call.arguments();
    // CreateSession, SelectSources and Start all take the options map as their last argument.
    const QVariantMap options = qdbus_cast<QVariantMap>(arguments.constLast());
    // The request path is built from the caller's unique name and token, so the client can work it
    // out and subscribe before it calls. For sender ":1.42" and token "t1" the colon goes, the dot
    // becomes an underscore, and the path ends in /request/1_42/t1.
    QString sender = call.service();
    sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString requestPath = QStringLiteral("%1/request/%2/%3")
                                    .arg(kPortalPath, sender, options.value(QStringLiteral("handle_token")).toString());
    // The method reply goes out first, then the signal with the outcome, the order a client sees
    // from a portal.
    bus_.send(call.createReply(QVariant::fromValue(QDBusObjectPath(requestPath))));
    QDBusMessage signal =
        QDBusMessage::createSignal(requestPath, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    signal << response << results;
    bus_.send(signal);
}

bool FakeScreenCastPortal::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    const QString member = message.member();
    if (message.interface() == QStringLiteral("org.freedesktop.DBus.Properties") && member == QStringLiteral("Get")) {
        // Get takes the interface and then the property, so the name is argument 1.
        const QString name = message.arguments().value(1).toString();
        const uint value = name == QStringLiteral("AvailableSourceTypes") ? 3u
                           : name == QStringLiteral("AvailableCursorModes") ? cursorModes
                                                                            : 4u;   // version
        // Get returns a variant, hence the QDBusVariant; a bare uint would have the wrong
        // signature.
        bus_.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        return true;
    }
    if (message.interface() == QStringLiteral("org.freedesktop.portal.Session") && member == QStringLiteral("Close")) {
        ++sessionsClosed;
        bus_.send(message.createReply());
        return true;
    }
    // Returning false makes Qt answer the call with a D-Bus error.
    if (message.interface() != QStringLiteral("org.freedesktop.portal.ScreenCast"))
        return false;
    if (member == QStringLiteral("CreateSession")) {
        answerRequest(message, 0, {{QStringLiteral("session_handle"), kPortalPath + QStringLiteral("/session/fake")}});
    } else if (member == QStringLiteral("SelectSources")) {
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().constLast());
        // A missing option gives an invalid QVariant, so "" or 0 is recorded and both lists keep
        // one entry for each call.
        restoreTokensGiven.append(options.value(QStringLiteral("restore_token")).toString());
        cursorModesAsked.append(options.value(QStringLiteral("cursor_mode")).toUInt());
        answerRequest(message, 0, {});
    } else if (member == QStringLiteral("Start")) {
        // Counted whatever the answer, and before the token is made: a refused Start followed by a
        // granted one hands out "fake-token-2".
        ++startsAnswered;
        QVariantMap results;
        // Streams and a token are sent only when granted; otherwise the results are empty.
        if (startAnswer == 0) {
            FakeStream stream{42, {{QStringLiteral("size"), QVariant::fromValue(FakeSize{640, 360})}}};
            results.insert(QStringLiteral("streams"), QVariant::fromValue(QList<FakeStream>{stream}));
            results.insert(QStringLiteral("restore_token"), QStringLiteral("fake-token-%1").arg(startsAnswered));
        }
        answerRequest(message, startAnswer, results);
    } else if (member == QStringLiteral("OpenPipeWireRemote")) {
        // An fd that leads nowhere: enough for the session, not for a stream.
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return false;
        // QDBusUnixFileDescriptor duplicates the descriptor, so both ends can be closed here
        // without taking the client's copy away.
        bus_.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[0]))));
        ::close(ends[0]);
        ::close(ends[1]);
    } else {
        return false;
    }
    return true;
}
