// The page view's render worker against the document's lifetime and reloads.
#include "FVDocRenderQueue.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "enginelog.h"
#include "fixdoc/fixdocument.h"
#include "handmadepdf.h"
#include "ofdbuilder.h"
#include "samples.h"
#include "settle.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QSemaphore>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include <atomic>
#include <memory>

namespace {
// One page busy enough that a render takes a while.
QByteArray busyPage()
{
    OfdBuilder b;
    QString objects;
    for (int i = 0; i < 400; ++i)
        objects += QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"%2 %3 20 20\" Fill=\"true\"><ofd:FillColor Value=\"0 0 0\"/>"
                                  "<ofd:AbbreviatedData>M 0 0 L 20 0 L 20 20 L 0 20 C</ofd:AbbreviatedData></ofd:PathObject>")
                       .arg(100 + i).arg(i % 19 * 10).arg(i / 19 * 10);
    b.addPage(objects, QSizeF(210, 297));
    return b.build();
}

// A one-page PDF whose page dictionary holds `keys` entries besides its own: the engine takes
// seconds over the page's annotations, and asks nobody whether to stop meanwhile.
QByteArray slowAnnotationsPdf(int keys)
{
    QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R";
    for (int i = 0; i < keys; ++i)
        page += " /K" + QByteArray::number(i) + " " + QByteArray::number(i);
    page += " >>";
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page,
                        "<< /Length 0 >>\nstream\n\nendstream"});
}

// A one-page PDF whose page fills one path of `segments` strokes across it: poppler draws the
// path in one go, for seconds, without asking whether to stop.
QByteArray onePathPdf(int segments)
{
    QByteArray content = "0.5 g 0 0 m";
    for (int k = 0; k < segments; ++k)
        content += " " + QByteArray::number(300.0 * k / segments, 'f', 3) + (k % 2 ? " 0 l" : " 1600 l");
    content += " f*";
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 1600] /Contents 4 0 R >>",
                        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content
                            + "\nendstream"});
}

// A one-page PDF of a square page with one grey square on it.
QByteArray squarePdf()
{
    const QByteArray content = "0.5 g 100 100 400 400 re f";
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Contents 4 0 R >>",
                        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content
                            + "\nendstream"});
}

// A stream object of `content`.
QByteArray streamObject(const QByteArray& dict, const QByteArray& content)
{
    return "<< " + dict + " /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// A one-page PDF of some ten kilobytes whose page fills its whole area `shapes` times, its
// content compressed: minutes of poppler's time for a million shapes.
QByteArray contentBombPdf(int shapes)
{
    const QByteArray content = QByteArray("0.5 g 0 0 200 200 re f\n").repeated(shapes);
    const QByteArray flate = qCompress(content, 9).mid(4); // a zlib stream without Qt's length
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                        streamObject("/Filter /FlateDecode", flate)});
}

// A PDF of `pages` A4 pages, each one picture of grey pixels drawn over the whole page (a scanned
// page), the pages turned a quarter when `turned`; page n's picture is 1200 + n pixels wide, 1700
// high.
QByteArray scannedPagesPdf(int pages, bool turned = false)
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray()};
    QByteArray kids;
    for (int page = 1; page <= pages; ++page) {
        const int first = int(objects.size()) + 1, width = 1200 + page;
        kids += QByteArray::number(first) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] " + QByteArray(turned ? "/Rotate 90 " : "")
                       + "/Contents " + QByteArray::number(first + 1) + " 0 R /Resources << /XObject << /Im0 "
                       + QByteArray::number(first + 2) + " 0 R >> >> >>";
        objects << streamObject(QByteArray(), "q 595 0 0 842 0 0 cm /Im0 Do Q");
        QByteArray grey(width * 1700, Qt::Uninitialized);
        for (int i = 0; i < grey.size(); ++i)
            grey[i] = char((i / 7 + i % 251 + page * 40) & 0xff);
        objects << streamObject("/Type /XObject /Subtype /Image /Width " + QByteArray::number(width)
                                    + " /Height 1700 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                                qCompress(grey, 1).mid(4));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    return handMadePdf(objects);
}
} // namespace

