// Hostile files made in the test, each taken along every road a user or a client opens files by:
// the desktop frame's open, a print request to the print service, conversion into OFD (also
// PDF转OFD in an open window, and 从文件新建), export to pictures, the comparison window and
// 添加文件 into a package. Each cell runs in a child process of this
// program, which reports whether the road finished or refused (and why) and the peak resident
// memory of itself and of the processes it started.
#include "FVAbstractPrintDialog.h"
#include "FVAnnotView.h"
#include "FVBusyMark.h"
#include "FVExportDlgBase.h"
#include "FVStatusBar.h"
#include "FVTreeWidget.h"
#include "FVButton.h"
#include "FVPanelToolBar.h"
#include "FVConvertDlg.h"
#include "FVConvertThread.h"
#include "FVDocManager.h"
#include "FVDocRenderQueue.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVPrintPreview.h"
#include "FVRibbonBar.h"
#include "FVTestSeams.h"
#include "ServiceHarness.h"
#include "TwinsDoc.h"
#include "compareChildFrame.h"
#include "hostilepackages.h"
#include "hostilepdfs.h"
#include "hostilepictures.h"
#include "ofdbuilder.h"
#include "peakmemory.h"
#include "ribbonprobe.h"
#include "selfchild.h"

#include <fixdoc/fixdocument.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <cstdio>
#include <functional>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>
#include <time.h>

namespace {

const char kChildEnv[] = "FV_HOSTILE_ROAD";
const qint64 kPeakLimitKb = 500 * 1024;
// How long a road waits for its work inside the child: less than the 120 s after which the
// parent (selfchild.h) kills a child that hangs.
const int kSettleMs = 100000;

enum Road {
    Window,
    Print,
    Convert,
    Compare,
    Package,
    PrintDialog,
    AnnotPanel,
    CloseTab,
    ConvertCancel,
    PdfToOfd,
    ExportPictures,
    NewFromPicture
};
const char* const kRoadNames[] = {"window",      "print",      "convert",   "compare",       "package",
                                  "打印 dialog", "批注 panel", "close tab", "PDF转OFD 取消", "PDF转OFD",
                                  "导出 PNG",    "从文件新建 取消"};
// The longest the window may go without answering, in its own thread's CPU time (a loaded
// machine stretches waiting, not work), and in wall time, loosely.
const qint64 kAnswerCpuMs = 1000;
const qint64 kAnswerWallMs = 20000;
// The longest the window may wait in one turn, neither working nor waiting for a core: a render
// gives way at once, but a worker in the middle of reading one huge object (a page dictionary
// of 200,000 keys) finishes that object first, and a busy machine stretches that.
const qint64 kBlockedMs = 5000;

struct Shape {
    const char* name;
    const char* file;
    std::function<QByteArray()> make;
    QList<Road> roads;
    // Words the window road must show, finished or not (empty: none asked).
    QStringList says = {};
};

const QList<Road> kDocumentRoads = {Window, Print, Convert, Compare, Package};
// The roads of a window already open that read annotations or render on the user's asking.
const QList<Road> kOpenWindowRoads = {PrintDialog, AnnotPanel, CloseTab};
const QList<Road> kPictureRoads = {Window, Print, Convert, Compare};
const QList<Road> kPackageRoads = {Window, Print, Package};
// The conversion and export roads of an open PDF window, each page within the page view's budget.
const QList<Road> kConvertRoads = {PdfToOfd, ExportPictures};
// The most CPU time any one thread may spend on a whole conversion or export road: each page
// stops at its budget.
const qint64 kRoadWorkMs = 60000;

// An OFD page of `side` mm square crossed by `paths` lines of `points` points each.
QByteArray giantLinesOfd(int side, int paths, int points)
{
    QString objects;
    for (int i = 0; i < paths; ++i) {
        QString data = QStringLiteral("M 0 %1").arg(double(i) * side / paths);
        for (int k = 1; k < points; ++k)
            data += QStringLiteral(" L %1 %2").arg(double(k) * side / points).arg((i * 37 + k * 101) % side);
        objects += QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"0 0 %2 %2\" LineWidth=\"2\">"
                                  "<ofd:AbbreviatedData>%3</ofd:AbbreviatedData></ofd:PathObject>")
                       .arg(i + 1)
                       .arg(side)
                       .arg(data);
    }
    OfdBuilder b;
    b.addPage(objects, QSizeF(side, side));
    return b.build();
}

