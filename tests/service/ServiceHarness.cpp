/*
 * Runs a private copy of the service program and plays the parts around it: the client with its
 * shared memory, the receiver of notices and a web server for documents. A test makes and starts
 * the copy, creates the segments, sends their file path over the instance socket, then waits for
 * the request segment to be removed and reads the answer. The waits run the Qt event loop, which
 * the two TCP servers need too, as they live in the test's own thread.
 */
#include "ServiceHarness.h"

#include "QtLocalPeer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace svctest {

MachineLock::MachineLock()
{
    // O_CLOEXEC keeps the descriptor out of the programs a test starts. One that inherited it
    // would go on holding the lock after the test itself had ended.
    m_fd = ::open("/tmp/fv-print-service-tests.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    // Blocks until the program that holds the lock closes its descriptor or ends.
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_EX);
}

// Closing the descriptor gives the lock up. The file stays, so that programs already waiting and
// later ones lock the same inode.
MachineLock::~MachineLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// ---- the program ------------------------------------------------------------

bool ServiceCopy::make(bool brokenTheme)
{
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(QStringLiteral("bin")))
        return false;
    m_exe = m_dir.filePath(QStringLiteral("bin/FVComponentClient"));
    // QFile::copy() takes over the permissions, so the copy can be executed. It refuses an
    // existing target, so a second make() on the same object returns false.
    if (!QFile::copy(QStringLiteral(FVCOMPONENTCLIENT_EXE), m_exe))
        return false;
    if (brokenTheme) {
        const QString theme = m_dir.filePath(QStringLiteral("share/fvsuite/themes/default"));
        QDir().mkpath(theme);
        // Opening for writing creates the file and nothing is put in it: the theme's folder is
        // there, but its ini is empty.
        QFile ini(theme + QStringLiteral("/theme.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            return false;
    }
    return QDir().mkpath(m_dir.filePath(QStringLiteral("data")));
}

QStringList ServiceCopy::logFiles() const
{
    QStringList out;
    const QDir logs(m_dir.filePath(QStringLiteral("data/FolvaneLog")));
    for (const QFileInfo& f : logs.entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name))
        out << f.absoluteFilePath();
    return out;
}

// Reads the files anew at each call, in name order, so a test can poll it while the service is
// writing. With no log folder yet the text is empty.
QString ServiceCopy::logText() const
{
    QString text;
    for (const QString& path : logFiles()) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    return text;
}

// The socket's name is derived from the canonical path of the copy, the same id that send() gives
// its peer; change one and the other no longer finds the service. canonicalFilePath() is empty for
// a file that does not exist, so make() has to come first.
QString ServiceCopy::socketPath() const { return QtLocalPeer::socketPathFor(QFileInfo(m_exe).canonicalFilePath()); }

QProcessEnvironment ServiceCopy::environment(const QString& display) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
    }
    env.insert(QStringLiteral("FV_PLUGIN_DIR"), QStringLiteral(FV_PLUGIN_DIR));
    // Has to be the folder that logFiles() looks in.
    env.insert(QStringLiteral("FV_DATA_DIR"), m_dir.filePath(QStringLiteral("data")));
    return env;
}

bool ServiceCopy::start(const QStringList& args, const QString& display)
{
    m_proc.setProcessEnvironment(environment(display));
    m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_proc.start(m_exe, args);
    if (!m_proc.waitForStarted(10000))
        return false;
    // Ends early when the program exits, instead of using up the 60 seconds. The event loop inside
    // qWaitFor() lets QProcess notice that exit.
    const bool settled = QTest::qWaitFor(
        [this] { return m_proc.state() != QProcess::Running || QFileInfo::exists(socketPath()); }, 60000);
    // Either condition ends the wait, so both are checked again: a socket file alone does not mean
    // that the process still runs.
    return settled && m_proc.state() == QProcess::Running && QFileInfo::exists(socketPath());
}

int ServiceCopy::terminate()
{
    // An ended process has to return here: its processId() is 0, and kill() with pid 0 would
    // signal the test's whole process group.
    if (m_proc.state() == QProcess::NotRunning)
        return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
    ::kill(pid_t(m_proc.processId()), SIGTERM);
    if (!m_proc.waitForFinished(30000)) {
        m_proc.kill();
        m_proc.waitForFinished(5000);
        return -1;
    }
    // A process that dies of the signal rather than handling it counts as CrashExit, so it gives
    // -1 as well.
    return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
}

bool ServiceCopy::send(const QString& message) const
{
    QtLocalPeer peer(nullptr, QFileInfo(m_exe).canonicalFilePath());
    return peer.sendMessage(message, 5000);
}

