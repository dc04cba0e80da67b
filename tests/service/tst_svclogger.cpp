// The service's logger: line format, levels, files before and after stopping, never blocking the
// caller, nothing lost at exit, and two processes' lines never cut into each other.
#include "CLogger.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The run's own data folder (FV_DATA_DIR), which the children inherit.
QTemporaryDir& dataDir()
{
    // Made at the first call and removed when the program ends, so the files of all tests lie in
    // one folder.
    static QTemporaryDir dir;
    return dir;
}

QString logFolder() { return dataDir().path() + QStringLiteral("/FolvaneLog"); }

QString today() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

// Where a running logger writes: the name part, two underscores and the day.
QString runningFile(const QString& name) { return logFolder() + "/" + name + "__" + today() + ".log"; }

// Where lines still queued at the stop go. It has no name part, so loggers of several processes
// share it.
QString leftoverFile() { return logFolder() + "/" + today() + ".log"; }

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A missing file reads as empty, which lets waitForText() start polling before the logger has
    // created it.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits until the file holds `marker`; its content.
QByteArray waitForText(const QString& path, const QByteArray& marker, int timeoutMs = 10000)
{
    QByteArray text;
    // Keeps the text that was tested last, so after a time-out the caller still gets what was
    // there and has to check for the marker itself.
    QTest::qWaitFor([&] { return (text = readFile(path)).contains(marker); }, timeoutMs);
    return text;
}

// The lines of a log text that contain `marker`, without their CR LF.
QList<QByteArray> linesWith(const QByteArray& text, const QByteArray& marker)
{
    QList<QByteArray> out;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.contains(marker))
            out << line;
    }
    return out;
}

QString uniqueName(const char* tag)
{
    return QStringLiteral("svclog-%1-%2").arg(QLatin1String(tag)).arg(QCoreApplication::applicationPid());
}
} // namespace

// The tests write under name parts of their own, set with SetLogDir(), and find their lines again
// by a marker text. Writing happens behind the caller, so a test either waits for a last line, the
// sentinel, or stops the logger before it reads.
class TestSvcLogger : public QObject {
    Q_OBJECT
private slots:
    // Set before the first logger is made; child processes get it through their environment.
    void initTestCase() { qputenv("FV_DATA_DIR", QFile::encodeName(dataDir().path())); }
    // Runs after every test function and data row, so the next one starts with a new logger from
    // Instance().
    void cleanup() { CLogger::Release(); }
    void lineFormat_data();
    void lineFormat();
    void hexDump();
    void processName_data();
    void processName();
    void subReplace_data();
    void subReplace();
    void filesBeforeAndAfterStop();
    void neverBlocksOnUnreadFile();
    void twoProcesses();
};

void TestSvcLogger::lineFormat_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("head"); // empty: nothing written
    QTest::newRow("debug") << 1 << QByteArray("plain") << QByteArray(" << DEBUG >> ");
    QTest::newRow("trace") << 2 << QByteArray("plain") << QByteArray(" << TRACE >> ");
    QTest::newRow("error") << 5 << QByteArray("plain") << QByteArray(" << ERROR >> ");
    QTest::newRow("fatal") << 6 << QByteArray("plain") << QByteArray(" << FATAL >> ");
    QTest::newRow("level 0: empty name") << 0 << QByteArray("plain") << QByteArray(" <<  >> ");
    QTest::newRow("level 7") << 7 << QByteArray("plain") << QByteArray();
    QTest::newRow("level -1") << -1 << QByteArray("plain") << QByteArray();
    // Long enough to show a message cut to a smaller buffer, as the whole line is compared.
    QTest::newRow("5000 characters") << 1 << QByteArray(5000, 'm') << QByteArray(" << DEBUG >> ");
    QTest::newRow("own line feed") << 1 << QByteArray("ends\n") << QByteArray(" << DEBUG >> ");
}

void TestSvcLogger::lineFormat()
{
    QFETCH(int, level);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, head);
    const QString name = uniqueName("format");
    CLogger::Instance()->SetLogDir(name.toUtf8().constData());
    // The rows share one file, so the row's name in hex tells their lines apart: "debug" gives
    // fmt-6465627567.
    const QByteArray marker = "fmt-" + QByteArray(QTest::currentDataTag()).toHex();
    LogLogA(level, "%s %s", marker.constData(), message.constData());
    // Logged after the line under test. Once it is in the file, a missing line was dropped and is
    // not merely late.
    LogLogA(1, "%s sentinel", marker.constData());
    const QByteArray text = waitForText(runningFile(name), marker + " sentinel");
    QVERIFY(text.contains(marker + " sentinel"));
    // The start of the message is part of the search, which keeps the sentinel's own line out of
    // the result.
    const QList<QByteArray> lines = linesWith(text, marker + " " + message.trimmed().left(20));
    if (head.isEmpty()) {
        QVERIFY2(lines.isEmpty(), lines.value(0).constData());
        return;
    }
    QCOMPARE(lines.size(), 1);
    // The time takes 19 characters: 10 for the date, a space and 8 for the clock. The rest of the
    // line starts at index 19.
    const QRegularExpression time(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    QVERIFY(time.match(QString::fromLatin1(lines[0].left(19))).hasMatch());
    // A message's own line feed has already ended the line when the text was split, so it is taken
    // off the expected text too.
    QCOMPARE(lines[0].mid(19), head + marker + " " + (message.endsWith('\n') ? message.chopped(1) : message));
    // Every line ends with CR LF; a message's own line feed comes before them.
    const QByteArray ending = message.endsWith('\n') ? message.right(6) + "\r\n" : message.right(5) + "\r\n";
    // For "plain" this looks for "plain" and CR LF, for "ends\n" for both line feeds with the CR
    // between them.
    QVERIFY(text.contains(ending));
}