// An OFD document of `pages` pages, each under `annots` path annotations of `points` points.
QByteArray manyAnnotationPointsOfd(int pages, int annots, int points)
{
    OfdBuilder b;
    QList<QPair<int, QString>> perPage;
    for (int p = 0; p < pages; ++p) {
        const int page = b.addPage(QString(), QSizeF(210, 297));
        QByteArray xml;
        for (int i = 0; i < annots; ++i) {
            xml += "<ofd:Annot ID=\"" + QByteArray::number(100000 * (p + 1) + 2 * i)
                   + "\" Type=\"Path\"><ofd:Appearance Boundary=\"10 " + QByteArray::number(10 + i % 250)
                   + " 190 30\"><ofd:PathObject ID=\"" + QByteArray::number(100000 * (p + 1) + 2 * i + 1)
                   + "\" Boundary=\"0 0 190 30\" LineWidth=\"0.1\"><ofd:AbbreviatedData>M 0 0";
            for (int k = 1; k < points; ++k)
                xml +=
                    " L " + QByteArray::number(k * 190.0 / points, 'f', 2) + ' ' + QByteArray::number((i + k * 7) % 30);
            xml += "</ofd:AbbreviatedData></ofd:PathObject></ofd:Appearance></ofd:Annot>";
        }
        perPage << qMakePair(page, QString::fromLatin1(xml));
    }
    b.addPageAnnots(perPage);
    return b.build();
}

QList<Shape> shapes()
{
    using namespace hostile;
    return {
        {"ordinary PDF", "ordinary.pdf", ordinaryPdf,
         kDocumentRoads + kOpenWindowRoads + kConvertRoads + QList<Road>{ConvertCancel}},
        {"xref stream /Prev loop of 2000", "prevloop.pdf", [] { return xrefPrevLoopPdf(2000); }, kDocumentRoads},
        {"page and annotation of 200000 keys", "keys.pdf", [] { return manyKeysPdf(200000); }, kDocumentRoads},
        {"100000 annotations", "annots.pdf", [] { return manyAnnotationsPdf(100000); },
         kDocumentRoads + QList<Road>{PrintDialog, AnnotPanel}},
        {"30000 unclosed appearance streams", "unclosed.pdf", [] { return unclosedStreamsPdf(30000); },
         kDocumentRoads + QList<Road>{PrintDialog, AnnotPanel}},
        {"10000 unclosed appearance streams", "unclosed10k.pdf", [] { return unclosedStreamsPdf(10000); },
         kDocumentRoads},
        {"form of 8 million fills", "fills.pdf", [] { return manyFillsFormPdf(8000, 1000); },
         QList<Road>{Window} + kConvertRoads},
        {"page naming one annotation 30000 times", "annotrefs.pdf", [] { return repeatedAnnotationPdf(30000); },
         {Window}},
        {"page of 14000 pt square", "giant.pdf", [] { return giantPagePdf(14000); },
         kDocumentRoads + kConvertRoads + QList<Road>{PrintDialog, CloseTab}},
        {"page of 14000 pt square under a picture of 16 pixels",
         "giantsmall.pdf",
         [] { return giantPicturePagePdf(14000, 16); },
         {Window, Convert, PrintDialog, CloseTab}},
        {"page of 14000 pt square under a picture of 12000 pixels",
         "giantlarge.pdf",
         [] { return giantPicturePagePdf(14000, 12000); },
         {Window, Convert, PrintDialog, CloseTab}},
        {"page of 14000 pt square under a picture of 32768 pixels",
         "giantblack.pdf",
         [] { return giantPicturePagePdf(14000, 32768); },
         {Window, Convert, PrintDialog, CloseTab, ConvertCancel}},
        // Hours of honest drawing: each page stops at its budget.
        {"two pages of 14400 pt square blended over 300 times",
         "giantblend.pdf",
         [] { return giantBlendsPdf(14400, 300); },
         kConvertRoads + QList<Road>{ConvertCancel}},
        // A page a picture export may draw (at 300 dpi), for hours.
        {"two pages of 1500 pt square blended over 300 times",
         "blend.pdf",
         [] { return giantBlendsPdf(1500, 300); },
         kConvertRoads},
        {"OFD page of 5080 mm square, 1000 lines of 500 points",
         "giantlines.ofd",
         [] { return giantLinesOfd(5080, 1000, 500); },
         {PrintDialog}},
        {"OFD of 40 pages under 100 annotations of 1000 points",
         "annotpoints.ofd",
         [] { return manyAnnotationPointsOfd(40, 100, 1000); },
         {PrintDialog}},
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
        // Hours of honest work: its progress and its cancel are taken.
        {"GIF 4800x4800, 10000 frames", "frames10k.gif", [] { return hostileManyFramesGif(4800, 10000); },
         {NewFromPicture}},
        {"package, 10000 overlapping entries of 400 MB", "overlap.opg", [] { return overlapBomb(10000); },
         kPackageRoads},
        {"package, nested 16 deep", "nested.opg", [] { return nestedBomb(16); }, kPackageRoads},
        {"package, entity growing to 300 MB", "entity.opg", [] { return entityBomb(); }, kPackageRoads},
        {"package, description of 300 MB", "description.opg", [] { return largeDescription(300); }, kPackageRoads},
        {"package, four components of 500 MB", "components.opg", [] { return largeComponents(4, 500); }, kPackageRoads},
        // Each under the bound of one component, together past the package's: every one named.
        {"package, seven components of 255 MB",
         "sevencomponents.opg",
         [] { return largeComponents(7, 255); },
         {Window, Print},
         {"c0（不是可读的OFD文件）", "c3（文件包解压后超过 512 MB）", "c6（文件包解压后超过 512 MB）"}},
    };
}