// Uses a process object of its own, so the serving instance in m_proc is left alone.
// waitForFinished() does not run the event loop: NoticeListener and HttpServer do nothing until
// this returns.
int ServiceCopy::forward(const QStringList& args, int timeoutMs) const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(m_exe, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// ---- segments ---------------------------------------------------------------

Segments::Segments(const QString& folder, const QString& name) : m_path(QDir(folder).filePath(name))
{
    // ftok() needs an existing file, so an empty one is made before the keys are derived.
    QFile f(m_path);
    if (f.open(QIODevice::WriteOnly))
        f.close();
    // The path is the same for both keys; the ids 0 and 1 set the request's apart from the
    // response's.
    m_reqKey = ::ftok(QFile::encodeName(m_path).constData(), 0);
    m_resKey = ::ftok(QFile::encodeName(m_path).constData(), 1);
}

Segments::~Segments()
{
    detach();
    for (int id : {m_reqId, m_resId}) {
        shmid_ds ds;
        // The service may have removed a segment already, so one that can no longer be queried is
        // passed over.
        if (id >= 0 && ::shmctl(id, IPC_STAT, &ds) == 0)
            ::shmctl(id, IPC_RMID, nullptr);
    }
}

static int freshSegment(key_t key, size_t size)
{
    // IPC_EXCL turns an existing segment into an error; without it an old one would be taken over
    // with its old size and content.
    int id = ::shmget(key, size, IPC_CREAT | IPC_EXCL | 0600);
    if (id < 0 && errno == EEXIST) {
        // Left by an earlier run whose file had the same inode.
        ::shmctl(::shmget(key, 0, 0), IPC_RMID, nullptr);
        id = ::shmget(key, size, IPC_CREAT | IPC_EXCL | 0600);
    }
    return id;
}

bool Segments::create(const QByteArray& request, size_t responseSize, size_t requestSize, bool fillNoNul)
{
    if (m_reqKey == -1)
        return false;
    // A request of 100 bytes gets a segment of exactly 100 with fillNoNul, otherwise of 101 or of
    // requestSize if that is larger. The zeros written below then supply the NUL after the text.
    const size_t reqSize = fillNoNul ? size_t(request.size()) : qMax(requestSize, size_t(request.size()) + 1);
    m_reqId = freshSegment(m_reqKey, reqSize);
    // With a responseSize of 0 there is no response segment: m_res stays null and response() is
    // empty.
    m_resId = responseSize ? freshSegment(m_resKey, responseSize) : -1;
    if (m_reqId < 0 || (responseSize && m_resId < 0))
        return false;
    m_req = ::shmat(m_reqId, nullptr, 0);
    // shmat() reports failure as (void*)-1, not as null, which is why detach() and responseRaw()
    // test for both.
    if (m_req == reinterpret_cast<void*>(-1))
        return false;
    std::memset(m_req, 0, reqSize);
    std::memcpy(m_req, request.constData(), size_t(request.size()));
    if (m_resId >= 0) {
        m_res = ::shmat(m_resId, nullptr, 0);
        if (m_res == reinterpret_cast<void*>(-1))
            return false;
        // Not zero: a missing NUL in the answer shows.
        std::memset(m_res, 'x', responseSize);
        m_resSize = responseSize;
    }
    return true;
}

bool Segments::waitAnswered(int timeoutMs) const
{
    return QTest::qWaitFor(
        [this] {
            shmid_ds ds;
            // Removing a segment that is still attached here only marks it SHM_DEST; one that is
            // gone altogether makes shmctl() fail. Both count as answered, so call this only after
            // create() has succeeded, as an id of -1 would pass at once.
            return ::shmctl(m_reqId, IPC_STAT, &ds) != 0 || (ds.shm_perm.mode & SHM_DEST);
        },
        timeoutMs);
}

QByteArray Segments::responseRaw() const
{
    if (!m_res || m_res == reinterpret_cast<void*>(-1))
        return QByteArray();
    // The attachment keeps the memory alive after the service has asked for its removal, so the
    // answer can be read then, but not after detach().
    return QByteArray(static_cast<const char*>(m_res), int(m_resSize));
}

QByteArray Segments::response() const
{
    const QByteArray raw = responseRaw();
    const int nul = raw.indexOf('\0');
    return nul < 0 ? raw : raw.left(nul);
}

// Clears the pointers, so a second call, such as the destructor's, does nothing.
void Segments::detach()
{
    for (void** p : {&m_req, &m_res}) {
        if (*p && *p != reinterpret_cast<void*>(-1))
            ::shmdt(*p);
        *p = nullptr;
    }
}

// A size of 0 without IPC_CREAT looks the key up and creates nothing.
bool Segments::requestExists() const { return m_reqKey != -1 && ::shmget(m_reqKey, 0, 0) >= 0; }

bool Segments::responseExists() const { return m_resKey != -1 && ::shmget(m_resKey, 0, 0) >= 0; }

// ---- listeners --------------------------------------------------------------

bool NoticeListener::listen()
{
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            // On the heap, so that the pointer held by the slot stays good while m_data grows. It
            // is listed at the connection, not at its first byte, which keeps received() in order
            // of connection.
            auto* data = new QByteArray;
            m_data << data;
            QObject::connect(s, &QTcpSocket::readyRead, this, [s, data] { data->append(s->readAll()); });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    return m_server.listen(QHostAddress::LocalHost, 7090);
}

QString NoticeListener::portTakenText() const
{
    return QStringLiteral("127.0.0.1:7090, where the print service sends its notices, is taken by another "
                          "program (%1): stop it and run again")
        .arg(m_server.errorString());
}

QStringList NoticeListener::received() const
{
    QStringList out;
    for (const QByteArray* d : m_data)
        out << QString::fromLatin1(*d);
    return out;
}

bool NoticeListener::waitFor(int connections, const QString& lastText, int timeoutMs) const
{
    return QTest::qWaitFor(
        [&] {
            const QStringList r = received();
            // Compares the text at that place, not the latest one: for 2 connections it is index
            // 1. As the match is exact, a text that has arrived in part keeps the wait going.
            return r.size() >= connections && r.value(connections - 1) == lastText;
        },
        timeoutMs);
}

bool HttpServer::listen()
{
    QObject::connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::onConnection);
    // Port 0 lets the system choose a free port, so port() and url() are of use only after this
    // call.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString HttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void HttpServer::serve(const QString& path, const QByteArray& body, int delayMs)
{
    // Replaces what was set for the path before, a hang() or hold() included.
    m_files[path] = File{body, delayMs, false};
}

void HttpServer::hang(const QString& path) { m_files[path] = File{QByteArray(), 0, true}; }

void HttpServer::hold(const QString& path, const QByteArray& body) { m_files[path] = File{body, 0, false, true}; }

void HttpServer::release(const QString& path)
{
    // Cleared first, so that GETs arriving from now on are answered without waiting.
    m_files[path].held = false;
    // The stored answers carry the body as it was when their GET came.
    for (const std::function<void()>& answer : m_waiting.values(path))
        answer();
    m_waiting.remove(path);
}

void HttpServer::onConnection()
{
    while (QTcpSocket* s = m_server.nextPendingConnection()) {
        auto* buffer = new QByteArray;
        QObject::connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
            delete buffer;
            s->deleteLater();
        });
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
            // A request may arrive in pieces. They are gathered until the head and the announced
            // body are complete.
            buffer->append(s->readAll());
            const int headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            const QByteArray head = buffer->left(headEnd);
            int length = 0;
            // Splitting at line feeds leaves a CR on the header lines, which trimmed() removes
            // before the number is read.
            for (const QByteArray& line : head.split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toInt();
            // A head of 40 bytes with Content-Length 10 is complete at 40 + 4 + 10 = 54 bytes; the
            // 4 are the blank line's CR LF pairs.
            if (buffer->size() < headEnd + 4 + length)
                return;
            const QList<QByteArray> request = head.left(head.indexOf('\r')).split(' ');
            const QByteArray body = buffer->mid(headEnd + 4, length);
            buffer->clear();
            auto reply = [s](const QByteArray& status, const QByteArray& content) {
                s->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(content.size())
                         + "\r\nConnection: close\r\n\r\n" + content);
                // Closes after the pending bytes have been written, so the answer is not cut off.
                s->disconnectFromHost();
            };
            if (request.value(0) == "POST") {
                m_posts << body;
                reply("200 OK", QByteArray());
                return;
            }
            const QString path = QString::fromLatin1(request.value(1));
            if (!m_files.contains(path)) {
                reply("404 Not Found", QByteArray());
                return;
            }
            // Counted before the hang and held checks, so gets() also tells of requests still
            // without an answer. Unknown paths are not counted.
            ++m_gets[path];
            const File f = m_files.value(path);
            if (f.hang)
                return;
            // The client may hang up, and the socket be deleted, before a delayed or held answer
            // is sent; the guard is null then.
            QPointer<QTcpSocket> guard(s);
            const auto answer = [guard, reply, f] {
                if (guard)
                    reply("200 OK", f.body);
            };
            if (f.held)
                m_waiting.insert(path, answer);
            else
                QTimer::singleShot(f.delayMs, this, answer);
        });
    }
}

QByteArray printRequest(const QString& file, const QString& printer, const QString& pages,
                        const QJsonObject& extraParams)
{
    QJsonObject params{{QStringLiteral("fileUrl"), file},        {QStringLiteral("copies"), 1},
                       {QStringLiteral("printerName"), printer}, {QStringLiteral("pageArea"), pages},
                       {QStringLiteral("signsatus"), 1},         {QStringLiteral("doublesideprint"), 0}};
    // insert() replaces a value of the same key, so extraParams can override a default: {"copies":
    // 3} prints 3 instead of 1.
    for (auto it = extraParams.begin(); it != extraParams.end(); ++it)
        params.insert(it.key(), it.value());
    const QJsonObject request{{QStringLiteral("interface"), QStringLiteral("printFile")},
                              {QStringLiteral("params"), params}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

} // namespace svctest
