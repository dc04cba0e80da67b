// The service process: start without arguments, forwarding, the theme, the kit's options, SIGTERM,
// nothing lost at exit, and only local clients.
#include "ServiceHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cstring>

#include <csignal>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace svctest;

namespace {
QByteArray printersRequest() { return R"({"interface":"getPrinterNameList","params":{}})"; }

// Inodes of the sockets the process holds open.
QSet<QString> socketInodes(qint64 pid)
{
    QSet<QString> out;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        const QString link = QFile::symLinkTarget(fds.filePath(fd));
        const QString t = link.isEmpty() ? target : link;
        const int at = t.indexOf(QLatin1String("socket:["));
        if (at >= 0)
            out << t.mid(at + 8).chopped(1);
    }
    return out;
}

// Lines of /proc/net/<table> that belong to one of the inodes; for TCP only listening ones.
QStringList netEntries(const QString& table, const QSet<QString>& inodes)
{
    QStringList out;
    QFile f(QStringLiteral("/proc/net/") + table);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cols = QString::fromLatin1(lines[i]).simplified().split(QLatin1Char(' '));
        if (cols.size() < 10 || !inodes.contains(cols[9]))
            continue;
        if (table.startsWith(QLatin1String("tcp")) && cols[3] != QLatin1String("0A"))
            continue;
        out << QString::fromLatin1(lines[i]);
    }
    return out;
}
// Sends one message to the instance socket at `path` from a child process running as `uid`:
// 0 when the receiver acknowledged it, 1 when it connected but heard no acknowledgement, more
// when it could not even connect.
int sendAsUser(const QString& path, uid_t uid, const QByteArray& message)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (name.size() >= int(sizeof(addr.sun_path)))
        return 9;
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(message.size()), frame.data());
    frame += message;
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls that are safe after fork from here on.
        if (::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
            ::_exit(3);
        // Refused at once, the write itself may fail: that too is "connected, not heard".
        ::signal(SIGPIPE, SIG_IGN);
        if (::write(fd, frame.constData(), size_t(frame.size())) != frame.size())
            ::_exit(1);
        pollfd p{fd, POLLIN, 0};
        char answer[3];
        if (::poll(&p, 1, 5000) == 1 && ::read(fd, answer, 3) == 3 && std::memcmp(answer, "ACK", 3) == 0)
            ::_exit(0);
        ::_exit(1);
    }
    int status = 0;
    if (child <= 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 9;
    return WEXITSTATUS(status);
}
} // namespace

class TestSvcProcess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_tmp.isValid()); }
    void noArgumentsKeepsServing();
    void spoolOfAKilledRunIsRemovedAtStart();
    void forwardingToAStoppedInstanceFails();
    void missingThemeEndsTheProcess();
    void kitOptions_data();
    void kitOptions();
    void nothingLostAtExit();
    void onlyLocalClients();
    void segmentMadeByAnotherUser();
    void instanceSocketWithoutSessionFolder();
    void noPrivateFolderEndsTheService_data();
    void noPrivateFolderEndsTheService();

private:
    QByteArray ask(ServiceCopy& service, const QByteArray& request);

    MachineLock m_lock;
    QTemporaryDir m_tmp;
    int m_seq = 0;
};

QByteArray TestSvcProcess::ask(ServiceCopy& service, const QByteArray& request)
{
    Segments seg(m_tmp.path(), QStringLiteral("req%1").arg(++m_seq));
    if (!seg.create(request))
        return "<no segments>";
    if (!service.send(seg.path()) || !seg.waitAnswered())
        return "<no answer>";
    return seg.response();
}