// What a road reports: finished (true) or refused, and the words it refused with; a road whose
// work was still going at the end of its wait is not bounded, whatever it said before.
struct Outcome {
    bool finished = false;
    bool bounded = true;
    QString message;
    qint64 stallCpuMs = 0;  // the longest the window went without answering: its thread's CPU
    qint64 stallWallMs = 0; // and the wall time of that turn
    qint64 blockedMs = 0;   // the longest time in one turn the window waited, neither running nor
                            // waiting for a core (a lock, a read): what no load explains
};

// Time the calling thread ran and time it waited for a core so far (ms), from the scheduler's
// statistics; both -1 where the system keeps none.
QPair<qint64, qint64> threadScheduledMs()
{
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly))
        return {-1, -1};
    const QList<QByteArray> fields = f.readAll().trimmed().split(' ');
    if (fields.size() < 2)
        return {-1, -1};
    return {fields.at(0).toLongLong() / 1000000, fields.at(1).toLongLong() / 1000000};
}

qint64 threadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// CPU time of every thread of this process so far.
qint64 processCpuMs()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (qint64(u.ru_utime.tv_sec) + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

// CPU time of each thread of this process so far, by thread id.
QHash<QString, qint64> threadsCpuMs()
{
    QHash<QString, qint64> out;
    const long tick = ::sysconf(_SC_CLK_TCK);
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        // utime and stime are the 14th and 15th fields, the 12th and 13th after the name's ')'.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        out[tid] = (fields.value(11).toLongLong() + fields.value(12).toLongLong()) * 1000 / tick;
    }
    return out;
}

// Work, not time: the CPU time each thread of this process uses from its making on, looked at
// every 20 ms while the event loop runs, so that a thread that ends meanwhile still counts with
// what it had done at the last look. Per thread: threads work side by side, so a sum would grow
// with the cores free.
class ThreadWork {
public:
    ThreadWork() : m_at(threadsCpuMs()), m_last(m_at)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start();
    }
    // The most CPU time any one thread used since this was made (threads made since count from zero).
    qint64 longest()
    {
        look();
        qint64 most = 0;
        for (auto it = m_last.constBegin(); it != m_last.constEnd(); ++it)
            most = qMax(most, it.value() - m_at.value(it.key(), 0));
        return most;
    }

private:
    void look()
    {
        const QHash<QString, qint64> now = threadsCpuMs();
        for (auto it = now.constBegin(); it != now.constEnd(); ++it)
            m_last[it.key()] = it.value();
    }
    QHash<QString, qint64> m_at, m_last;
    QTimer m_timer;
};

// Watches the GUI thread answer: a timer due every 20 ms notes how long each turn of the
// event loop between its calls took.
class Answering {
public:
    Answering()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_wall.start();
        m_cpu = threadCpuMs();
        m_scheduled = threadScheduledMs();
        m_timer.start();
    }
    void into(Outcome& out)
    {
        look();
        out.stallCpuMs = m_maxCpu;
        out.stallWallMs = m_maxWall;
        out.blockedMs = m_maxBlocked;
    }

