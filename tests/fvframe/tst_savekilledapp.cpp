// A save-as of a large document killed (kill -9) part-way: a second run of this program opens the
// document in the frame's window, draws on it and saves it as another file through the window's
// "另存为" with the file picker answered; this run kills it while it writes, at each file it
// opens for writing in the folder in turn. Whatever the moment, the next save of the document
// leaves nothing in the folder but the document and the file saved.
#include "FVDocAnnotManager.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVTestSeams.h"
#include "filebytes.h"
#include "handmadepdf.h"

#include <fixdoc/fixdocument.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <signal.h>

namespace {

const char kChildEnv[] = "FV_SAVEKILLED_CHILD"; // "<document>\n<target>" in the second run

// One page and, beside it, a large stream no page uses: the save writes for a while.
QByteArray largePdf()
{
    const QByteArray content = "BT /F1 24 Tf 60 100 Td (Hello) Tj ET";
    QByteArray filler(160 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < filler.size(); ++i)
        filler[i] = char('a' + (i * 7919 % 26));
    return handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + QByteArray::number(filler.size()) + " >>\nstream\n" + filler + "\nendstream",
    });
}

// The document in the frame's window, a rectangle drawn, then "另存为" into `target`; true when
// the save succeeded.
bool drawAndSaveAs(const QString& document, const QString& target)
{
    FVMessageBox::setServiceMode(false);
    FVFrame frame(nullptr, false);
    frame.resize(1000, 800);
    frame.show();
    if (!frame.openFileByPath(document))
        return false;
    auto* w = qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild());
    if (!w || !w->getDoc()->getAnnotManager()->addAnnot(1, ANNOT_RANGE, QRectF(50, 50, 80, 40)))
        return false;
    FVTestSeams::reset();
    FVTestSeams::queueFileAnswer(target);
    const bool saved = w->saveAs(QString());
    w->getDoc()->changeDocStatus(false);
    return saved;
}

int runChild(const QByteArray& request)
{
    const QList<QByteArray> parts = request.split('\n');
    if (parts.size() != 2)
        return 2;
    std::printf("saving\n");
    std::fflush(stdout);
    return drawAndSaveAs(QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1])) ? 0 : 1;
}

// What `pid` holds open for writing inside `folder` now, as its links read.
QSet<QString> writtenIn(qint64 pid, const QString& folder)
{
    QSet<QString> out;
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    for (const QString& fd : QDir(proc + QStringLiteral("fd")).entryList(QDir::Files | QDir::System)) {
        const QString link = QFile::symLinkTarget(proc + QStringLiteral("fd/") + fd);
        if (!link.startsWith(folder + QLatin1Char('/')))
            continue;
        QFile info(proc + QStringLiteral("fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("flags:") && (line.mid(6).trimmed().toInt(nullptr, 8) & O_ACCMODE) != O_RDONLY)
                out << link;
    }
    return out;
}

} // namespace

class TestSaveKilledApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void nothingLeftBeside_data();
    void nothingLeftBeside();

private:
    QTemporaryDir m_tmp;
    QByteArray m_large;
    int m_case = 0;
};

void TestSaveKilledApp::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_large = largePdf();
}

void TestSaveKilledApp::nothingLeftBeside_data()
{
    QTest::addColumn<int>("killAt"); // killed once the child writes the n-th file in the folder
    for (int n = 1; n <= 3; ++n)
        QTest::addRow("killed at file %d written", n) << n;
}

void TestSaveKilledApp::nothingLeftBeside()
{
    QFETCH(int, killAt);
    const QString folder = QDir(m_tmp.filePath(QStringLiteral("case%1").arg(++m_case))).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    const QString document = folder + QStringLiteral("/大文档.pdf");
    const QString target = folder + QStringLiteral("/另存.pdf");
    QVERIFY(fvWriteBytes(document, m_large));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildEnv), document + QLatin1Char('\n') + target);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForReadyRead(60000));
    // The files the child writes, looked at until the one to kill at comes or the child ends.
    QSet<QString> seen;
    bool killed = false;
    const bool settled = QTest::qWaitFor(
        [&] {
            if (child.state() == QProcess::NotRunning)
                return true;
            seen += writtenIn(child.processId(), folder);
            if (seen.size() < killAt)
                return false;
            ::kill(pid_t(child.processId()), SIGKILL);
            killed = true;
            return true;
        },
        120000);
    QVERIFY2(settled, "the child neither wrote the file to kill at nor ended");
    QVERIFY2(child.state() == QProcess::NotRunning || child.waitForFinished(60000), "the child did not end");
    // The first file the save writes is always there to be killed at.
    if (killAt == 1)
        QVERIFY(killed);
    if (killed)
        QVERIFY2(!QFileInfo::exists(target), "a save killed part-way left its target");
    else
        QCOMPARE(child.exitCode(), 0);
    QFile::remove(target); // a save that ended before its kill: the next one is asked nothing

    // The next save of the document, in this run.
    QVERIFY(drawAndSaveAs(document, target));
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.sort();
    QVERIFY2(left == QStringList({QStringLiteral("另存.pdf"), QStringLiteral("大文档.pdf")}),
             qPrintable(left.join(QLatin1String(", "))));
    QCOMPARE(fvReadBytes(document), m_large);
    auto saved = fixdoc::Document::open(target);
    QVERIFY(saved);
    QCOMPARE(saved->pageCount(), 1);
    QVERIFY(!saved->annotations(1).isEmpty());
}

int main(int argc, char** argv)
{
    const QByteArray request = qgetenv(kChildEnv);
    QApplication app(argc, argv);
    if (!request.isEmpty())
        return runChild(request);
    TestSaveKilledApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savekilledapp.moc"