void TestSvcLogger::hexDump()
{
    const QString name = uniqueName("hex");
    CLogger::Instance()->SetLogDir(name.toUtf8().constData());
    QByteArray bytes;
    // Gives F0 to FF and then F0 to F3: 20 bytes, which make one full line of 16 and one of 4.
    // With the high bit set, a byte widened as a signed char would show as more than two digits.
    for (int i = 0; i < 20; ++i)
        bytes.append(char(0xF0 + (i % 16)));
    LogHex(3, reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    // A length of 0 writes no line; the count of 2 below would show one.
    LogHex(3, reinterpret_cast<const unsigned char*>(bytes.constData()), 0);
    LogLogA(1, "hex sentinel");
    const QByteArray text = waitForText(runningFile(name), "hex sentinel");
    // The sentinel has level 1, DEBUG, so it is not among these lines.
    const QList<QByteArray> lines = linesWith(text, " << INFO >> ");
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].mid(19), QByteArray(" << INFO >> F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF "));
    QCOMPARE(lines[1].mid(19), QByteArray(" << INFO >> F0 F1 F2 F3 "));
}

void TestSvcLogger::processName_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "/opt/app/FVComponentClient"
                           << "FVComponentClient";
    QTest::newRow("suffix") << "/opt/app/tool.bin"
                            << "tool";
    // The expected name is what comes out when the whole path is cut at the dot first,
    // "/opt/app-1", and the part after the last slash is taken then.
    QTest::newRow("dot in a folder") << "/opt/app-1.2/FVComponentClient"
                                     << "app-1";
    QTest::newRow("bare") << "tool"
                          << "tool";
}

void TestSvcLogger::processName()
{
    QFETCH(QString, exe);
    QFETCH(QString, name);
    QCOMPARE(QString::fromStdString(ProcessNameOf(exe.toStdString())), name);
    // Depends on the name of the test's executable; renaming that means changing this text.
    QCOMPARE(QString::fromStdString(GetProcessName()), QStringLiteral("tst_svclogger"));
    QCOMPARE(QString::fromStdString(GetProcessDir()), QCoreApplication::applicationDirPath());
}

void TestSvcLogger::subReplace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("result");
    // The first replacement turns "aab" into "ab", which matches again and becomes "b".
    QTest::newRow("made occurrence replaced too") << "aab"
                                                  << "ab"
                                                  << "b"
                                                  << "b";
    // An empty text would match at every position; the input comes back unchanged.
    QTest::newRow("empty from") << "abc"
                                << ""
                                << "x"
                                << "abc";
    // Searching the inserted text again would never end here, so the two original letters are
    // replaced once each.
    QTest::newRow("to holds from") << "a-a"
                                   << "a"
                                   << "aa"
                                   << "aa-aa";
    QTest::newRow("removal") << "x--y-z"
                             << "-"
                             << ""
                             << "xyz";
    QTest::newRow("none") << "abc"
                          << "q"
                          << "r"
                          << "abc";
}

void TestSvcLogger::subReplace()
{
    QFETCH(QString, text);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, result);
    QCOMPARE(QString::fromStdString(SubReplace(text.toStdString(), from.toStdString(), to.toStdString())), result);
}