private:
    void look()
    {
        const qint64 cpu = threadCpuMs(), wall = m_wall.restart();
        const QPair<qint64, qint64> scheduled = threadScheduledMs();
        m_maxCpu = qMax(m_maxCpu, cpu - m_cpu);
        m_maxWall = qMax(m_maxWall, wall);
        if (scheduled.first >= 0 && m_scheduled.first >= 0)
            m_maxBlocked = qMax(m_maxBlocked, wall - (scheduled.first - m_scheduled.first)
                                                  - (scheduled.second - m_scheduled.second));
        m_cpu = cpu;
        m_scheduled = scheduled;
    }
    QTimer m_timer;
    QElapsedTimer m_wall;
    qint64 m_cpu = 0, m_maxCpu = 0, m_maxWall = 0, m_maxBlocked = 0;
    QPair<qint64, qint64> m_scheduled;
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
    // From the open on: the window answers while its page renders, however long that takes.
    Answering answering;
    out.finished = frame.openFileByPath(path);
    if (!out.finished) {
        out.message = frame.lastOpenError() + boxTexts();
        return out;
    }
    // What the window told on opening, a package's unread components for one.
    out.message = boxTexts();
    if (auto* w = qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild())) {
        if (!settle(out, "the page view's render", [w] { return !w->getView()->isRendering(); }))
            return out;
    }
    answering.into(out);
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

// The frame with `path` opened as 打开 does and its page view's render over; null (the refusal
// in `out`) when it did not open.
FVFixedChildFrame* openedWindow(FVFrame& frame, const QString& path, Outcome& out)
{
    frame.resize(1280, 900);
    frame.show();
    answerBoxes();
    if (!frame.openFileByPath(path)) {
        out.message = frame.lastOpenError() + boxTexts();
        return nullptr;
    }
    auto* w = qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild());
    if (!w) {
        out.message = QStringLiteral("<no document window>");
        return nullptr;
    }
    if (!settle(out, "the page view's render", [w] { return !w->getView()->isRendering(); }))
        return nullptr;
    return w;
}

// Waits for every render and read left on the workers, given up ones too.
bool workersEnd(Outcome& out, const char* work)
{
    return settle(out, work, [] { return FVDocRenderQueue::waitForWorkers(10); });
}

// 打印 on the ribbon: the print dialog shows its preview of the first page (or why it has
// none), then is closed.
Outcome printDialogRoad(const QString& path)
{
    FVFrame frame(nullptr, false);
    Outcome out;
    FVFixedChildFrame* w = openedWindow(frame, path, out);
    if (!w)
        return out;
    Answering answering;
    // OFD windows print from the quick access bar.
    QToolButton* quick = nullptr;
    if (w->ribbonBar() && w->ribbonBar()->quickAccessBar())
        for (QToolButton* b : w->ribbonBar()->quickAccessBar()->entries())
            if (b->objectName() == QLatin1String("quick_access_print") && b->isEnabled())
                quick = b;
    if (!ribbonprobe::clickIfEnabled(w, QStringLiteral("ribbon_button_print"))) {
        if (!quick) {
            out.message = QStringLiteral("<no 打印> ") + boxTexts();
            return out;
        }
        quick->click();
    }
    FVAbstractPrintDialog* dialog = nullptr;
    if (!settle(out, "opening the print dialog", [w, &dialog] {
            dialog = w->findChild<FVAbstractPrintDialog*>();
            return dialog && dialog->isVisible();
        }))
        return out;
    QLabel* preview = dialog->previewLabel();
    const bool drawn = settle(out, "the print preview", [preview] { return !FVPrintPreview::isPending(preview); });
    if (drawn) {
        out.message = FVPrintPreview::failure(preview);
        out.finished = out.message.isEmpty();
    }
    dialog->reject();
    if (drawn)
        workersEnd(out, "the preview's render after closing");
    answering.into(out);
    return out;
}