void TestSvcProcess::noArgumentsKeepsServing()
{
    ServiceCopy service;
    QVERIFY(service.make());
    QVERIFY(service.start());
    QTRY_VERIFY_WITH_TIMEOUT(service.logText().contains(" << ERROR >> FolvaneService no args"), 20000);
    QVERIFY(service.logText().contains(" << DEBUG >> FolvaneService::start()"));
    QVERIFY(ask(service, printersRequest()).startsWith("{\n\t\"ret_code\":\t"));
    // A later start with two paths: both reach the instance, in order; the start ends with 0.
    QCOMPARE(service.forward({"/nonexistent/first", "/nonexistent/second"}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(service.logText().contains("handleMessage:/nonexistent/second"), 20000);
    const QString log = service.logText();
    QVERIFY(log.indexOf("handleMessage:/nonexistent/first") < log.indexOf("handleMessage:/nonexistent/second"));
    QCOMPARE(service.terminate(), 0);
}

// A service killed mid-job leaves its job's spool folder; the next start removes it.
void TestSvcProcess::spoolOfAKilledRunIsRemovedAtStart()
{
    ServiceCopy service;
    QVERIFY(service.make());
    const QString job = service.folder() + QStringLiteral("/bin/temp/FolvaneSpool/job-1-1");
    QVERIFY(QDir().mkpath(job));
    QFile spooled(job + QStringLiteral("/0000a1b2c3d4"));
    QVERIFY(spooled.open(QIODevice::WriteOnly) && spooled.write("%PDF-1.4") > 0);
    spooled.close();
    QVERIFY(service.start());
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(job), 20000);
    QVERIFY(QFileInfo(service.folder() + QStringLiteral("/bin/temp/FolvaneSpool")).isDir());
    QCOMPARE(service.terminate(), 0);
}

// A running instance that takes no message: the later start gives up after 5 s with status 1.
void TestSvcProcess::forwardingToAStoppedInstanceFails()
{
    ServiceCopy service;
    QVERIFY(service.make());
    QVERIFY(service.start());
    ::kill(pid_t(service.pid()), SIGSTOP);
    QElapsedTimer t;
    t.start();
    const int rc = service.forward({"/nonexistent/stopped"}, 30000);
    ::kill(pid_t(service.pid()), SIGCONT);
    QCOMPARE(rc, 1);
    QVERIFY(t.elapsed() >= 4500);
    QCOMPARE(service.terminate(), 0);
}

void TestSvcProcess::missingThemeEndsTheProcess()
{
    ServiceCopy service;
    QVERIFY(service.make(true));
    QProcess p;
    p.setProcessEnvironment(service.environment());
    p.start(service.exe(), QStringList());
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(service.logText().contains(" << ERROR >> FolvaneService no Theme"));
}

void TestSvcProcess::kitOptions_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::newRow("-v") << "-v" << 0 << "Folvane service";
    QTest::newRow("-version") << "-version" << 0 << "A Folvane service";
    QTest::newRow("-h") << "-h" << 0 << "-terminate";
    QTest::newRow("-i") << "-i" << 1 << "";
}

// The kit's options are answered by the kit: no service starts, nothing is logged.
void TestSvcProcess::kitOptions()
{
    QFETCH(QString, option);
    QFETCH(int, status);
    QFETCH(QString, output);
    ServiceCopy service;
    QVERIFY(service.make());
    QProcess p;
    p.setProcessEnvironment(service.environment());
    p.start(service.exe(), {option});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), status);
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardOutput()).contains(output));
    QVERIFY(service.logFiles().isEmpty());
    QVERIFY(!QFileInfo::exists(service.socketPath()));
}

// 500 commands and then SIGTERM: every command is in the log.
void TestSvcProcess::nothingLostAtExit()
{
    ServiceCopy service;
    QVERIFY(service.make());
    QVERIFY(service.start());
    const int count = 500;
    for (int i = 0; i < count; ++i)
        QVERIFY(service.send(QStringLiteral("/nonexistent/lost-%1").arg(i)));
    QCOMPARE(service.terminate(), 0);
    const QString log = service.logText();
    for (int i = 0; i < count; ++i)
        QVERIFY2(log.contains(QStringLiteral("MainWindow handleMessage:/nonexistent/lost-%1\r\n").arg(i)),
                 qPrintable(QString::number(i)));
}

