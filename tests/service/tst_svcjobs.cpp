// Print jobs of the service when requests pile up: each job's time and memory bound, the caller's
// wait in the queue and the queue's size, through the real program and its protocol. The bounds
// come from the frame settings of the service's data folder, so no assertion depends on the clock.
#include "PrintTestSupport.h"
#include "ServiceHarness.h"
#include "childpids.h"
#include "ofdbuilder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace svctest;

namespace {
QByteArray printersRequest() { return R"({"interface":"getPrinterNameList","params":{}})"; }

// The response's "msg" when it is the JSON answer with retCode; else the whole response.
QString messageOf(const QByteArray& got, int retCode)
{
    const QJsonObject o = QJsonDocument::fromJson(got).object();
    if (!got.startsWith("{\n\t\"ret_code\":\t") || o.value("ret_code").toInt(-1) != retCode)
        return QString::fromUtf8(got);
    return o.value("msg").toString();
}
} // namespace

class TestSvcJobs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void slowRequestsThenShortOnes();
    void jobOverItsMemoryBound();
    void jobStoppedWhileConvertingLeavesNoOfficeProgram();

private:
    void setSettings(const QByteArray& lines);
    // The service's log once every line of the messages handled so far is in it.
    QString settledLog();
    // Where the log shows a job started for the request at path; -1 when it shows none.
    static int jobStart(const QString& log, const QString& path);
    std::unique_ptr<Segments> send(const QString& name, const QByteArray& request);

    MachineLock m_lock;
    QTemporaryDir m_tmp;
    ServiceCopy m_service;
    HttpServer m_http;
    QString m_shortFile;
    int m_seq = 0;
};

void TestSvcJobs::initTestCase()
{
    if (printtest::printer().isEmpty())
        QSKIP("needs the test printer of scripts/test (FV_TEST_PRINTER)");
    QVERIFY(m_tmp.isValid());
    OfdBuilder small;
    small.addPage(QString());
    m_shortFile = m_tmp.filePath(QStringLiteral("short.ofd"));
    QFile out(m_shortFile);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(small.build()) > 0);
    out.close();
    QVERIFY(m_http.listen());
    QVERIFY(m_service.make());
    QVERIFY(m_service.start());
}

void TestSvcJobs::cleanupTestCase()
{
    if (m_service.process().state() != QProcess::NotRunning)
        QCOMPARE(m_service.terminate(), 0);
}