// The navigation panel's 批注 tab lists the document's annotations (or says why it cannot).
Outcome annotPanelRoad(const QString& path)
{
    FVFrame frame(nullptr, false);
    Outcome out;
    FVFixedChildFrame* w = openedWindow(frame, path, out);
    if (!w)
        return out;
    Answering answering;
    FVButton* tab = nullptr;
    for (FVPanelToolBar* bar : w->findChildren<FVPanelToolBar*>())
        for (int i = 0; bar->button(i); ++i)
            if (bar->button(i)->toolTip() == QStringLiteral("批注"))
                tab = bar->button(i);
    if (!tab) {
        out.message = QStringLiteral("<no 批注 tab>");
        return out;
    }
    tab->click();
    FVAnnotView* view = w->findChild<FVAnnotView*>();
    if (!view) {
        out.message = QStringLiteral("<no 批注 panel>");
        return out;
    }
    if (!settle(out, "the 批注 panel's list", [view] { return !view->isLoading(); }))
        return out;
    if (!view->isVisible()) {
        out.message = QStringLiteral("<the 批注 panel did not show>");
        return out;
    }
    QTreeWidgetItem* first = view->tree()->topLevelItem(0);
    out.finished = !first || first->flags() != Qt::NoItemFlags;
    if (!out.finished)
        out.message = first->text(0);
    workersEnd(out, "the panel's read");
    answering.into(out);
    return out;
}

// The window closed while its page view renders: the renders given up end.
Outcome closeTabRoad(const QString& path)
{
    FVFrame frame(nullptr, false);
    frame.resize(1280, 900);
    frame.show();
    answerBoxes();
    Outcome out;
    if (!frame.openFileByPath(path)) {
        out.message = frame.lastOpenError() + boxTexts();
        return out;
    }
    auto* w = qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild());
    if (!w) {
        out.message = QStringLiteral("<no document window>");
        return out;
    }
    Answering answering;
    // Closed while a worker draws the page, if the page takes a moment: a page drawn at once
    // leaves no render to close into, and a render that ends before its drawing is seen is
    // closed after, which the road allows too.
    if (QTest::qWaitFor([w] { return w->getView()->isRendering(); }, 2000)
        && !QTest::qWaitFor([w] { return FVDocPageRender::drawingCount() > 0 || !w->getView()->isRendering(); }, 5000))
        out.message = QStringLiteral("<the render neither drew nor ended> ");
    w->closeFile();
    if (!settle(out, "closing the window", [&frame] { return !frame.activeMdiChild(); }))
        return out;
    const qint64 cpuAtClose = processCpuMs();
    ThreadWork work;
    out.finished = workersEnd(out, "the renders given up");
    // Work, not time: what each thread did once the window was gone.
    const qint64 after = work.longest();
    out.message = QStringLiteral("%1 ms of work after closing (%2 ms over all threads)")
                      .arg(after)
                      .arg(processCpuMs() - cpuAtClose);
    if (after > kAnswerCpuMs) {
        out.bounded = false;
        out.message = QStringLiteral("the renders given up kept working: ") + out.message;
    }
    answering.into(out);
    return out;
}

// PDF转OFD on the ribbon, its 取消转换 clicked a moment into the conversion: the conversion
// stops, the work done after the click bounded.
Outcome convertCancelRoad(const QString& path)
{
    FVFrame frame(nullptr, false);
    Outcome out;
    FVFixedChildFrame* w = openedWindow(frame, path, out);
    if (!w)
        return out;
    Answering answering;
    bool asked = false;
    qint64 cpuAtCancel = -1;
    std::unique_ptr<ThreadWork> work;
    FVTestSeams::setDialogHook([&](FVDialog* d) {
        asked = true;
        auto* dlg = qobject_cast<FVConvertDlg*>(d);
        QPushButton* start = dlg ? dlg->findChild<QPushButton*>(QStringLiteral("dlgOK")) : nullptr;
        if (!start) {
            out.message = QStringLiteral("<no 开始转换>");
            return;
        }
        const QString idle = start->text();
        start->click();
        // Cancelled once the conversion is at its pages (its row counts them), or not at all when
        // it ended first.
        const QString atPages = FVConvertDlg::tr("正在转换第 %1 页，共 %2 页").section(QLatin1Char(' '), 0, 0);
        const bool atWork = QTest::qWaitFor(
            [dlg, &atPages] { return !dlg->isConverting() || dlg->statusText(0).contains(atPages); }, 60000);
        if (atWork && dlg->isConverting()) {
            cpuAtCancel = processCpuMs();
            work = std::make_unique<ThreadWork>();
            start->click();
        }
        // Over once the worker's result and end have reached the dialog.
        if (!settle(out, "the conversion after 取消转换",
                    [dlg, start, idle] { return !dlg->isConverting() && start->isEnabled() && start->text() == idle; }))
            return;
        out.message = dlg->statusText(0);
        out.finished = out.message.startsWith(FVConvertThread::resultText(0));
    });
    FVTestSeams::queueDialogResult(0);
    const bool clicked = ribbonprobe::clickIfEnabled(w, QStringLiteral("modify_button_PDF2OFD"));
    FVTestSeams::setDialogHook({});
    if (!clicked || !asked) {
        out.message = QStringLiteral("<no PDF转OFD> ") + boxTexts();
        return out;
    }
    if (out.bounded && cpuAtCancel >= 0 && work) {
        // Work, not time: what each thread did once the conversion was given up.
        const qint64 after = work->longest();
        out.message += QStringLiteral(", %1 ms of work after 取消转换 (%2 ms over all threads)")
                           .arg(after)
                           .arg(processCpuMs() - cpuAtCancel);
        if (after > kAnswerCpuMs) {
            out.bounded = false;
            out.message = QStringLiteral("the conversion kept working: ") + out.message;
        }
    }
    answering.into(out);
    return out;
}