void TestSvcProcess::onlyLocalClients()
{
    ServiceCopy service;
    QVERIFY(service.make());
    QVERIFY(service.start());
    QVERIFY(ask(service, printersRequest()).startsWith("{\n\t\"ret_code\":\t"));

    // No listening TCP socket, no UDP socket.
    const QSet<QString> inodes = socketInodes(service.pid());
    QVERIFY(!inodes.isEmpty());
    for (const char* table : {"tcp", "tcp6", "udp", "udp6"})
        QVERIFY2(netEntries(QLatin1String(table), inodes).isEmpty(), table);

    // The instance socket is the user's alone.
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(service.socketPath()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0700u);

    // A request segment that belongs to another user is neither read nor removed.
    Segments foreign(m_tmp.path(), QStringLiteral("foreign"));
    QVERIFY(foreign.create(printersRequest()));
    shmid_ds ds;
    QCOMPARE(::shmctl(foreign.requestId(), IPC_STAT, &ds), 0);
    ds.shm_perm.uid = 65534;
    QCOMPARE(::shmctl(foreign.requestId(), IPC_SET, &ds), 0);
    const int before = service.logText().count("pszParams=NULL");
    QVERIFY(service.send(foreign.path()));
    QVERIFY(ask(service, printersRequest()).startsWith("{\n\t\"ret_code\":\t"));
    QTRY_COMPARE_WITH_TIMEOUT(service.logText().count("pszParams=NULL"), before + 1, 10000);
    QVERIFY(foreign.requestExists());
    QCOMPARE(::shmctl(foreign.requestId(), IPC_STAT, &ds), 0);
    QVERIFY(!(ds.shm_perm.mode & SHM_DEST));
    QCOMPARE(service.terminate(), 0);
}

// A request segment that another user made and then handed to the service's user (IPC_SET) is
// neither read nor removed: who made it counts, not only who owns it now.
void TestSvcProcess::segmentMadeByAnotherUser()
{
    if (::getuid() != 0)
        QSKIP("needs root to make a segment as another user");
    ServiceCopy service;
    QVERIFY(service.make());
    QVERIFY(service.start());
    const QString path = m_tmp.filePath(QStringLiteral("made-by-nobody"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const key_t key = ::ftok(QFile::encodeName(path).constData(), 0);
    QVERIFY(key != key_t(-1));
    const QByteArray request = printersRequest();
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls that are safe after fork from here on.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int id = ::shmget(key, 4096, IPC_CREAT | IPC_EXCL | 0600);
        void* at = id < 0 ? reinterpret_cast<void*>(-1) : ::shmat(id, nullptr, 0);
        if (at == reinterpret_cast<void*>(-1))
            ::_exit(3);
        std::memcpy(at, request.constData(), size_t(request.size()) + 1);
        ::shmdt(at);
        shmid_ds ds;
        if (::shmctl(id, IPC_STAT, &ds) != 0)
            ::_exit(4);
        ds.shm_perm.uid = 0;
        ds.shm_perm.gid = 0;
        ::_exit(::shmctl(id, IPC_SET, &ds) == 0 ? 0 : 5);
    }
    int status = -1;
    QVERIFY(child > 0 && ::waitpid(child, &status, 0) == child);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(QString::number(status)));
    const int id = ::shmget(key, 0, 0);
    QVERIFY(id >= 0);
    struct Remove {
        int id;
        ~Remove() { ::shmctl(id, IPC_RMID, nullptr); }
    } remove{id};
    shmid_ds ds;
    QCOMPARE(::shmctl(id, IPC_STAT, &ds), 0);
    QCOMPARE(ds.shm_perm.uid, 0u);
    QCOMPARE(ds.shm_perm.cuid, 65534u);

    const int before = service.logText().count("pszParams=NULL");
    QVERIFY(service.send(path));
    QVERIFY(ask(service, printersRequest()).startsWith("{\n\t\"ret_code\":\t"));
    QTRY_COMPARE_WITH_TIMEOUT(service.logText().count("pszParams=NULL"), before + 1, 10000);
    QCOMPARE(::shmctl(id, IPC_STAT, &ds), 0);
    QVERIFY(!(ds.shm_perm.mode & SHM_DEST));
    QCOMPARE(service.terminate(), 0);
}

