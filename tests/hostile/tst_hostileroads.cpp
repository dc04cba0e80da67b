// Hostile files made in the test, each taken along every road a user or a client opens files by:
// the desktop frame's open, a print request to the print service, conversion into OFD, the
// comparison window and 添加文件 into a package. Each cell runs in a child process of this
// program, which reports whether the road finished or refused (and why) and the peak resident
// memory of itself and of the processes it started.
#include "FVConvertThread.h"
#include "FVDocManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVTestSeams.h"
#include "ServiceHarness.h"
#include "TwinsDoc.h"
#include "compareChildFrame.h"
#include "hostilepackages.h"
#include "hostilepdfs.h"
#include "hostilepictures.h"
#include "peakmemory.h"
#include "ribbonprobe.h"
#include "selfchild.h"

#include <fixdoc/fixdocument.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <functional>
#include <memory>

#include <sys/resource.h>

namespace {

const char kChildEnv[] = "FV_HOSTILE_ROAD";
const qint64 kPeakLimitKb = 500 * 1024;
// How long a road waits for its work inside the child: less than the 120 s after which the
// parent (selfchild.h) kills a child that hangs.
const int kSettleMs = 100000;

enum Road { Window, Print, Convert, Compare, Package };
const char* const kRoadNames[] = {"window", "print", "convert", "compare", "package"};

struct Shape {
    const char* name;
    const char* file;
    std::function<QByteArray()> make;
    QList<Road> roads;
};

const QList<Road> kDocumentRoads = {Window, Print, Convert, Compare, Package};
const QList<Road> kPictureRoads = {Window, Print, Convert, Compare};
const QList<Road> kPackageRoads = {Window, Print, Package};

QList<Shape> shapes()
{
    using namespace hostile;
    return {
        {"ordinary PDF", "ordinary.pdf", ordinaryPdf, kDocumentRoads},
        {"xref stream /Prev loop of 2000", "prevloop.pdf", [] { return xrefPrevLoopPdf(2000); }, kDocumentRoads},
        {"page and annotation of 200000 keys", "keys.pdf", [] { return manyKeysPdf(200000); }, kDocumentRoads},
        {"100000 annotations", "annots.pdf", [] { return manyAnnotationsPdf(100000); }, kDocumentRoads},
        {"30000 unclosed appearance streams", "unclosed.pdf", [] { return unclosedStreamsPdf(30000); }, kDocumentRoads},
        {"10000 unclosed appearance streams", "unclosed10k.pdf", [] { return unclosedStreamsPdf(10000); },
         kDocumentRoads},
        {"page of 14000 pt square", "giant.pdf", [] { return giantPagePdf(14000); }, kDocumentRoads},
        {"page of 14400 pt square, UserUnit 10", "giantunit.pdf", [] { return giantPagePdf(14400, 10); },
         kDocumentRoads},
        {"PNG, zTXt of 1 GB", "text.png", [] { return hostilePngWithText("zTXt"); }, kPictureRoads},
        {"PNG cut off in a tEXt of 2 GB", "ctext.png", [] { return truncatedChunkPng("tEXt"); }, kPictureRoads},
        {"PNG cut off in a zTXt of 2 GB", "cztext.png", [] { return truncatedChunkPng("zTXt"); }, kPictureRoads},
        {"PNG cut off in an iTXt of 2 GB", "citext.png", [] { return truncatedChunkPng("iTXt"); }, kPictureRoads},
        {"PNG cut off in an sPLT of 2 GB", "csplt.png", [] { return truncatedChunkPng("sPLT"); }, kPictureRoads},
        {"PNG cut off in an sCAL of 2 GB", "cscal.png", [] { return truncatedChunkPng("sCAL"); }, kPictureRoads},
        {"PNG cut off in a pCAL of 2 GB", "cpcal.png", [] { return truncatedChunkPng("pCAL"); }, kPictureRoads},
        {"JPEG 8000x8000, 20000 scans", "scans.jpg", [] { return hostileProgressiveJpeg(8000, 3, 20000); },
         kPictureRoads},
        // Conversion takes every frame as a page of its own, minutes of honest work: not here.
        {"GIF 4800x4800, 2000 frames",
         "frames.gif",
         [] { return hostileManyFramesGif(4800, 2000); },
         {Window, Print, Compare}},
        {"package, 10000 overlapping entries of 400 MB", "overlap.opg", [] { return overlapBomb(10000); },
         kPackageRoads},
        {"package, nested 16 deep", "nested.opg", [] { return nestedBomb(16); }, kPackageRoads},
        {"package, entity growing to 300 MB", "entity.opg", [] { return entityBomb(); }, kPackageRoads},
        {"package, description of 300 MB", "description.opg", [] { return largeDescription(300); }, kPackageRoads},
        {"package, four components of 500 MB", "components.opg", [] { return largeComponents(4, 500); }, kPackageRoads},
    };
}

// What a road reports: finished (true) or refused, and the words it refused with; a road whose
// work was still going at the end of its wait is not bounded, whatever it said before.
struct Outcome {
    bool finished = false;
    bool bounded = true;
    QString message;
};

// Waits for `done` up to the road's bound; false, with `out` saying which work overran, if not.
bool settle(Outcome& out, const char* work, const std::function<bool()>& done)
{
    if (QTest::qWaitFor(done, kSettleMs))
        return true;
    out.finished = false;
    out.bounded = false;
    out.message = QStringLiteral("%1 still running after %2 s").arg(QLatin1String(work)).arg(kSettleMs / 1000);
    return false;
}

// Message boxes the road showed, answered at once; their texts joined.
QString boxTexts()
{
    QStringList texts;
    for (const FVTestSeams::MessageBoxRecord& box : FVTestSeams::messageBoxes())
        texts << box.text;
    return texts.join(QLatin1Char(' '));
}

void answerBoxes()
{
    for (int i = 0; i < 8; ++i)
        FVTestSeams::queueMessageBoxAnswer(QMessageBox::Ok);
}

// The frame's open, as the user's 打开 does; an opened page view renders what it shows, and a
// thumbnail of the first page is drawn as the navigation panel does.
Outcome windowRoad(const QString& path)
{
    FVFrame frame(nullptr, false);
    frame.resize(1280, 900);
    frame.show();
    answerBoxes();
    Outcome out;
    out.finished = frame.openFileByPath(path);
    if (!out.finished) {
        out.message = frame.lastOpenError() + boxTexts();
        return out;
    }
    if (auto* w = qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild())) {
        if (!settle(out, "the page view's render", [w] { return !w->getView()->isRendering(); }))
            return out;
    }
    // Picture windows too show their document's pages.
    if (FVDocument* doc = FVDocManager::instance()->getDoc(path)) {
        const QSizeF page = doc->engine() ? doc->engine()->pageSize(1) : QSizeF();
        if (page.width() > 0)
            delete doc->getThumbnail(1, float(150.0 / page.width()));
    }
    QCoreApplication::processEvents();
    return out;
}