class TestFVDocRender : public QObject
{
    Q_OBJECT
private slots:
    void documentDeletedWhileRendering();
    void reloadWhileWorkerRenders();
    void editsAndSavesWhileWorkerRenders();
    void zoomCancelsStaleTiles_data();
    void zoomCancelsStaleTiles();
    void scrollingAwayStopsAScannedPage_data();
    void scrollingAwayStopsAScannedPage();
    void renderMemoryLetGoAfterPagingPastADrawingPage();
    void thumbnailsAndPrintsStop_data();
    void thumbnailsAndPrintsStop();
    void closingStopsAPrint();
    void closingNeverWaitsForTheEngine();
    void renderOverBudgetShowsWhy_data();
    void renderOverBudgetShowsWhy();
    void memoryBudgetCountsTheRenderItself_data();
    void memoryBudgetCountsTheRenderItself();
    void pageRenderGivesItsPixelsBack();
};

// A document closed under a live view must not be rendered after it is gone.
void TestFVDocRender::documentDeletedWhileRendering()
{
    const QByteArray data = busyPage();
    FVDocViewScene view;
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (int round = 0; round < 5; ++round) {
        auto* doc = new FVDocument;
        QVERIFY(doc->loadData(data, QStringLiteral("busy.ofd")));
        view.loadDoc(doc);
        view.initFinished();
        doc->setScale(3.0f);
        view.viewport()->repaint();
        QVERIFY(view.isRendering());
        delete doc;
        QVERIFY(!view.getDoc());
        // The stopped render's answer arrives before the next document.
        QTRY_VERIFY_WITH_TIMEOUT(!view.isRendering(), 30000);
        fvSettle();
    }
}

// A reload swaps the engine; a render on a worker must not use the old one.
void TestFVDocRender::reloadWhileWorkerRenders()
{
    const QByteArray data = busyPage();
    FVDocument doc;
    QVERIFY(doc.loadData(data, QStringLiteral("busy.ofd")));
    std::atomic<bool> stop{false};
    auto worker = QtConcurrent::run([&] {
        while (!stop) {
            delete doc.getThumbnail(1, 0.5f);
            delete doc.getPageImage(1, QRectF(0, 0, 400, 400));
        }
    });
    for (int i = 0; i < 20; ++i)
        QVERIFY(doc.loadData(data, QStringLiteral("busy.ofd")));
    stop = true;
    worker.waitForFinished();
}

// Page edits and saves take the document between a worker's renders, not after all of them.
void TestFVDocRender::editsAndSavesWhileWorkerRenders()
{
    FVDocument doc;
    QVERIFY(doc.loadData(busyPage(), QStringLiteral("busy.ofd")));
    QTemporaryDir dir;
    std::atomic<bool> stop{false};
    auto worker = QtConcurrent::run([&] {
        while (!stop) {
            delete doc.getThumbnail(1, 0.5f);
            delete doc.getPageImage(1, QRectF(0, 0, 400, 400));
        }
    });
    for (int i = 0; i < 20; ++i) {
        QVERIFY(doc.insertPage(2, QSizeF(210, 297)));
        QVERIFY(doc.saveAs(dir.filePath(QStringLiteral("busy%1.ofd").arg(i))));
        QVERIFY(doc.deletePage(2));
    }
    stop = true;
    worker.waitForFinished();
    QCOMPARE(doc.getPageCount(), 1);
}

void TestFVDocRender::zoomCancelsStaleTiles_data()
{
    QTest::addColumn<QString>("sample"); // empty: a built page of 400 paths
    QTest::newRow("built busy page") << QString();
    QTest::newRow("heavy real sample") << QStringLiteral("ofd/converter__ano.ofd");
}