// The most work one thread did since `work` began, in `out`'s message; past `limit` the road is
// not bounded.
void boundWork(Outcome& out, ThreadWork& work, qint64 limit, const char* what)
{
    const qint64 most = work.longest();
    out.message += QStringLiteral(", %1 ms of work %2").arg(most).arg(QLatin1String(what));
    if (most > limit) {
        out.bounded = false;
        out.message = QStringLiteral("the road kept working: ") + out.message;
    }
}

// The entry `id` of the window's system menu, or null.
QToolButton* systemMenuEntry(FVFixedChildFrame* w, const QString& id)
{
    FVRibbonSystemMenu* menu = w->ribbonBar() ? w->ribbonBar()->systemMenu() : nullptr;
    if (menu)
        for (QToolButton* b : menu->entries())
            if (b->objectName() == id && b->isEnabled())
                return b;
    return nullptr;
}

// PDF转OFD on the ribbon, run to its end: the dialog's row says how it ended and what its note
// counts; every page stops at its budget, so the whole road's work is bounded.
Outcome pdfToOfdRoad(const QString& path)
{
    FVFrame frame(nullptr, false);
    Outcome out;
    FVFixedChildFrame* w = openedWindow(frame, path, out);
    if (!w)
        return out;
    Answering answering;
    ThreadWork work;
    bool asked = false;
    FVTestSeams::setDialogHook([&](FVDialog* d) {
        asked = true;
        auto* dlg = qobject_cast<FVConvertDlg*>(d);
        QPushButton* start = dlg ? dlg->findChild<QPushButton*>(QStringLiteral("dlgOK")) : nullptr;
        if (!start) {
            out.message = QStringLiteral("<no 开始转换>");
            return;
        }
        const QString idle = start->text();
        start->click();
        if (!settle(out, "PDF转OFD",
                    [dlg, start, idle] { return !dlg->isConverting() && start->isEnabled() && start->text() == idle; }))
            return;
        out.message = dlg->statusText(0);
        out.finished = out.message.startsWith(FVConvertThread::resultText(0));
    });
    FVTestSeams::queueDialogResult(0);
    const bool clicked = ribbonprobe::clickIfEnabled(w, QStringLiteral("modify_button_PDF2OFD"));
    FVTestSeams::setDialogHook({});
    if (!clicked || !asked) {
        out.message = QStringLiteral("<no PDF转OFD> ") + boxTexts();
        return out;
    }
    if (out.bounded)
        boundWork(out, work, kRoadWorkMs, "on the way");
    answering.into(out);
    // The 取消 road converts the same file into the same place next: it starts from no OFD.
    const QFileInfo source(path);
    QFile::remove(source.absolutePath() + QLatin1Char('/') + source.completeBaseName() + QStringLiteral(".ofd"));
    return out;
}