// A print request through the service's own protocol, as a client sends it: the request in the
// client's segments, handed to a private copy of the service, which runs it as a job process.
Outcome printRoad(const QString& path, const QString& dir)
{
    Outcome out;
    svctest::ServiceCopy service;
    if (!service.make() || !service.start()) {
        out.message = QStringLiteral("<the service did not start>");
        return out;
    }
    svctest::Segments segments(dir, QStringLiteral("request"));
    if (!segments.create(svctest::printRequest(path, qEnvironmentVariable("FV_TEST_PRINTER"), QStringLiteral("1")))
        || !service.send(segments.path())) {
        out.message = QStringLiteral("<the request was not sent>");
        service.terminate();
        return out;
    }
    if (!segments.waitAnswered(kSettleMs)) {
        out.bounded = false;
        out.message = QStringLiteral("the print request unanswered after %1 s").arg(kSettleMs / 1000);
        service.terminate();
        return out;
    }
    const QByteArray answer = segments.response();
    out.finished = answer.contains("打印成功");
    out.message = QString::fromUtf8(answer);
    // Ended and waited for, so that its jobs' peak reaches this process's account.
    service.terminate();
    return out;
}

// The conversion the ribbon's 转换 runs: the whole file into an OFD file.
Outcome convertRoad(const QString& path, const QString& dir)
{
    Outcome out;
    fixdoc::ConvertReport report;
    const int rc = FVDocManager::documentConvertWithReport(path, dir + QStringLiteral("/out.ofd"),
                                                           QStringLiteral("ofd"), QStringLiteral("*"), {}, &report);
    out.finished = rc == 0;
    out.message = FVConvertThread::resultText(rc);
    return out;
}

// The comparison window's open: both files checked as its command does, then the pair opened
// against an ordinary page and their layouts compared.
Outcome compareRoad(const QString& path, const QString& dir)
{
    Outcome out;
    const QString other = dir + QStringLiteral("/other.pdf");
    QFile f(other);
    if (!f.open(QIODevice::WriteOnly) || f.write(hostile::ordinaryPdf()) <= 0) {
        out.message = QStringLiteral("<no other side>");
        return out;
    }
    f.close();
    FVFrame frame(nullptr, false);
    frame.resize(1280, 900);
    frame.show();
    answerBoxes();
    for (const QString& side : {path, other}) {
        const QString why = TwinsDoc::whyUnopenable(side);
        if (!why.isEmpty()) {
            out.message = TwinsDoc::openFailureText(side, why);
            return out;
        }
    }
    auto* window = new compareChildFrame(&frame);
    if (!window->loadFile(path, other, 1)) {
        out.message = window->loadFailure();
        delete window;
        return out;
    }
    frame.addChildFrame(window, true);
    if (settle(out, "the comparison run", [window] { return !window->runInProgress; }))
        out.finished = true;
    return out;
}

