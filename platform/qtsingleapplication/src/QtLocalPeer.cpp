#include "QtLocalPeer.h"
#include "QtLocalReceiver.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSingleApp, "fv.singleapplication")

namespace {
// A message is a 4-byte big-endian length and that many UTF-8 bytes; the server answers kAck once
// it holds the whole message.
const QByteArray kAck = QByteArrayLiteral("ACK");
// Messages are paths and short commands; a peer announcing more is dropped.
const quint32 kMaxMessageBytes = 1 << 20;
// A connection that does not complete its message within this time is dropped (ms).
const int kReadTimeoutMs = 5000;

// True for a folder (not a link) that belongs to this user and that no one else may enter.
bool isPrivateFolder(const QString& folder)
{
    struct stat st;
    if (folder.isEmpty() || ::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// True for a folder whose entries only its owner (or root) can remove or replace: one of this
// user's, or root's with the sticky bit (as /tmp).
bool isSafeParent(const QString& folder)
{
    struct stat st;
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid == ::getuid())
        return (st.st_mode & 022) == 0 || (st.st_mode & S_ISVTX);
    return st.st_uid == 0 && (st.st_mode & S_ISVTX);
}

// The session's runtime folder when it is private, else a folder of this user's own under the
// temp folder, made with mode 0700; empty (and *problem says why) when neither can be had.
QString socketFolder(QString* problem)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime))
        return runtime;
    const QString parent = QDir::tempPath();
    const QString own = QDir(parent).filePath(QStringLiteral("fv-singleapp-%1").arg(uint(::getuid())));
    const QByteArray ownName = QFile::encodeName(own);
    struct stat st;
    if (::lstat(ownName.constData(), &st) != 0) {
        // Made only where no one else can take it away or put another in its place.
        if (!isSafeParent(parent)) {
            *problem = QCoreApplication::translate("QtLocalPeer", "临时文件夹 %1 不安全，无法创建 %2").arg(parent, own);
            return QString();
        }
        ::mkdir(ownName.constData(), 0700);
    } else if (st.st_uid != ::getuid()) {
        *problem = QCoreApplication::translate("QtLocalPeer", "%1 已被其他用户（uid %2）占用").arg(own).arg(st.st_uid);
        return QString();
    }
    if (isPrivateFolder(own))
        return own;
    *problem =
        QCoreApplication::translate("QtLocalPeer", "%1 不是当前用户独占的文件夹（须为权限 0700 的文件夹）").arg(own);
    return QString();
}

// True when the other end of a connected local socket runs as this user.
bool peerIsThisUser(qintptr fd)
{
    struct ucred cred;
    socklen_t len = sizeof(cred);
    if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid();
}

QString sanitizedName(const QString& appId)
{
    QString name = QFileInfo(appId).fileName();
    name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")));
    return name.left(24);
}
} // namespace

QtLocalReceiver::QtLocalReceiver(QLocalServer* server) : m_server(server)
{
    server->setParent(this);
    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server->nextPendingConnection())
            accept(s);
    });
}

void QtLocalReceiver::accept(QLocalSocket* socket)
{
    if (!peerIsThisUser(socket->socketDescriptor())) {
        qCWarning(lcSingleApp) << "a process of another user was refused";
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    timer->start(kReadTimeoutMs);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        if (buffer->size() < 4)
            return;
        const quint32 size = qFromBigEndian<quint32>(buffer->constData());
        if (size > kMaxMessageBytes) {
            socket->abort();
            return;
        }
        if (quint32(buffer->size()) < 4 + size)
            return;
        const QString message = QString::fromUtf8(buffer->constData() + 4, int(size));
        buffer->clear();
        // Queued to the peer's thread before the sender hears it was taken: a program stopped
        // right after the answer still finds it there.
        emit received(message);
        socket->write(kAck);
        socket->flush();
        socket->disconnectFromServer();
    });
}

struct QtLocalPeer::Private {
    QString id;
    QString path;
    QString error;
    QThread* thread = nullptr;
};

QtLocalPeer::QtLocalPeer(QObject* parent, const QString& appId) : QObject(parent), d(new Private)
{
    d->id = appId.isEmpty() ? QCoreApplication::applicationFilePath() : appId;
    d->path = socketPathFor(d->id, &d->error);
}

QtLocalPeer::~QtLocalPeer()
{
    if (d->thread) {
        d->thread->quit();
        d->thread->wait();
    }
}

QString QtLocalPeer::applicationId() const { return d->id; }

bool QtLocalPeer::isListening() const { return d->thread != nullptr; }

QString QtLocalPeer::errorString() const { return d->error; }

QString QtLocalPeer::socketPath() const { return d->path; }

QString QtLocalPeer::socketPathFor(const QString& appId, QString* problem)
{
    QString why;
    const QString folder = socketFolder(&why);
    if (problem)
        *problem = why;
    if (folder.isEmpty()) {
        qCWarning(lcSingleApp) << "no private folder for the instance socket:" << why;
        return QString();
    }
    const QByteArray hash = QCryptographicHash::hash(appId.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir(folder).filePath(QStringLiteral("qtsingleapp-%1-%2-%3")
                                     .arg(sanitizedName(appId), QString::fromLatin1(hash))
                                     .arg(uint(::getuid())));
}

bool QtLocalPeer::isClient()
{
    if (d->thread || d->path.isEmpty())
        return false;
    // Two starts at the same moment must not both become the server.
    QLockFile lock(d->path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    lock.tryLock(5000);
    {
        QLocalSocket probe;
        probe.connectToServer(d->path);
        if (probe.waitForConnected(1000) && peerIsThisUser(probe.socketDescriptor()))
            return true;
    }
    auto* server = new QLocalServer(this);
    // The socket file gets mode 0700: other users cannot send commands.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    bool ok = server->listen(d->path);
    if (!ok && server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(d->path);
        ok = server->listen(d->path);
    }
    if (!ok) {
        d->error = QCoreApplication::translate("QtLocalPeer", "无法在 %1 监听：%2").arg(d->path, server->errorString());
        qCWarning(lcSingleApp) << "cannot listen on" << d->path << server->errorString();
        delete server;
        return false;
    }
    // Messages are taken in a thread of their own; they reach this peer's thread in order.
    auto* receiver = new QtLocalReceiver(server);
    connect(receiver, &QtLocalReceiver::received, this, &QtLocalPeer::messageReceived, Qt::QueuedConnection);
    d->thread = new QThread(this);
    receiver->moveToThread(d->thread);
    connect(d->thread, &QThread::finished, receiver, &QObject::deleteLater);
    d->thread->start();
    return false;
}

void QtLocalPeer::stopListening()
{
    if (!d->thread)
        return;
    // The receiver and its server go with their thread; later senders find no server.
    d->thread->quit();
    d->thread->wait();
}

bool QtLocalPeer::sendMessage(const QString& message, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    if (d->path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(d->path);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    // Paths and commands go only to a process of this user.
    if (!peerIsThisUser(socket.socketDescriptor()))
        return false;
    const QByteArray body = message.toUtf8();
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    frame += body;
    socket.write(frame);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    QByteArray answer;
    while (answer.size() < kAck.size()) {
        if (!socket.waitForReadyRead(int(qMax<qint64>(0, deadline.remainingTime()))))
            return false;
        answer += socket.readAll();
    }
    return answer.startsWith(kAck);
}