// 导出 in the system menu, every page as a PNG picture at 300 dpi into a folder: the status bar
// says how it ended; every page stops at its budget.
Outcome exportPicturesRoad(const QString& path, const QString& dir)
{
    FVFrame frame(nullptr, false);
    Outcome out;
    FVFixedChildFrame* w = openedWindow(frame, path, out);
    if (!w)
        return out;
    QToolButton* entry = systemMenuEntry(w, QStringLiteral("ribbon_start_action_export"));
    if (!entry) {
        out.message = QStringLiteral("<no 导出>");
        return out;
    }
    Answering answering;
    ThreadWork work;
    FVStatusBar::clearMessages();
    bool driven = false;
    // The dialog is modal: it is filled in once it shows, inside its own loop.
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<FVExportDlgBase*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        look.stop();
        driven = true;
        dlg->findChild<QComboBox*>(QStringLiteral("typeCombo"))->setCurrentText(QStringLiteral("PNG"));
        dlg->findChild<QComboBox*>(QStringLiteral("DPICombo"))->setCurrentText(QStringLiteral("300"));
        dlg->findChild<QLineEdit*>(QStringLiteral("savePath"))->setText(dir);
        dlg->findChild<QPushButton*>(QStringLiteral("dlgOK"))->click();
        if (!settle(out, "导出", [dlg] { return !dlg->isVisible(); })) {
            if (auto* busy = dlg->findChild<FVBusyMark*>())
                emit busy->cancelBtnClicked();
        }
    });
    look.start();
    entry->click();
    if (!driven) {
        out.message = QStringLiteral("<no 导出 dialog>");
        return out;
    }
    if (!out.bounded)
        return out;
    out.message = FVStatusBar::messages().join(QLatin1Char(' '));
    out.finished = out.message.startsWith(QStringLiteral("导出成功"));
    boundWork(out, work, kRoadWorkMs, "on the way");
    answering.into(out);
    return out;
}

// 从文件新建 with a picture of many frames: the window's busy mark counts the pages as they
// go, and its cancel, pressed once a page is in, stops the conversion with bounded work.
Outcome newFromPictureRoad(const QString& path, const QString& dir)
{
    FVFrame frame(nullptr, false);
    Outcome out;
    const QString base = dir + QStringLiteral("/base.pdf");
    QFile f(base);
    if (!f.open(QIODevice::WriteOnly) || f.write(hostile::ordinaryPdf()) <= 0) {
        out.message = QStringLiteral("<no window to start from>");
        return out;
    }
    f.close();
    FVFixedChildFrame* w = openedWindow(frame, base, out);
    if (!w)
        return out;
    QToolButton* entry = systemMenuEntry(w, QStringLiteral("ribbon_start_popup_new_fromfile"));
    if (!entry) {
        out.message = QStringLiteral("<no 从文件新建>");
        return out;
    }
    Answering answering;
    const int docsBefore = FVDocManager::instance()->documents().size();
    FVTestSeams::queueFileAnswer(path);
    entry->click();
    const QPointer<FVBusyMark> busy = w->findChild<FVBusyMark*>(QStringLiteral("fvNewFromFileBusy"));
    if (!busy) {
        out.message = QStringLiteral("<no conversion started> ") + boxTexts();
        out.finished = false;
        return out;
    }
    // Progress: a page done and the next one named, out of every frame.
    QString seen;
    if (!settle(out, "the first page", [busy, &seen] {
            seen = busy ? busy->text() : QString();
            return !busy || seen.contains(QStringLiteral("第 2 页"));
        }))
        return out;
    if (!busy) {
        out.message = QStringLiteral("ended before its second page: ") + boxTexts();
        return out;
    }
    ThreadWork work;
    busy->cancelButton()->click();
    if (!settle(out, "the conversion after its cancel", [busy] { return !busy; }))
        return out;
    out.message = seen;
    out.finished = seen.contains(QStringLiteral("共 10000 页"));
    if (FVDocManager::instance()->documents().size() != docsBefore || !boxTexts().isEmpty()) {
        out.finished = false;
        out.message += QStringLiteral(", yet a document or a message came: ") + boxTexts();
    }
    boundWork(out, work, kAnswerCpuMs, "after the cancel");
    answering.into(out);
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
    case PrintDialog: out = printDialogRoad(path); break;
    case AnnotPanel: out = annotPanelRoad(path); break;
    case CloseTab: out = closeTabRoad(path); break;
    case ConvertCancel: out = convertCancelRoad(path); break;
    case PdfToOfd: out = pdfToOfdRoad(path); break;
    case ExportPictures: out = exportPicturesRoad(path, dir); break;
    case NewFromPicture: out = newFromPictureRoad(path, dir); break;
    }
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    const qint64 peak = qMax<qint64>(fvPeakResidentKb(), children.ru_maxrss);
    QDir(dir).removeRecursively();
    std::printf("finished=%d bounded=%d peak=%lld stall=%lld wall=%lld blocked=%lld\n%s\n", int(out.finished),
                int(out.bounded), peak, out.stallCpuMs, out.stallWallMs, out.blockedMs,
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
    QTest::addColumn<QStringList>("says");
    for (const Shape& s : shapes())
        for (Road r : s.roads)
            QTest::addRow("%s: %s", kRoadNames[r], s.name)
                << QString::fromLatin1(s.file) << r << (r == Window ? s.says : QStringList());
}