// Without a session folder the instance socket lies in a folder of the user's own with mode 0700,
// and a process of another user that reaches the socket all the same is not heard.
void TestSvcProcess::instanceSocketWithoutSessionFolder()
{
    const QByteArray session = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    struct Restore {
        QByteArray value;
        ~Restore()
        {
            if (!value.isEmpty())
                qputenv("XDG_RUNTIME_DIR", value);
        }
    } restore{session};
    ServiceCopy service;
    QVERIFY(service.make());
    QVERIFY(service.start());
    const QString folder = QFileInfo(service.socketPath()).absolutePath();
    struct stat st;
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::getuid());
    QCOMPARE(st.st_mode & 077, 0u);
    QVERIFY(ask(service, printersRequest()).startsWith("{\n\t\"ret_code\":\t"));

    if (::getuid() == 0) {
        // Opened up for the test, as a careless administrator might.
        const QString socket = service.socketPath(); // found only while the folder is private
        const QByteArray dir = QFile::encodeName(folder), sock = QFile::encodeName(socket);
        QCOMPARE(::chmod(dir.constData(), 0711), 0);
        QCOMPARE(::chmod(sock.constData(), 0777), 0);
        // The run's own temporary folders above it are private as well: passable for the peer.
        QList<QPair<QByteArray, mode_t>> above;
        for (QString p = QFileInfo(folder).absolutePath(); p.size() > 1; p = QFileInfo(p).absolutePath()) {
            struct stat ps;
            const QByteArray path = QFile::encodeName(p);
            if (::stat(path.constData(), &ps) == 0 && ps.st_uid == ::getuid() && (ps.st_mode & 011) != 011) {
                above << qMakePair(path, mode_t(ps.st_mode & 07777));
                ::chmod(path.constData(), (ps.st_mode & 07777) | 011);
            }
        }
        const int sent = sendAsUser(socket, 65534, "/fv-foreign-peer");
        for (const auto& a : above)
            ::chmod(a.first.constData(), a.second);
        ::chmod(sock.constData(), 0700);
        ::chmod(dir.constData(), 0700);
        QCOMPARE(sent, 1); // connected, not heard
        QVERIFY(ask(service, printersRequest()).startsWith("{\n\t\"ret_code\":\t"));
        QVERIFY(!service.logText().contains(QStringLiteral("fv-foreign-peer")));
    }
    QCOMPARE(service.terminate(), 0);
}

void TestSvcProcess::noPrivateFolderEndsTheService_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("said");
    // Another user made the instance folder first.
    QTest::newRow("folder name taken by another user") << "squatted" << QStringLiteral("已被其他用户（uid 65534）占用");
    // Anyone may remove or replace what is made in a folder that all may write without the sticky bit.
    QTest::newRow("temp folder anyone may write") << "open parent" << QStringLiteral("不安全");
}

// A service that cannot have its instance socket ends with the reason instead of staying
// resident and unreachable.
void TestSvcProcess::noPrivateFolderEndsTheService()
{
    QFETCH(QString, setup);
    QFETCH(QString, said);
    if (::getuid() != 0)
        QSKIP("needs root to make a folder of another user");
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QByteArray parent = QFile::encodeName(tmp.path());
    if (setup == "squatted") {
        const QByteArray squat = parent + "/fv-singleapp-" + QByteArray::number(uint(::getuid()));
        QCOMPARE(::mkdir(squat.constData(), 0700), 0);
        QCOMPARE(::chown(squat.constData(), 65534, 65534), 0);
    } else {
        QCOMPARE(::chmod(parent.constData(), 0777), 0);
    }
    ServiceCopy service;
    QVERIFY(service.make());
    QProcessEnvironment env = service.environment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(service.exe(), QStringList());
    QVERIFY(p.waitForStarted(10000));
    const bool ended = p.waitForFinished(30000);
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    QVERIFY2(ended, "the service stayed without a listener");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY(p.exitCode() != 0);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("打印服务无法接收请求")) && err.contains(said), qPrintable(err));
    // Nothing was made in the open folder.
    QVERIFY(setup == "squatted" || !QFileInfo::exists(tmp.filePath(QStringLiteral("fv-singleapp-0"))));
    ::chmod(parent.constData(), 0700);
}

QTEST_MAIN(TestSvcProcess)
#include "tst_svcprocess.moc"