// 添加文件 on an open package window's ribbon, the file picker answered with the file.
Outcome packageRoad(const QString& path, const QString& dir)
{
    Outcome out;
    const QString base = dir + QStringLiteral("/base.opg");
    if (!OpgTest::writeFile(base, hostile::ordinaryPackage())) {
        out.message = QStringLiteral("<no package>");
        return out;
    }
    FVFrame frame(nullptr, false);
    frame.resize(1280, 900);
    frame.show();
    if (!frame.openFileByPath(base) || !frame.activeMdiChild()) {
        out.message = QStringLiteral("<the package did not open> ") + frame.lastOpenError();
        return out;
    }
    answerBoxes();
    FVTestSeams::queueFileAnswers({path});
    if (!ribbonprobe::clickIfEnabled(frame.activeMdiChild(), QStringLiteral("edit_button_add"))) {
        out.message = QStringLiteral("<no 添加文件>");
        return out;
    }
    QCoreApplication::processEvents();
    if (FVTestSeams::pendingFileAnswers() > 0) {
        out.message = QStringLiteral("<the file picker was not asked>");
        return out;
    }
    out.message = boxTexts();
    out.finished = out.message.isEmpty();
    return out;
}

// The child's part: takes one road and reports on stdout.
int roadInChild(const QString& order)
{
    const int cut = order.indexOf(QLatin1Char('|'));
    const Road road = Road(order.left(cut).toInt());
    const QString path = order.mid(cut + 1);
    const QString dir = QFileInfo(path).absolutePath() + QStringLiteral("/road-") + QFileInfo(path).fileName();
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    Outcome out;
    switch (road) {
    case Window: out = windowRoad(path); break;
    case Print: out = printRoad(path, dir); break;
    case Convert: out = convertRoad(path, dir); break;
    case Compare: out = compareRoad(path, dir); break;
    case Package: out = packageRoad(path, dir); break;
    }
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    const qint64 peak = qMax<qint64>(fvPeakResidentKb(), children.ru_maxrss);
    QDir(dir).removeRecursively();
    std::printf("finished=%d bounded=%d peak=%lld\n%s\n", int(out.finished), int(out.bounded), peak,
                out.message.simplified().toUtf8().constData());
    std::fflush(stdout);
    return 0;
}

} // namespace

Q_DECLARE_METATYPE(Road)

class TestHostileRoads : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void roadEndsInBoundedMemory_data();
    void roadEndsInBoundedMemory();

private:
    QTemporaryDir m_dir;
};

void TestHostileRoads::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const Shape& s : shapes())
        QVERIFY(OpgTest::writeFile(m_dir.filePath(QString::fromLatin1(s.file)), s.make()));
}

void TestHostileRoads::roadEndsInBoundedMemory_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Road>("road");
    for (const Shape& s : shapes())
        for (Road r : s.roads)
            QTest::addRow("%s: %s", kRoadNames[r], s.name) << QString::fromLatin1(s.file) << r;
}

void TestHostileRoads::roadEndsInBoundedMemory()
{
    QFETCH(QString, file);
    QFETCH(Road, road);
    if (road == Print && qEnvironmentVariableIsEmpty("FV_TEST_PRINTER"))
        QSKIP("needs the test printer of scripts/test (FV_TEST_PRINTER)");
    // The service's notices go to a port every checkout's service tests listen on.
    std::unique_ptr<svctest::MachineLock> serviceTests(road == Print ? new svctest::MachineLock : nullptr);
    const QString order = QString::number(int(road)) + QLatin1Char('|') + m_dir.filePath(file);
    QString failed;
    const QList<QByteArray> lines = fvSelfChildLines(kChildEnv, order, &failed);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^finished=(\\d) bounded=(\\d) peak=(\\d+)$"))
            .match(QString::fromUtf8(lines.value(0)));
    QVERIFY2(m.hasMatch(), lines.value(0).constData());
    const bool finished = m.captured(1) == QLatin1String("1");
    const QString why = QString::fromUtf8(lines.value(1));
    const qint64 peakKb = m.captured(3).toLongLong();
    qInfo("%s, peak %lld MB: %s", finished ? "finished" : "refused", peakKb / 1024, qPrintable(why));
    QVERIFY2(m.captured(2) == QLatin1String("1"), qPrintable(QStringLiteral("%1 road: %2").arg(kRoadNames[road], why)));
    QVERIFY2(peakKb < kPeakLimitKb, qPrintable(QString::number(peakKb) + " kB at the peak"));
    // The ordinary file shows that each road really goes through.
    if (file == QLatin1String("ordinary.pdf"))
        QVERIFY2(finished, qPrintable(why));
    // A refusal says why, in the road's own words.
    if (!finished) {
        const QStringList refusals[] = {{"文档打开失败"},
                                        {"打印失败", "文档打开失败"},
                                        {FVConvertThread::resultText(1), FVConvertThread::resultText(2)},
                                        {"文档打开失败："},
                                        {"无法添加到封装包"}};
        bool said = false;
        for (const QString& r : refusals[road])
            said = said || why.contains(r);
        QVERIFY2(said, qPrintable(why));
    }
}

int main(int argc, char** argv)
{
    const QString child = qEnvironmentVariable(kChildEnv);
    QApplication app(argc, argv);
    if (!child.isEmpty())
        return roadInChild(child);
    TestHostileRoads test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostileroads.moc"