void TestHostileRoads::roadEndsInBoundedMemory()
{
    QFETCH(QString, file);
    QFETCH(Road, road);
    QFETCH(QStringList, says);
    if (road == Print && qEnvironmentVariableIsEmpty("FV_TEST_PRINTER"))
        QSKIP("needs the test printer of scripts/test (FV_TEST_PRINTER)");
    // The service's notices go to a port every checkout's service tests listen on.
    std::unique_ptr<svctest::MachineLock> serviceTests(road == Print ? new svctest::MachineLock : nullptr);
    const QString order = QString::number(int(road)) + QLatin1Char('|') + m_dir.filePath(file);
    QString failed;
    const QList<QByteArray> lines = fvSelfChildLines(kChildEnv, order, &failed);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral("^finished=(\\d) bounded=(\\d) peak=(\\d+) stall=(\\d+) wall=(\\d+) blocked=(-?\\d+)$"))
            .match(QString::fromUtf8(lines.value(0)));
    QVERIFY2(m.hasMatch(), lines.value(0).constData());
    const bool finished = m.captured(1) == QLatin1String("1");
    const QString why = QString::fromUtf8(lines.value(1));
    const qint64 peakKb = m.captured(3).toLongLong();
    qInfo("%s, peak %lld MB, longest turn %s ms (%s ms of work, %s ms waiting): %s", finished ? "finished" : "refused",
          peakKb / 1024, qPrintable(m.captured(5)), qPrintable(m.captured(4)), qPrintable(m.captured(6)),
          qPrintable(why));
    QVERIFY2(m.captured(2) == QLatin1String("1"), qPrintable(QStringLiteral("%1 road: %2").arg(kRoadNames[road], why)));
    QVERIFY2(peakKb < kPeakLimitKb, qPrintable(QString::number(peakKb) + " kB at the peak"));
    const qint64 stallCpu = m.captured(4).toLongLong(), stallWall = m.captured(5).toLongLong();
    // Waiting is what a busy machine does not stretch: the window never waits on a render.
    const qint64 blocked = m.captured(6).toLongLong();
    QVERIFY2(blocked < kBlockedMs,
             qPrintable(QStringLiteral("the window waited %1 ms in one turn (a lock, not work)").arg(blocked)));
    QVERIFY2(
        stallCpu < kAnswerCpuMs && stallWall < kAnswerWallMs,
        qPrintable(
            QStringLiteral("the window did not answer for %1 ms (%2 ms of its work)").arg(stallWall).arg(stallCpu)));
    // The ordinary file shows that each road really goes through.
    if (file == QLatin1String("ordinary.pdf"))
        QVERIFY2(finished, qPrintable(why));
    for (const QString& words : says)
        QVERIFY2(why.contains(words), qPrintable(QStringLiteral("\"%1\" not told: %2").arg(words, why)));
    // A refusal says why, in the road's own words.
    if (!finished) {
        const QStringList refusals[] = {{"文档打开失败"},
                                        {"打印失败", "文档打开失败"},
                                        {FVConvertThread::resultText(1), FVConvertThread::resultText(2)},
                                        {"文档打开失败："},
                                        {"无法添加到封装包"},
                                        {"页面内容过于复杂，渲染超时", "页面内容所需内存过多", "渲染尺寸过大"},
                                        {"读取超时"},
                                        {},
                                        {FVConvertThread::resultText(6)},
                                        {},
                                        {"页面内容过于复杂，渲染超时", "页面内容所需内存过多", "渲染尺寸过大"},
                                        {}};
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