// A name part whose folder cannot be made keeps the lines queued; stopping writes them to the
// dated file without a name part.
void TestSvcLogger::filesBeforeAndAfterStop()
{
    const QString name = uniqueName("files");
    CLogger::Instance()->SetLogDir(name.toUtf8().constData());
    LogLogA(1, "%s before", qPrintable(name));
    // Waits until this line is written, so that it is not still queued when the name part changes
    // below.
    QVERIFY(waitForText(runningFile(name), (name + " before").toUtf8()).contains((name + " before").toUtf8()));

    QDir().mkpath(logFolder());
    // A plain file stands where the logger would need a folder, so "-blocked/sub" cannot be made
    // beneath it.
    const QString blocker = logFolder() + "/" + name + "-blocked";
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    CLogger::Instance()->SetLogDir((name + "-blocked/sub").toUtf8().constData());
    for (int i = 0; i < 3; ++i)
        LogLogA(1, "%s queued %d", qPrintable(name), i);
    // The writer's tries in the blocked folder fail meanwhile; at the stop the lines are still
    // queued either way, so no state needs waiting on: the pause only gives the failing tries a
    // chance to run.
    QTest::qWait(300);
    CLogger::Release();
    // Read without waiting: the lines have to be on disk when Release() returns.
    const QByteArray left = readFile(leftoverFile());
    for (int i = 0; i < 3; ++i)
        QVERIFY(left.contains(QStringLiteral("%1 queued %2\r\n").arg(name).arg(i).toUtf8()));
    // The queued lines must not end up in the file of the earlier name part either.
    QVERIFY(!readFile(runningFile(name)).contains((name + " queued").toUtf8()));
    QFile::remove(blocker);
}

// The log file is a FIFO nobody reads: the callers do not wait; once a reader comes, the newest
// 10,000 lines arrive in order.
void TestSvcLogger::neverBlocksOnUnreadFile()
{
    const QString name = uniqueName("fifo");
    QDir().mkpath(logFolder());
    const QString path = runningFile(name);
    // mkfifo() fails when the path exists, so an earlier file has to go first.
    QFile::remove(path);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    CLogger::Instance()->SetLogDir(name.toUtf8().constData());
    // Twice the 10,000 lines the queue keeps, so the older half has to be dropped.
    const int total = 20000;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < total; ++i)
        LogLogA(1, "fifo line %05d", i);
    // The limit is generous; it is there to catch callers that wait for a reader, who comes only
    // after this check.
    QVERIFY2(t.elapsed() < 20000, "logging waited for the file");

    // With O_NONBLOCK the open does not wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    QByteArray got;
    QElapsedTimer r;
    r.start();
    // 19999 has five digits, so it matches the %05d of the logged line without padding.
    const QByteArray last = QByteArray("fifo line ") + QByteArray::number(total - 1);
    while (r.elapsed() < 60000 && !got.contains(last)) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 200);
        char buf[65536];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // 0 means that no writer has the FIFO open, -1 for instance that it is empty. Neither ends
        // the loop: the writer may still come until the time is up.
        if (n > 0)
            got.append(buf, int(n));
    }
    ::close(fd);
    CLogger::Release();
    QFile::remove(path);
    QList<int> numbers;
    // The number starts 10 characters after the start of "fifo line ".
    for (const QByteArray& line : linesWith(got, "fifo line "))
        numbers << line.mid(line.indexOf("fifo line ") + 10).toInt();
    // Nothing reached the FIFO while nobody read it; the queue kept the newest lines.
    QVERIFY2(numbers.size() == 10000, qPrintable(QStringLiteral("%1 lines, first %2, last %3")
                                                     .arg(numbers.size())
                                                     .arg(numbers.value(0))
                                                     .arg(numbers.value(numbers.size() - 1))));
    const QList<int> newest = numbers.mid(numbers.size() - 10000);
    // Expects 10000 at index 0 up to 19999 at index 9999, with no gap and no change of order.
    for (int i = 0; i < newest.size(); ++i)
        QCOMPARE(newest[i], total - 10000 + i);
}

void TestSvcLogger::twoProcesses()
{
    // Fewer than the 10,000 lines a queue keeps, so none may be dropped however slowly the files
    // are written.
    const int count = 3000;
    QList<QProcess*> procs;
    QStringList names;
    for (int i = 0; i < 2; ++i) {
        // Two name parts give two running files; the file for leftovers is the one both children
        // may write to.
        names << uniqueName("child") + QString::number(i);
        auto* p = new QProcess(this);
        p->start(QStringLiteral(SVCLOGGER_CHILD), {names.last(), QString::number(count)});
        procs << p;
    }
    for (QProcess* p : procs) {
        QVERIFY(p->waitForFinished(60000));
        QCOMPARE(p->exitCode(), 0);
    }
    for (int i = 0; i < 2; ++i) {
        // A child's leftovers are newer than what is in its running file, so joined in this order
        // its lines run from 0 to 2999.
        const QByteArray text = readFile(runningFile(names[i])) + readFile(leftoverFile());
        const QList<QByteArray> lines = linesWith(text, (names[i] + " line ").toUtf8());
        // An exact count shows lost lines as well as doubled ones; the loop below then checks
        // their order and that no other text follows the number.
        QCOMPARE(lines.size(), count);
        for (int n = 0; n < count; ++n)
            QVERIFY(lines[n].endsWith(" line " + QByteArray::number(n)));
    }
}

QTEST_GUILESS_MAIN(TestSvcLogger)
#include "tst_svclogger.moc"