void TestSvcJobs::setSettings(const QByteArray& lines)
{
    QFile ini(m_service.folder() + QStringLiteral("/data/Settings.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(ini.write("[General]\n" + lines) >= 0);
}

QString TestSvcJobs::settledLog()
{
    // The logger writes behind the service: a last request's own line marks everything before it.
    auto barrier = send(QStringLiteral("barrier"), printersRequest());
    if (!barrier->waitAnswered())
        return QStringLiteral("<the service did not answer>");
    const QString mark = QStringLiteral("handleMessage:") + barrier->path() + QStringLiteral("\r\n");
    if (!QTest::qWaitFor([&] { return m_service.logText().contains(mark); }, 20000))
        return QStringLiteral("<the log did not reach the last request>");
    return m_service.logText();
}

int TestSvcJobs::jobStart(const QString& log, const QString& path)
{
    const QRegularExpression line(QStringLiteral("print job \\d+ for %1[\r ]").arg(QRegularExpression::escape(path)));
    return log.indexOf(line);
}

std::unique_ptr<Segments> TestSvcJobs::send(const QString& name, const QByteArray& request)
{
    auto seg = std::make_unique<Segments>(m_tmp.path(), QStringLiteral("%1-%2").arg(name).arg(++m_seq));
    if (!seg->create(request) || !m_service.send(seg->path()))
        return nullptr;
    return seg;
}

// Two requests whose documents never arrive hold both places until their time bound; six short
// ones follow. Two wait and print once the slow ones have ended, naming their bound; the queue,
// bounded to three, refuses two at once; one whose caller gives up never runs; one with a short
// wait is refused when its wait is over, while the slow ones still hold the places. Each setting
// is read when its request comes, so it is changed only once the requests before it are handled.
void TestSvcJobs::slowRequestsThenShortOnes()
{
    const int slowSeconds = 30;
    const QString printer = printtest::printer();
    setSettings(QByteArray("PrintServiceJobTimeLimit=") + QByteArray::number(slowSeconds) + "\n");
    std::unique_ptr<Segments> slow[2];
    for (int i = 0; i < 2; ++i) {
        const QString doc = QStringLiteral("/slow%1-%2.ofd").arg(i).arg(m_seq);
        m_http.hang(doc);
        slow[i] = send(QStringLiteral("slow"), printRequest(m_http.url(doc), printer));
        QVERIFY(slow[i]);
        QTRY_VERIFY_WITH_TIMEOUT(jobStart(m_service.logText(), slow[i]->path()) >= 0, 30000);
    }
    // The short ones run with the default time bound.
    setSettings("PrintServiceQueueWait=600\nPrintServiceMaxQueued=3\n");
    std::unique_ptr<Segments> shorts[6];
    for (int i = 0; i < 5; ++i) {
        shorts[i] = send(QStringLiteral("short"), printRequest(m_shortFile, printer));
        QVERIFY(shorts[i]);
    }
    const QString full = QStringLiteral("打印失败：打印服务繁忙，等待中的请求已满 3 个，未打印");
    for (int i : {3, 4}) {
        QVERIFY2(shorts[i]->waitAnswered(), qPrintable(QString::number(i)));
        QCOMPARE(messageOf(shorts[i]->response(), 1), full);
    }
    // The second one's caller gives up.
    const QString givenUp = shorts[1]->path();
    shorts[1].reset();
    setSettings("PrintServiceQueueWait=3\nPrintServiceMaxQueued=4\n");
    shorts[5] = send(QStringLiteral("short"), printRequest(m_shortFile, printer));
    QVERIFY(shorts[5] && shorts[5]->waitAnswered());
    QCOMPARE(messageOf(shorts[5]->response(), 1),
             QStringLiteral("打印失败：打印服务繁忙，3 秒内没有空闲的打印任务，未打印"));
    QVERIFY2(!slow[0]->waitAnswered(1) && !slow[1]->waitAnswered(1), "refused only after the slow ones ended");

    const QString bound = QStringLiteral("打印失败：打印任务超过时间上限 %1 秒，已停止").arg(slowSeconds);
    for (auto& s : slow) {
        QVERIFY(s->waitAnswered());
        QCOMPARE(messageOf(s->response(), 1), bound);
    }
    for (int i : {0, 2}) {
        QVERIFY2(shorts[i]->waitAnswered(), qPrintable(QString::number(i)));
        QCOMPARE(messageOf(shorts[i]->response(), 0), QStringLiteral("打印成功"));
    }

    const QString log = settledLog();
    const QString stopped = QStringLiteral("stopped at its time bound of %1 s").arg(slowSeconds);
    QCOMPARE(log.count(stopped), 2);
    QVERIFY2(jobStart(log, givenUp) < 0, "a request ran after its caller gave up");
    QVERIFY(log.contains(QStringLiteral("withdrawn by its caller, not run: ") + givenUp));
    for (int i : {0, 2}) // not while the slow ones held both places
        QVERIFY(jobStart(log, shorts[i]->path()) > log.indexOf(stopped));
    for (int i : {3, 4, 5})
        QVERIFY2(jobStart(log, shorts[i]->path()) < 0, qPrintable(QString::number(i)));
    setSettings(QByteArray());
}

// A job that holds more memory than its bound is stopped, and the answer names the bound; the
// same request within the default bound prints.
void TestSvcJobs::jobOverItsMemoryBound()
{
    const QString printer = printtest::printer();
    setSettings("PrintServiceJobMemoryLimit=1\n");
    auto over = send(QStringLiteral("memory"), printRequest(m_shortFile, printer));
    QVERIFY(over && over->waitAnswered());
    QCOMPARE(messageOf(over->response(), 1), QStringLiteral("打印失败：打印任务超过内存上限 1 MB，已停止"));
    QVERIFY(settledLog().contains(QStringLiteral("stopped at its memory bound of 1 MB")));
    setSettings(QByteArray());
    auto within = send(QStringLiteral("memory"), printRequest(m_shortFile, printer));
    QVERIFY(within && within->waitAnswered());
    QCOMPARE(messageOf(within->response(), 0), QStringLiteral("打印成功"));
}

// A job that converts an office file is stopped at its time bound: the office program, which
// runs in a session of its own, and what it started end with the job.
void TestSvcJobs::jobStoppedWhileConvertingLeavesNoOfficeProgram()
{
    const QString pids = m_tmp.filePath(QStringLiteral("office-pids"));
    const QString fake = m_tmp.filePath(QStringLiteral("fake-office.sh"));
    QVERIFY(fvWriteStandInOffice(fake, pids));
    // Plain text under an office name: the converter takes it; the stand-in never finishes.
    const QString docx = m_tmp.filePath(QStringLiteral("report.docx"));
    QFile doc(docx);
    QVERIFY(doc.open(QIODevice::WriteOnly) && doc.write("quarter report\n") > 0);
    doc.close();
    setSettings("PrintServiceJobTimeLimit=20\nOfficeConverter=" + QFile::encodeName(fake) + "\n");
    auto job = send(QStringLiteral("office"), printRequest(docx, printtest::printer()));
    QVERIFY(job);
    QList<qint64> started;
    const bool running = QTest::qWaitFor(
        [&] {
            started = fvWrittenPids(pids);
            return started.size() == 2;
        },
        60000);
    QVERIFY2(running, "the job did not start the office program");
    QVERIFY(job->waitAnswered());
    QCOMPARE(messageOf(job->response(), 1), QStringLiteral("打印失败：打印任务超过时间上限 20 秒，已停止"));
    for (qint64 id : started) {
        const bool gone = QTest::qWaitFor([id] { return fvProcessGone(id); }, 10000);
        if (!gone)
            ::kill(pid_t(id), SIGKILL);
        QVERIFY2(gone, qPrintable(QStringLiteral("process %1 of the office program outlived its job").arg(id)));
    }
    setSettings(QByteArray());
}

QTEST_MAIN(TestSvcJobs)
#include "tst_svcjobs.moc"