// Zooming in and out while tiles render stops the renders of the zoom left behind
// instead of finishing them; the view ends with every tile of the last zoom.
void TestFVDocRender::zoomCancelsStaleTiles()
{
    QFETCH(QString, sample);
    FVDocument doc;
    if (sample.isEmpty()) {
        QVERIFY(doc.loadData(busyPage(), QStringLiteral("busy.ofd")));
    } else {
        FV_REQUIRE_SAMPLES();
        QVERIFY(doc.loadFile(fvSample(sample)));
    }
    FVDocViewScene view;
    view.resize(1000, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.loadDoc(&doc);
    view.initFinished();
    FVDocRenderQueue* queue = view.renderQueue();
    const quint64 before = queue->cancelledCount();
    for (int round = 0; round < 6; ++round) {
        doc.setScale(round % 2 ? 1.0f : 4.0f);
        view.viewport()->repaint();
        QVERIFY(view.isRendering());
    }
    QVERIFY2(queue->cancelledCount() > before, "no stale tile was stopped");
    QTRY_VERIFY_WITH_TIMEOUT(!view.isRendering(), 20000);
    // Closing mid-render: the document's end stops its renders.
    doc.setScale(4.0f);
    view.viewport()->repaint();
    QVERIFY(view.isRendering());
    view.loadDoc(nullptr);
    QCOMPARE(queue->runningCount(), 0);
}

void TestFVDocRender::scrollingAwayStopsAScannedPage_data()
{
    QTest::addColumn<bool>("turned");
    // Where the first page's render is held: as its picture is scaled, or read for Splash to turn.
    QTest::addColumn<QString>("inside");
    QTest::newRow("upright") << false << QStringLiteral("picture of 1201 x 1700");
    QTest::newRow("turned a quarter") << true << QStringLiteral("reading 1700 rows of 1201 bytes");
}

// Scrolling away from a scanned page whose picture is being drawn stops its render there: the
// rest of the picture is not read, and the page scrolled to is drawn.
void TestFVDocRender::scrollingAwayStopsAScannedPage()
{
    QFETCH(bool, turned);
    QFETCH(QString, inside);
    FVDocument doc;
    QVERIFY(doc.loadData(scannedPagesPdf(3, turned), QStringLiteral("scan.pdf")));
    EngineLog log;
    // The first page's render waits inside its picture until the view has scrolled away.
    QSemaphore inPicture, scrolled;
    std::atomic<bool> held{false};
    log.onMessage = [&](const QString& message) {
        if (message.startsWith(inside) && !held.exchange(true)) {
            inPicture.release();
            scrolled.tryAcquire(1, 60000);
        }
    };
    FVDocViewScene view;
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.loadDoc(&doc);
    view.initFinished();
    FVDocRenderQueue* queue = view.renderQueue();
    QList<int> drawn;
    connect(queue, &FVDocRenderQueue::tileReady, this, [&drawn](const FVDocRenderQueue::Tile& t, const QImage& img) {
        if (!img.isNull())
            drawn << t.page;
    });
    view.viewport()->repaint();
    const bool waiting = inPicture.tryAcquire(1, 60000);
    const quint64 cancelledBefore = queue->cancelledCount();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    view.viewport()->repaint();
    const quint64 cancelled = queue->cancelledCount() - cancelledBefore;
    scrolled.release();
    QVERIFY2(waiting, "the first page's picture was never drawn");
    QVERIFY2(cancelled > 0, "scrolling away stopped no render");
    QTRY_VERIFY_WITH_TIMEOUT(log.has(QStringLiteral("picture stopped after 0 of 1700 rows")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(drawn.contains(3), 20000);
    view.loadDoc(nullptr);
    QVERIFY(FVDocRenderQueue::waitForWorkers(60000));
}

// Paging on past a scanned page whose picture is still drawing: once that given-up render ends
// and nothing is left to render, what renders keep for the next ones is let go.
void TestFVDocRender::renderMemoryLetGoAfterPagingPastADrawingPage()
{
    FVDocument doc;
    QVERIFY(doc.loadData(scannedPagesPdf(4), QStringLiteral("scan.pdf")));
    EngineLog log;
    // The first page's render waits inside its picture until the pages were turned.
    QSemaphore inPicture, paged;
    std::atomic<bool> held{false};
    log.onMessage = [&](const QString& message) {
        if (message.startsWith(QStringLiteral("picture of 1201 x 1700")) && !held.exchange(true)) {
            inPicture.release();
            paged.tryAcquire(1, 60000);
        }
    };
    FVDocViewScene view;
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.loadDoc(&doc);
    view.initFinished();
    view.viewport()->repaint();
    const bool waiting = inPicture.tryAcquire(1, 60000);
    for (int press = 0; press < 6; ++press) {
        QTest::keyClick(&view, Qt::Key_PageDown);
        view.viewport()->repaint();
    }
    const bool shown = QTest::qWaitFor([&] { return view.screenRendered(); }, 30000);
    paged.release();
    QVERIFY2(waiting, "the first page's picture was never drawn");
    QVERIFY2(shown, "the page paged to was never drawn");
    QVERIFY(view.curPageNo() > 1);
    QTRY_VERIFY_WITH_TIMEOUT(!view.isRendering(), 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(doc.engine()->keptRenderBytes() == 0,
                              qPrintable(QStringLiteral("%1 bytes kept").arg(doc.engine()->keptRenderBytes())), 20000);
    view.loadDoc(nullptr);
    QVERIFY(FVDocRenderQueue::waitForWorkers(60000));
}

// Renders of one page (thumbnail or print) through the predicate of `abort`.
static QImage* renderFor(FVDocument* doc, bool print, const std::function<bool()>& abort)
{
    if (!print)
        return doc->getThumbnail(1, 0.5f, abort);
    stPrintParam r;
    r.flags = PRINT_BODY;
    r.scale = 2;
    r.pageRect = QRectF(QPointF(), doc->getPageSizeF(1));
    r.abort = abort;
    return doc->printPage(1, r);
}

void TestFVDocRender::thumbnailsAndPrintsStop_data()
{
    QTest::addColumn<bool>("print");
    QTest::newRow("thumbnail") << false;
    QTest::newRow("print") << true;
}

// A thumbnail or print stops a few objects after its predicate says so and gives
// nothing; asked to go on, it is whole.
void TestFVDocRender::thumbnailsAndPrintsStop()
{
    QFETCH(bool, print);
    FVDocument doc;
    QVERIFY(doc.loadData(busyPage(), QStringLiteral("busy.ofd")));
    int asked = 0;
    std::unique_ptr<QImage> stopped(renderFor(&doc, print, [&asked]() { return ++asked >= 5; }));
    QVERIFY(!stopped);
    QVERIFY2(asked <= 8, qPrintable(QString::number(asked)));
    std::unique_ptr<QImage> whole(renderFor(&doc, print, []() { return false; }));
    QVERIFY(whole && !whole->isNull());
}

// Closing the document stops a print under way on a worker instead of waiting for it.
void TestFVDocRender::closingStopsAPrint()
{
    auto* doc = new FVDocument;
    QVERIFY(doc->loadData(busyPage(), QStringLiteral("busy.ofd")));
    std::atomic<bool> closing{false};
    connect(doc, &FVDocument::aboutToBeDestroyed, doc, [&closing]() { closing = true; }, Qt::DirectConnection);
    QSemaphore started;
    auto job = QtConcurrent::run([&]() {
        bool first = true;
        std::unique_ptr<QImage> img(renderFor(doc, true, [&]() {
            if (first) {
                first = false;
                started.release();
                while (!closing)   // hold the render until the document starts going
                    QThread::msleep(1);
            }
            return false;
        }));
        return bool(img);
    });
    QVERIFY(started.tryAcquire(1, 10000));
    delete doc;
    QVERIFY2(!job.result(), "the print ran to its end after the document closed");
}

// Closing a tab (its view, then its document) while a worker is deep in the engine returns at
// once; the worker ends later on its own hold of the document, and its result goes nowhere.
void TestFVDocRender::closingNeverWaitsForTheEngine()
{
    auto* view = new FVDocViewScene;
    view->resize(800, 600);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    auto* doc = new FVDocument;
    QVERIFY(doc->loadData(slowAnnotationsPdf(60000), QStringLiteral("slow.pdf")));
    view->loadDoc(doc);
    view->initFinished();
    view->viewport()->repaint();
    QVERIFY(view->isRendering());
    QElapsedTimer closing;
    closing.start();
    delete view;
    delete doc;
    const qint64 took = closing.elapsed();
    QVERIFY2(took < 1000, qPrintable(QStringLiteral("closing waited %1 ms for the render").arg(took)));
    // The abandoned render still ends, without the document, and nothing is left running.
    QVERIFY(FVDocRenderQueue::waitForWorkers(300000));
    QCoreApplication::processEvents();
}

void TestFVDocRender::renderOverBudgetShowsWhy_data()
{
    QTest::addColumn<QByteArray>("pdf");
    // poppler asks whether to stop between drawing operations: it stops at the budget.
    QTest::newRow("content of a million shapes") << contentBombPdf(1000000);
    // Nobody is asked while one path is filled: the queue gives the render up.
    QTest::newRow("one path filled for seconds") << onePathPdf(4000);
}

// A page that passes its render budget is given up, and the view says on it why.
void TestFVDocRender::renderOverBudgetShowsWhy()
{
    QFETCH(QByteArray, pdf);
    FVDocument doc;
    QVERIFY(doc.loadData(pdf, QStringLiteral("hostile.pdf")));
    FVDocViewScene view;
    view.resize(800, 600);
    view.renderQueue()->setBudget({300, FVDocRenderQueue::Budget().bytes});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.loadDoc(&doc);
    view.initFinished();
    view.viewport()->repaint();
    QTRY_VERIFY_WITH_TIMEOUT(!view.refusalText(1).isEmpty(), 10000);
    QVERIFY2(view.refusalText(1).startsWith(QStringLiteral("第 1 页的内容无法显示：")),
             qPrintable(view.refusalText(1)));
    QVERIFY2(view.refusalText(1).contains(QStringLiteral("超时")), qPrintable(view.refusalText(1)));
    QTRY_VERIFY_WITH_TIMEOUT(!view.isRendering(), 10000);
    view.loadDoc(nullptr);
    QVERIFY(FVDocRenderQueue::waitForWorkers(300000));
}

void TestFVDocRender::memoryBudgetCountsTheRenderItself_data()
{
    QTest::addColumn<qint64>("budgetKb");
    QTest::addColumn<bool>("refused");
    // A window's tiles need a few megabytes each: they render while a comparison render beside
    // them takes some 300 MB.
    QTest::newRow("within its budget beside a big render") << qint64(48 * 1024) << false;
    // A tile alone needs more than the budget.
    QTest::newRow("over its budget") << qint64(64) << true;
}

// The memory budget of a render counts what that render allocates, not what other renders of the
// program take meanwhile; a page over it is refused with the budget's reason.
void TestFVDocRender::memoryBudgetCountsTheRenderItself()
{
    QFETCH(qint64, budgetKb);
    QFETCH(bool, refused);
    FVDocument doc;
    // Long enough that the big render starts while the view's tiles still render.
    QVERIFY(doc.loadData(contentBombPdf(30000), QStringLiteral("busy.pdf")));
    FVDocViewScene view;
    view.resize(800, 600);
    view.renderQueue()->setBudget({24 * 3600 * 1000LL, budgetKb * 1024});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.loadDoc(&doc);
    view.initFinished();
    view.viewport()->repaint();
    QVERIFY(view.isRendering());
    // A 6000 x 6000 pixel page: Splash's bitmap and the page image take some 300 MB at once.
    FVDocument big;
    QVERIFY(big.loadData(squarePdf(), QStringLiteral("big.pdf")));
    FVDocPageRender other(&big, 1, 6000.0 / big.getPageSizeF(1).width());
    QVERIFY(!other.wait(nullptr).isNull());
    // The content bomb takes minutes on a busy core; only a hang should end this wait.
    QTRY_VERIFY_WITH_TIMEOUT(!view.isRendering(), 300000);
    if (refused)
        QVERIFY2(view.refusalText(1).contains(QStringLiteral("所需内存过多")), qPrintable(view.refusalText(1)));
    else
        QVERIFY2(view.refusalText(1).isEmpty(), qPrintable(view.refusalText(1)));
    view.loadDoc(nullptr);
    QVERIFY(FVDocRenderQueue::waitForWorkers(300000));
}

// A whole-page render for a comparison hands its pixels over: once the caller drops the image,
// its memory is back with the document for the next page, whenever the worker ends.
void TestFVDocRender::pageRenderGivesItsPixelsBack()
{
    FVDocument doc;
    QVERIFY(doc.loadData(busyPage(), QStringLiteral("busy.ofd")));
    doc.engine()->releaseRenderMemory();
    FVDocPageRender render(&doc, 1, 3.0);
    QImage image = render.wait(nullptr);
    QVERIFY(!image.isNull());
    const qint64 bytes = image.sizeInBytes();
    QCOMPARE(doc.engine()->keptRenderBytes(), 0);
    image = QImage();
    QVERIFY(doc.engine()->keptRenderBytes() >= bytes);
}

QTEST_MAIN(TestFVDocRender)
#include "tst_fvdocrender.moc"
