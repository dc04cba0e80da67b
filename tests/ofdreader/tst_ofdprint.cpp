// Printing from the OFD window: the page renderer, the print dialog, the controller with the
// print command and verbs, and what reaches the PDF of the test queue.
#include "FVDocAnnotManager.h"
#include "FVDocManager.h"
#include "FVDocRecords.h"
#include "renderbudget.h"
#include "FVDocSignatureManager.h"
#include "FVDocWatermarkManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "FVPrintDialog_Ofd.h"
#include "FVPrintPreview.h"
#include "FVPrintQueue.h"
#include "FVPrintSet_Ofd.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "OfdTestFixture.h"
#include "PrintTestSupport.h"
#include "convertfixtures.h"
#include "ofdbuilder.h"
#include "settle.h"

#include <fixdoc/fixdocument.h>
#include <poppler-qt5.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace printtest;

namespace {

// A document that records every render request and can refuse chosen pages.
class RecordingDoc : public FVDocument_Ofd
{
public:
    // Stands in for the engine's page render. A page listed in nullPages gives null, which is how
    // a page that cannot be drawn looks to the print code; other pages are rendered by the base
    // class. The tests take the picture into a unique_ptr, so the caller owns it.
    QImage* printPage(int page, const stPrintParam& r) override
    {
        // Recorded before the refusal, so a refused page leaves its request here too.
        requests << r.pageRect;
        if (nullPages.contains(page))
            return nullptr;
        return FVDocument_Ofd::printPage(page, r);
    }
    // Refused pages go the rendered road, where they are refused.
    bool canPaintPrintPage(int page, int flags) const override
    {
        return !nullPages.contains(page) && FVDocument_Ofd::canPaintPrintPage(page, flags);
    }
    // Rectangles in page units and in the order asked for, without the page number. A test that
    // wants the requests of one call clears the list just before it.
    QList<QRectF> requests;
    // Page numbers counted from 1: in a document of two pages, 2 refuses the last one. Fill it
    // before printing starts.
    QList<int> nullPages;
};

// The PDF the program handed to the queue for the job named with `token`: the test scheduler
// keeps each job's file in its spool, beside the output folder, with the job's name as title.
// Empty when it is not there.
QByteArray handedOver(const QString& token)
{
    // The spool is a sibling of the output folder, hence one step up and one down. If either step
    // fails there is nothing to read and the answer is empty, which the caller reports.
    QDir spool(printerOut());
    if (!spool.cdUp() || !spool.cd(QStringLiteral("spool")))
        return QByteArray();
    // QDir::Time lists the newest file first, so when several jobs carry the token the latest one
    // is returned.
    for (const QString& name : spool.entryList({QStringLiteral("d*")}, QDir::Files, QDir::Time)) {
        QFile file(spool.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A file that is not a PDF loads as null and is passed over, as is a job with another
        // title. Poppler hands over ownership of the document, so the unique_ptr releases it on
        // each turn of the loop.
        const QByteArray bytes = file.readAll();
        std::unique_ptr<Poppler::Document> doc(Poppler::Document::loadFromData(bytes));
        if (doc && doc->info(QStringLiteral("Title")).contains(token))
            return bytes;
    }
    return QByteArray();
}

// The widest picture of a PDF file in pixels, as pdfimages lists them; 0 without any, -1 when
// pdfimages cannot be run.
int widestPicture(const QString& pdf)
{
    // waitForFinished() answers false when the program could not be started as well as when it
    // takes over a minute. Both end in -1, which lets vectorPages() skip instead of fail where the
    // tool is not installed.
    QProcess run;
    run.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    if (!run.waitForFinished(60000) || run.exitCode() != 0)
        return -1;
    int widest = 0;
    // page num type width height ...: two heading lines, then one line a picture.
    const QStringList lines = QString::fromLocal8Bit(run.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Starting at 2 passes over the headings. The columns are padded with blanks, so simplified()
    // reduces them to one space each before field 3 is taken: "1 0 image 2480 3508" gives 2480.
    for (int i = 2; i < lines.size(); ++i)
        widest = qMax(widest, lines[i].simplified().section(' ', 3, 3).toInt());
    return widest;
}

// A4 in points of 1/72 inch: 210 mm x 72 / 25.4 = 595.28 and 297 mm x 72 / 25.4 = 841.89.
const QSizeF kA4Pt(595.28, 841.89);

// Page units are 96 to the inch, while the built documents are measured in millimetres. 96 units
// give 25.4 mm and 4000 units about 1058.33 mm; rendererRequests() checks that the document turns
// this back into the same whole number.
double unitsToMm(int units)
{
    return units * 25.4 / 96.0;
}

// A page filled with one colour.
QString fill(const QSizeF& mm, const QString& rgb, int id)
{
    // The path is given in the coordinates of its own Boundary, so it starts at 0 0 whatever the
    // place on the page. Each arg() call replaces every occurrence of its marker, which is why
    // width and height are passed once though the path names them several times.
    return QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"0 0 %2 %3\" Fill=\"true\" Stroke=\"false\">"
                          "<ofd:FillColor Value=\"%4\"/><ofd:AbbreviatedData>M 0 0 L %2 0 L %2 %3 L 0 %3 C"
                          "</ofd:AbbreviatedData></ofd:PathObject>")
        .arg(id)
        .arg(mm.width())
        .arg(mm.height())
        .arg(rgb);
}

// Colour blocks in the four quarters so that turns and tiles show.
QString quarters(const QSizeF& mm, int firstId)
{
    // Block i sits in column i % 2 and row i / 2. The first is half as wide and the last half as
    // high and moved down, so no turn or mirroring maps the page onto itself. On 210 x 297 mm the
    // quarters are 105 x 148.5; block 0 is 52.5 wide, block 3 is 74.25 high and starts at 222.75.
    const double w = mm.width() / 2, h = mm.height() / 2;
    // The four objects take the IDs firstId to firstId + 3, so a document with several such pages
    // has to space its first IDs at least four apart; the callers use 10 and 20.
    const QStringList colours = {"200 0 0", "0 150 0", "0 0 200", "40 40 40"};
    QString xml;
    for (int i = 0; i < 4; ++i)
        xml += QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"%2 %3 %4 %5\" Fill=\"true\" Stroke=\"false\">"
                              "<ofd:FillColor Value=\"%6\"/><ofd:AbbreviatedData>M 0 0 L %4 0 L %4 %5 L 0 %5 C"
                              "</ofd:AbbreviatedData></ofd:PathObject>")
                   .arg(firstId + i)
                   .arg((i % 2) * w)
                   .arg((i / 2) * h + (i == 3 ? h / 2 : 0))
                   .arg(w * (i == 0 ? 0.5 : 1))
                   .arg(i == 3 ? h / 2 : h)
                   .arg(colours[i]);
    return xml;
}

} // namespace

// Each test function, and each data row of one, runs against a main window of its own, made in
// init() and taken down in cleanup(). The folder and the file counter last for the whole run, so
// files written by earlier rows stay beside the new ones.
class TestOfdPrint : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Page renderer.
    void rendererRequests_data();
    void rendererRequests();
    void rendererPrintAreaPlaces_data();
    void rendererPrintAreaPlaces();
    void rendererTurnedTilesMatchTurnedPage();
    void rendererWithoutDocument();

    // Dialog.
    void dialogContentBoxes();
    void dialogAreaBoxFollowsMethod();
    void dialogPreview_data();
    void dialogPreview();

    // Controller and verbs.
    void refusedPrinting_data();
    void refusedPrinting();
    void webPrintArgumentCount();
    void signCheckOnPrint_data();
    void signCheckOnPrint();
    void printOutOptions_data();
    void printOutOptions();
    void contentBitsLeaveAreaBox();
    void twoCommandsKeepTwoControllers();
    void areaChoiceAfterTheRead_data();
    void areaChoiceAfterTheRead();
    void dialogRoadPresets();

    // What reaches the PDF.
    void pdfPages_data();
    void pdfPages();
    void pdfContentBoxes_data();
    void pdfContentBoxes();
    void pdfWatermarks();
    void printerSettings();
    void manualDuplex_data();
    void manualDuplex();
    void progressAndStop();
    void stopKeepsThePageBeingPrinted();
    void printerLost();
    void pagesThatCannotBeDrawn_data();
    void pagesThatCannotBeDrawn();
    void vectorPages_data();
    void vectorPages();

private:
    QString writeFile(const QByteArray& bytes, const QString& base = QStringLiteral("doc"));
    QString copySample(const QString& name);
    OfdChildFrame* openWindow(FVDocument* doc);
    FVPrintDialog_Ofd* dialogOf(OfdChildFrame* w);

    QTemporaryDir m_tmp;
    // Set by init() together with m_plugin and valid until cleanup(). Child windows are opened
    // through the plugin and looked up as the active child of this window.
    FVMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
    // Goes up with each file written and is not reset between tests, so no two of them share a
    // path. The print jobs are found again by a token made from that path.
    int m_fileNo = 0;
};

void TestOfdPrint::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
}

// Service mode starts switched off for each row. signCheckOnPrint() and manualDuplex() switch it
// on themselves where they need it.
void TestOfdPrint::init() { m_mw = ofdtest::startWindow(ofdtest::WindowSetup().serviceMode(false), m_plugin); }

// Runs after each data row, also after one that failed half-way. The hooks set by the tests hold
// references to local variables of the test function, so they have to be emptied before anything
// prints again.
void TestOfdPrint::cleanup()
{
    FVPrintSet_Ofd::setPrinterHook({});
    FVPrintSet_Ofd::setPageHook({});
    FVPrintSet::setImageHook({});
    // An answer left in the queue means that an expected message box did not come up. It would
    // also be given to the first box of the next test.
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    ofdtest::stopWindow(m_plugin, m_mw);
}

// Writes the bytes under a name made of the base, the process number and the counter: base
// "duplex" in process 4711 as the third file gives "duplex-prt4711x3.ofd". Returns an empty string
// when the file cannot be opened. The base also helps to tell the printed PDFs apart.
QString TestOfdPrint::writeFile(const QByteArray& bytes, const QString& base)
{
    const QString path = m_tmp.filePath(QStringLiteral("%1-prt%2x%3.ofd").arg(base).arg(QCoreApplication::applicationPid()).arg(++m_fileNo));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(bytes);
    return path;
}

// Works on a copy so that the shared sample is left as it is. The copy keeps the sample's name
// without its last suffix; a sample that cannot be read gives an empty path, and opening that is
// where the test then fails.
QString TestOfdPrint::copySample(const QString& name)
{
    QFile f(QStringLiteral(FV_SAMPLES_DIR "/ofd/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return writeFile(f.readAll(), QFileInfo(name).completeBaseName());
}

// Accepts the result of openDocument() directly: a null document or a refused opening gives null,
// so one check of the window covers the earlier steps as well. A newly opened document becomes the
// active child, which is how its window is found.
OfdChildFrame* TestOfdPrint::openWindow(FVDocument* doc)
{
    if (!doc || !m_plugin->openFile(doc, false))
        return nullptr;
    return qobject_cast<OfdChildFrame*>(m_mw->activeMdiChild());
}

// A window keeps the dialogs of earlier print commands, as twoCommandsKeepTwoControllers() shows,
// so the last one found is taken. Null when no print road has made a dialog yet.
FVPrintDialog_Ofd* TestOfdPrint::dialogOf(OfdChildFrame* w)
{
    const QList<FVPrintDialog_Ofd*> all = w->findChildren<FVPrintDialog_Ofd*>();
    return all.isEmpty() ? nullptr : all.last();
}

// A macro and not a function, because QSKIP leaves the function it is written in and it is the
// test itself that has to end.
#define REQUIRE_SAMPLES()                                                                                        \
    if (!QDir(QStringLiteral(FV_SAMPLES_DIR "/ofd")).exists())                                                  \
        QSKIP("the samples folder ../shared/samples is absent");

// ---------------------------------------------------------------- page renderer

void TestOfdPrint::rendererRequests_data()
{
    // Each row gives the page, its print areas and the way it is asked for; expected lists the
    // rectangles the renderer has to request from the document, in order.
    QTest::addColumn<QSize>("size");       // page units
    QTest::addColumn<QList<QRectF>>("areas");
    QTest::addColumn<bool>("useArea");
    QTest::addColumn<float>("rotation");
    QTest::addColumn<QList<QRectF>>("expected");
    QTest::addColumn<QSize>("canvas");     // at scale 0.05

    const QList<QRectF> none;
    // The two sides of the tile limit: 4000 units still go in one request, while one unit more
    // leaves a second tile one unit wide.
    QTest::newRow("4000x4000 one request") << QSize(4000, 4000) << none << false << 0.0f
                                           << QList<QRectF>{QRectF(0, 0, 4000, 4000)} << QSize(200, 200);
    QTest::newRow("4001x100 two tiles") << QSize(4001, 100) << none << false << 0.0f
                                        << QList<QRectF>{QRectF(0, 0, 4000, 100), QRectF(4000, 0, 1, 100)}
                                        << QSize(200, 5);
    // Twice the limit exactly: two full columns and no third request of zero width.
    QTest::newRow("8000x3000 no empty tile") << QSize(8000, 3000) << none << false << 0.0f
                                             << QList<QRectF>{QRectF(0, 0, 4000, 3000), QRectF(4000, 0, 4000, 3000)}
                                             << QSize(400, 150);
    // Turning does not change the requests, which stay in the coordinates of the unturned page.
    // Only the canvas swaps its sides: 8000 x 3000 at 0.05 is 400 x 150, turned 150 x 400.
    QTest::newRow("8000x3000 turned") << QSize(8000, 3000) << none << false << 90.0f
                                      << QList<QRectF>{QRectF(0, 0, 4000, 3000), QRectF(4000, 0, 4000, 3000)}
                                      << QSize(150, 400);
    const QList<QRectF> areas{QRectF(100, 100, 300, 200), QRectF(1000, 2000, 500, 500)};
    // A page that has print areas is requested whole when the areas are not asked for, although
    // its sides exceed the 4000 at which a page without areas is split.
    QTest::newRow("5000x5000 areas not asked") << QSize(5000, 5000) << areas << false << 0.0f
                                               << QList<QRectF>{QRectF(0, 0, 5000, 5000)} << QSize(250, 250);
    // With the areas asked for, each is one request, but the canvas keeps the size of the whole
    // page: 3000 x 0.05 = 150 on each side.
    QTest::newRow("areas asked") << QSize(3000, 3000) << areas << true << 0.0f << areas << QSize(150, 150);
    QTest::newRow("areas asked, turned") << QSize(3000, 2000) << areas.mid(0, 1) << true << 90.0f << areas.mid(0, 1)
                                         << QSize(100, 150);
    // Asking for areas on a page that has none falls back to the whole page, split into the same
    // tiles as above.
    QTest::newRow("area asked without areas") << QSize(4001, 100) << none << true << 0.0f
                                              << QList<QRectF>{QRectF(0, 0, 4000, 100), QRectF(4000, 0, 1, 100)}
                                              << QSize(200, 5);
}

void TestOfdPrint::rendererRequests()
{
    QFETCH(QSize, size);
    QFETCH(QList<QRectF>, areas);
    QFETCH(bool, useArea);
    QFETCH(float, rotation);
    QFETCH(QList<QRectF>, expected);
    QFETCH(QSize, canvas);
    const QSizeF mm(unitsToMm(size.width()), unitsToMm(size.height()));
    OfdBuilder b;
    b.addPage(quarters(mm, 10), mm);
    RecordingDoc doc;
    QVERIFY(openDocument(writeFile(b.build()), &doc));
    // The tile limits are tested to the unit, so a page that came back from millimetres one unit
    // off would make the expected rectangles meaningless.
    QCOMPARE(doc.getPageSize(1), size);
    for (const QRectF& a : areas)
        QVERIFY(doc.getAnnotManager()->addAnnot(1, ANNOT_PRINT_AREA, a));
    QCOMPARE(doc.getAnnotManager()->getPrintArea(1).size(), areas.size());
    // The model keeps each area with its frame: the requests are the areas it answers.
    if (!areas.isEmpty() && useArea)
        expected = doc.getAnnotManager()->getPrintArea(1);

    FVPrintDialog_Ofd dlg(&doc, nullptr);
    // The dialog reads the print areas in the background after it is made. Asking for them before
    // the read has ended would give the picture of a page without areas.
    QTRY_VERIFY(!dlg.readingPrintAreas());
    // Drops what the dialog itself may have asked for so far, so that the comparison sees the
    // requests of the one call below.
    doc.requests.clear();
    std::unique_ptr<QImage> img(dlg.getPageImageByArea(1, 0.05f, rotation, 96, 96, 0x307, useArea));
    QVERIFY(img);
    QCOMPARE(doc.requests, expected);
    // One pixel is allowed for rounding: 4001 x 0.05 is 200.05, which may end as 200 or 201.
    QVERIFY(qAbs(img->width() - canvas.width()) <= 1 && qAbs(img->height() - canvas.height()) <= 1);
}

void TestOfdPrint::rendererPrintAreaPlaces_data()
{
    QTest::addColumn<float>("rotation");
    QTest::addColumn<bool>("turned");
    QTest::newRow("turned 90") << 90.0f << true;
    // Angles up to 0.1 are taken as no turn, so this row expects the upright canvas and the area
    // at its unturned place.
    QTest::newRow("0.05 counts as unturned") << 0.05f << false;
}

// A black page: only the print area comes through, at its place on the (turned) canvas.
void TestOfdPrint::rendererPrintAreaPlaces()
{
    QFETCH(float, rotation);
    QFETCH(bool, turned);
    const QSizeF mm(unitsToMm(600), unitsToMm(400));
    OfdBuilder b;
    b.addPage(fill(mm, "0 0 0", 10), mm);
    RecordingDoc doc;
    QVERIFY(openDocument(writeFile(b.build()), &doc));
    QVERIFY(doc.getAnnotManager()->addAnnot(1, ANNOT_PRINT_AREA, QRectF(10, 20, 30, 40)));
    // (x, y, w, h) lands at (y, 600 - (x + w)) turned, at (x, y) unturned; scale 2.
    const QRectF a = doc.getAnnotManager()->getPrintArea(1).value(0);
    // Turned, the page's y becomes the canvas x, and the distance from the area's right edge to
    // the page's right edge becomes the canvas y. An area of exactly 10,20 30x40 would land at 20,
    // 600 - 40 = 560 with 40x30, which at scale 2 is 40,1120 80x60.
    const QRect placed = turned ? QRect(int(a.y()) * 2, int(600 - (a.x() + a.width())) * 2, int(a.height() * 2), int(a.width() * 2))
                                : QRect(int(a.x() * 2), int(a.y() * 2), int(a.width() * 2), int(a.height() * 2));
    FVPrintDialog_Ofd dlg(&doc, nullptr);
    QTRY_VERIFY(!dlg.readingPrintAreas());
    std::unique_ptr<QImage> img(dlg.getPageImageByArea(1, 2.0f, rotation, 96, 96, 0x1, true));
    QVERIFY(img);
    // The canvas is that of the whole page and not of the area: 600 x 400 at scale 2 is 1200 x
    // 800, with the sides swapped when turned.
    QCOMPARE(img->size(), rotation > 0.1f ? QSize(800, 1200) : QSize(1200, 800));
    const QRect ink = inkBox(*img);
    // The edges may fall between pixels, so each corner may be off by one pixel and the size,
    // which has two edges, by two.
    QVERIFY2(qAbs(ink.left() - placed.left()) <= 1 && qAbs(ink.top() - placed.top()) <= 1
                 && qAbs(ink.width() - placed.width()) <= 2 && qAbs(ink.height() - placed.height()) <= 2,
             qPrintable(QStringLiteral("ink at %1,%2 %3x%4").arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
}

// An oversized page turned through tiles equals the whole page turned in one request.
void TestOfdPrint::rendererTurnedTilesMatchTurnedPage()
{
    const QSizeF mm(unitsToMm(9000), unitsToMm(5000));
    OfdBuilder b;
    b.addPage(quarters(mm, 10), mm);
    RecordingDoc doc;
    QVERIFY(openDocument(writeFile(b.build()), &doc));
    FVPrintDialog_Ofd dlg(&doc, nullptr);
    std::unique_ptr<QImage> tiled(dlg.getPageImageByArea(1, 0.05f, 90, 96, 96, 0x1, false));
    QVERIFY(tiled);
    // Counted before the whole page is requested below, since that request goes through the same
    // recording document and would be the seventh.
    QCOMPARE(doc.requests.size(), 6); // 3 columns x 2 rows, none empty
    stPrintParam r;
    r.flags = 0x1;
    r.scale = 0.05f;
    r.rotation = 90;
    r.pageRect = QRectF(0, 0, 9000, 5000);
    // Asked of the document directly, past the dialog's tiling, so it is an independent picture to
    // hold the tiles against.
    std::unique_ptr<QImage> whole(doc.printPage(1, r));
    QVERIFY(whole);
    // 9000 x 5000 at 0.05 is 450 x 250, and the quarter turn makes it 250 wide and 450 high.
    QCOMPARE(tiled->size(), QSize(250, 450));
    QVERIFY2(meanDiff(*tiled, *whole) < 8, qPrintable(QString::number(meanDiff(*tiled, *whole))));
}

// A dialog without a document answers null and does so quietly: filter() matches parts of a line,
// so a log line that merely mentions the method would fail the test.
void TestOfdPrint::rendererWithoutDocument()
{
    QStringList log;
    Log::instance()->setCaptureHook([&log](Log::Severity, int, const QString& t) { log << t; });
    FVPrintDialog_Ofd dlg(nullptr, nullptr);
    QVERIFY(!dlg.getPageImageByArea(1, 1, 0, 96, 96, 1, false));
    Log::instance()->setCaptureHook({});
    QVERIFY(log.filter("getPageImageByArea").isEmpty());
}

// ---------------------------------------------------------------- dialog

void TestOfdPrint::dialogContentBoxes()
{
    FVDocument* doc = openDocument(writeFile(ofdtest::ofdBytes(2)));
    QVERIFY(doc);
    {
        // The first dialog lives in its own block and is gone before the print area is added. The
        // second one below is made afterwards and finds the area in its own read.
        FVPrintDialog_Ofd dlg(doc, nullptr);
        QTRY_VERIFY(!dlg.readingPrintAreas());
        for (QCheckBox* box : {dlg.m_body, dlg.m_annot, dlg.m_seal, dlg.m_template, dlg.m_mask})
            QVERIFY2(box->isChecked(), qPrintable(box->text()));
        QVERIFY(!dlg.m_area->isChecked());
        QVERIFY(!dlg.m_area->isCheckable()); // no print areas
        QCOMPARE(dlg.m_area->toolTip(), QStringLiteral("使用打印区域功能设置"));
        // The five ticked boxes together. Other tests show some of the parts: the body alone gives
        // 0x1, and the flags without the mask are 0x107.
        QCOMPARE(dlg.contentFlags(), 0x307);
    }
    QVERIFY(doc->getAnnotManager()->addAnnot(1, ANNOT_PRINT_AREA, QRectF(10, 10, 50, 50)));
    FVPrintDialog_Ofd dlg(doc, nullptr);
    QTRY_VERIFY(dlg.m_area->isCheckable());
    FVDocManager::instance()->close(doc->fileName());
}

// Method 1 spreads a page over several sheets and does not go with print areas, so choosing it
// both unticks and locks the box. Going on to method 2 unlocks it again.
void TestOfdPrint::dialogAreaBoxFollowsMethod()
{
    FVDocument* doc = openDocument(writeFile(ofdtest::ofdBytes(2)));
    QVERIFY(doc);
    QVERIFY(doc->getAnnotManager()->addAnnot(1, ANNOT_PRINT_AREA, QRectF(10, 10, 50, 50)));
    FVPrintDialog_Ofd dlg(doc, nullptr);
    QTRY_VERIFY(dlg.m_area->isCheckable());
    dlg.m_area->setChecked(true);
    dlg.printMethodChaged(1);
    QVERIFY(!dlg.m_area->isChecked());
    QVERIFY(!dlg.m_area->isCheckable());
    dlg.printMethodChaged(2);
    QVERIFY(dlg.m_area->isCheckable());
    FVDocManager::instance()->close(doc->fileName());
}

void TestOfdPrint::dialogPreview_data()
{
    QTest::addColumn<int>("method");
    // Names the branch of dialogPreview() that sets up the dialog and judges the picture.
    QTest::addColumn<QString>("check");
    QTest::newRow("method 0, landscape paper turns a portrait page") << 0 << "turned";
    QTest::newRow("method 1, 4 sheets: grid through the middle") << 1 << "grid";
    QTest::newRow("method 2, 2x2 from page 3 of 1-8") << 2 << "cells";
    QTest::newRow("page outside the document: empty sheet") << 0 << "empty";
}

// Pages of distinct colours, so that each cell of the preview tells which page it shows.
void TestOfdPrint::dialogPreview()
{
    QFETCH(int, method);
    QFETCH(QString, check);
    const QSizeF a4(210, 297);
    const QStringList colours = {"255 0 0", "0 255 0", "0 0 255", "255 255 0", "0 255 255", "255 0 255", "120 0 0", "0 120 0"};
    OfdBuilder b;
    for (int i = 0; i < 8; ++i)
        b.addPage(fill(a4, colours[i], 10 + i), a4);
    FVDocument* doc = openDocument(writeFile(b.build()));
    QVERIFY(doc);
    FVPrintDialog_Ofd dlg(doc, nullptr);
    dlg.setPageInfo(3, 8);
    dlg.show();
    QLabel* label = dlg.previewLabel();
    // Takes places as fractions of the picture's width and height, so the checks hold whatever
    // size the preview label has.
    const auto colourAt = [&](double fx, double fy) {
        const QImage img = label->pixmap(Qt::ReturnByValue).toImage();
        return QColor(img.pixel(int(img.width() * fx), int(img.height() * fy)));
    };
    if (check == "turned") {
        dlg.findChild<QRadioButton*>("landscape")->setChecked(true);
        dlg.updatePreviewImg(3, label);
        // The preview is drawn in the background, so the label's pixmap may be read only once
        // nothing is pending for it. The other branches wait in the same way.
        QTRY_VERIFY(!FVPrintPreview::isPending(label));
        const QRect ink = inkBox(label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32));
        QVERIFY2(ink.width() > ink.height(), "the portrait page is not turned onto the landscape sheet");
    } else if (check == "grid") {
        // Set through the widgets and not by calling the dialog, so that its own reactions to the
        // change run as they do for a user.
        dlg.findChild<QComboBox*>("methodCombo")->setCurrentIndex(1);
        dlg.findChild<QComboBox*>("sheetCombo")->setCurrentIndex(0); // 4 sheets
        QCOMPARE(dlg.paperNumber(), 4);
        dlg.updatePreviewImg(3, label);
        QTRY_VERIFY(!FVPrintPreview::isPending(label));
        // The page is pure blue; the grey line shows as pixels with red in them.
        const QImage img = label->pixmap(Qt::ReturnByValue).toImage();
        // The horizontal line is looked for along a column at a quarter of the width and the
        // vertical one along a row at a quarter of the height, so neither scan runs along the
        // other line. Staying within the middle half keeps the borders of the sheet out. The page
        // has no red, so a value above 60 belongs to a line.
        QList<int> rows, columns;
        for (int y = img.height() / 4; y < img.height() * 3 / 4; ++y)
            if (QColor(img.pixel(img.width() / 4, y)).red() > 60)
                rows << y;
        for (int x = img.width() / 4; x < img.width() * 3 / 4; ++x)
            if (QColor(img.pixel(x, img.height() / 4)).red() > 60)
                columns << x;
        QVERIFY2(!rows.isEmpty() && qAbs(rows.first() - img.height() / 2) <= 3, "no horizontal grid line in the middle");
        QVERIFY2(!columns.isEmpty() && qAbs(columns.first() - img.width() / 2) <= 3, "no vertical grid line in the middle");
    } else if (check == "cells") {
        dlg.findChild<QSpinBox*>("rowsSpin")->setValue(2);
        dlg.findChild<QSpinBox*>("columnsSpin")->setValue(2);
        dlg.findChild<QComboBox*>("methodCombo")->setCurrentIndex(2);
        dlg.updatePreviewImg(3, label);
        QTRY_VERIFY(!FVPrintPreview::isPending(label));
        // Positions 2 and 3 of the sheet (bottom row) hold pages 3 and 4; 5 and 6 wrap to the top.
        QCOMPARE(colourAt(0.3, 0.7), QColor(0, 0, 255));
        // Pages 3 to 6 take the colours 0 0 255, 255 255 0, 0 255 255 and 255 0 255 from the list
        // above, so each quarter of the sheet names its page.
        QCOMPARE(colourAt(0.7, 0.7), QColor(255, 255, 0));
        QCOMPARE(colourAt(0.3, 0.3), QColor(0, 255, 255));
        QCOMPARE(colourAt(0.7, 0.3), QColor(255, 0, 255));
    } else {
        // Page 9 of 8: the sheet is still drawn, white in the middle, while the corner shows the
        // grey that surrounds it.
        dlg.updatePreviewImg(9, label);
        QTRY_VERIFY(!FVPrintPreview::isPending(label));
        QCOMPARE(colourAt(0.5, 0.5), QColor(Qt::white));
        QCOMPARE(colourAt(0.005, 0.005), QColor(230, 230, 230));
    }
    Q_UNUSED(method)
    FVDocManager::instance()->close(doc->fileName());
}

// ---------------------------------------------------------------- controller and verbs

void TestOfdPrint::refusedPrinting_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("byDocument"); // else the host's print right
    // Five roads into printing, each with two reasons to refuse it, make ten rows. They share one
    // test because the user has to see the same message on all of them.
    for (const char* road : {"command", "WebPrint direct", "WebPrint dialog", "PrintOut direct", "PrintOut dialog"}) {
        QTest::addRow("%s, document forbids", road) << QString(road) << true;
        QTest::addRow("%s, host forbids", road) << QString(road) << false;
    }
}

void TestOfdPrint::refusedPrinting()
{
    QFETCH(QString, road);
    QFETCH(bool, byDocument);
    const QString path = writeFile(ofdtest::ofdBytes(2));
    FVDocument* doc = openDocument(path);
    QVERIFY(doc);
    if (byDocument)
        doc->setDocProperty(QStringLiteral("PermsPrint"), QStringLiteral("0,5"));
    else
        FVMainWindow::setTestSettings([] { QVariantMap m = ofdtest::baseSettings(); m["PrintEnable"] = false; return m; }());
    // Opened after the right has been taken away, by the document's property or by the host's
    // settings, so the window has it from the start.
    OfdChildFrame* w = openWindow(doc);
    QVERIFY(w);
    QSignalSpy start(w, &FVChildFrame::OnPrintStart), end(w, &FVChildFrame::OnPrintEnd);
    // The refusal has to come before the queue matters, so a machine without a test printer can
    // run this with a made-up name.
    const QString queue = printer().isEmpty() ? QStringLiteral("PDF") : printer();
    // Queued before the road is taken, because the box comes up inside the call. cleanup() checks
    // that the answer was used.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QVariant answer;
    if (road == "command")
        w->on_appmenu_print_clicked();
    else if (road == "WebPrint direct")
        answer = w->dynamicCall("WebPrint", {1, queue, "", false, 1, false});
    else if (road == "WebPrint dialog")
        answer = w->dynamicCall("WebPrint", {1, queue, "", true, 1, false});
    else if (road == "PrintOut direct")
        answer = w->dynamicCall("PrintOut", {queue, "", -1, 1, "{}"});
    else
        answer = w->dynamicCall("PrintOut", {"", "", -1, 1, "{}"});
    QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("打印失败"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("当前文档不允许打印"));
    // A refused job has not begun, so the host hears neither the start nor the end.
    QCOMPARE(start.count() + end.count(), 0);
    // A refusal is a valid answer of false. An invalid variant would mean that the verb was not
    // run at all, as webPrintArgumentCount() shows.
    if (road != "command") {
        QVERIFY(answer.isValid());
        QVERIFY(!answer.toBool());
    }
    // Either no dialog was made or it stayed hidden; both are accepted.
    FVPrintDialog_Ofd* dlg = dialogOf(w);
    QVERIFY(!dlg || !dlg->isVisible());
    if (havePrinter())
        QVERIFY(noPdf(jobToken(path), 1000));
}

// WebPrint takes six arguments and PrintOut five. With one too few or too many the call gives an
// invalid variant and is turned away before a print controller is made.
void TestOfdPrint::webPrintArgumentCount()
{
    OfdChildFrame* w = openWindow(openDocument(writeFile(ofdtest::ofdBytes(1))));
    QVERIFY(w);
    QVERIFY(!w->dynamicCall("WebPrint", {1, "PDF", "", false, 1}).isValid());
    QVERIFY(!w->dynamicCall("WebPrint", {1, "PDF", "", false, 1, false, 0}).isValid());
    QVERIFY(!w->dynamicCall("PrintOut", {"PDF", "", 1, 1}).isValid());
    QVERIFY(w->findChildren<FVPrintSet_Ofd*>().isEmpty());
}

void TestOfdPrint::signCheckOnPrint_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("check");
    for (const char* road : {"command", "WebPrint direct", "PrintOut direct"}) {
        QTest::addRow("%s, checked", road) << QString(road) << true;
        QTest::addRow("%s, not checked", road) << QString(road) << false;
    }
}

// "CeckSignOnPrint" verifies the signatures first on every road, the direct ones included; a
// direct road to a queue that does not exist prints nothing and answers false.
void TestOfdPrint::signCheckOnPrint()
{
    QFETCH(QString, road);
    QFETCH(bool, check);
    FVMessageBox::setServiceMode(true);
    QVariantMap settings = ofdtest::baseSettings();
    settings["CeckSignOnPrint"] = check;
    FVMainWindow::setTestSettings(settings);
    OfdChildFrame* w = openWindow(openDocument(writeFile(ofdtest::ofdBytes(1))));
    QVERIFY(w);
    QStringList log;
    // The hook is set just around the print call, after the window is open, so a verification
    // logged while opening would not be counted. It refers to the local list and is taken off
    // before the checks, which may leave the function.
    Log::instance()->setCaptureHook([&log](Log::Severity, int, const QString& t) { log << t; });
    QSignalSpy start(w, &FVChildFrame::OnPrintStart);
    QVariant answer;
    if (road == "command")
        w->on_appmenu_print_clicked();
    else if (road == "WebPrint direct")
        answer = w->dynamicCall("WebPrint", {1, "no-such-queue", "", false, 1, false});
    else
        answer = w->dynamicCall("PrintOut", {"no-such-queue", "", -1, 1, "{}"});
    Log::instance()->setCaptureHook({});
    // count() compares whole lines, so exactly one entry with this text is expected when the
    // setting is on.
    QCOMPARE(log.count("OfdChildFrame::autoVerifySign"), check ? 1 : 0);
    if (road != "command") {
        QCOMPARE(answer, QVariant(false));
        QCOMPARE(start.count(), 0);
    } else {
        // This road ends with its dialog open, which is closed here so that the window can be
        // taken down.
        dialogOf(w)->reject();
    }
}

void TestOfdPrint::printOutOptions_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("duplex");
    // An empty object, text that is no JSON and an empty string all leave the defaults: status 1
    // and no duplex. None of them makes the verb fail.
    QTest::newRow("{}") << "{}" << 1 << false;
    QTest::newRow("not JSON") << "xx" << 1 << false;
    QTest::newRow("empty") << "" << 1 << false;
    // The keys have to be spelled just like this. If they were not recognised, the defaults would
    // show and the row would fail.
    QTest::newRow("both set") << "{\"signsatus\":0,\"doublesideprint\":true}" << 0 << true;
}

void TestOfdPrint::printOutOptions()
{
    QFETCH(QString, options);
    QFETCH(int, status);
    QFETCH(bool, duplex);
    FVDocument* doc = openDocument(writeFile(ofdtest::ofdBytes(3)));
    OfdChildFrame* w = openWindow(doc);
    QVERIFY(w);
    // A value that no row expects, so the check below proves that the verb wrote the status even
    // where it is the default of 1.
    doc->getSignatureManager()->setPrintStatus(-7);
    // The dialog road shows the options; content bits 1 tick only the body.
    QVERIFY(w->dynamicCall("PrintOut", {"", "2", 1, 3, options}).toBool());
    // The empty printer name is what brings up the dialog. The other arguments show in it: range
    // "2" as page 2, content bits 1 as the body alone, and 3 as the copies.
    FVPrintDialog_Ofd* dlg = dialogOf(w);
    QVERIFY(dlg && dlg->isVisible());
    QCOMPARE(doc->getSignatureManager()->printStatus(), status);
    QCOMPARE(dlg->doublePrint(), duplex);
    QCOMPARE(dlg->copyCount(), 3);
    QCOMPARE(dlg->pageArea(), QList<int>{2});
    QCOMPARE(dlg->contentFlags(), 0x1);
    dlg->reject();
}

void TestOfdPrint::contentBitsLeaveAreaBox()
{
    FVDocument* doc = openDocument(writeFile(ofdtest::ofdBytes(2)));
    QVERIFY(doc->getAnnotManager()->addAnnot(1, ANNOT_PRINT_AREA, QRectF(10, 10, 50, 50)));
    OfdChildFrame* w = openWindow(doc);
    QVERIFY(w);
    FVPrintSet_Ofd controller(m_mw, w);
    FVPrintDialog_Ofd* dlg = controller.dialog();
    // setChecked() does nothing on a box that is not checkable, so the tick has to wait until the
    // print areas are read.
    QTRY_VERIFY(dlg->m_area->isCheckable());
    dlg->m_area->setChecked(true);
    // A bit that belongs to none of the five boxes: all of them are unticked, while the tick for
    // the print areas is left as the user set it.
    controller.setContentFlg(8);
    for (QCheckBox* box : {dlg->m_body, dlg->m_annot, dlg->m_seal, dlg->m_template, dlg->m_mask})
        QVERIFY(!box->isChecked());
    QVERIFY(dlg->m_area->isChecked());
    // -1 has all bits set and ticks the five boxes again, once more without touching the area box.
    controller.setContentFlg(-1);
    for (QCheckBox* box : {dlg->m_body, dlg->m_annot, dlg->m_seal, dlg->m_template, dlg->m_mask})
        QVERIFY(box->isChecked());
    QVERIFY(dlg->m_area->isChecked());
    // The bits taken here are not those that contentFlags() gives back: 0x10 and 0x20 go in and
    // 0x300 comes out. A caller must not pass the one in place of the other.
    controller.setContentFlg(0x10 | 0x20);
    QCOMPARE(dlg->contentFlags(), 0x300);
}

void TestOfdPrint::twoCommandsKeepTwoControllers()
{
    OfdChildFrame* w = openWindow(openDocument(writeFile(ofdtest::ofdBytes(2))));
    QVERIFY(w);
    w->on_appmenu_print_clicked();
    QVERIFY(dialogOf(w)->isVisible());
    // Closing the dialog does not delete its controller, so the second command adds a pair of its
    // own and the counts below are two.
    dialogOf(w)->reject();
    w->on_appmenu_print_clicked();
    QCOMPARE(w->findChildren<FVPrintSet_Ofd*>().size(), 2);
    QCOMPARE(w->findChildren<FVPrintDialog_Ofd*>().size(), 2);
    QVERIFY(dialogOf(w)->isModal());
    dialogOf(w)->reject();
}

void TestOfdPrint::areaChoiceAfterTheRead_data()
{
    QTest::addColumn<qint64>("budgetMs"); // the read's; 0: the page view's own
    QTest::addColumn<bool>("opens");
    // The budget decides the outcome: with the page view's own the read finishes, while one
    // millisecond is too short for two thousand annotations.
    QTest::newRow("read within the budget: the choice opens") << qint64(0) << true;
    QTest::newRow("read over the budget: the dialog says so") << qint64(1) << false;
}

// 打印 on a page of many annotations: the dialog shows with the area choice locked while the
// print areas are read; it opens once they are in, or says why it stays locked.
void TestOfdPrint::areaChoiceAfterTheRead()
{
    QFETCH(qint64, budgetMs);
    QFETCH(bool, opens);
    FVDocument* doc = openDocument(writeFile(ofdManyAnnots(2000)));
    QVERIFY(doc);
    QVERIFY(doc->getAnnotManager()->addAnnot(2, ANNOT_PRINT_AREA, QRectF(10, 10, 50, 50)));
    OfdChildFrame* w = openWindow(doc);
    QVERIFY(w);
    // Holds the budget for as long as it is in scope, so it must stay alive until the background
    // read has ended.
    const RenderTimeBudget budget(budgetMs);
    w->on_appmenu_print_clicked();
    QPointer<FVPrintDialog_Ofd> dlg = dialogOf(w);
    QVERIFY(dlg && dlg->isVisible());
    // A failed check leaves the function at once, so closing the dialog is tied to the end of the
    // scope. The QPointer covers a dialog that has been deleted by then.
    struct Close {
        QPointer<FVPrintDialog_Ofd> d;
        ~Close()
        {
            if (d)
                d->reject();
        }
    } close{dlg};
    // Checked straight after the command, before the event loop runs again, so the result of the
    // read cannot have arrived yet. The order of these two checks is the point of the test.
    QVERIFY2(!dlg->m_area->isCheckable(), "the print areas were read before the dialog showed");
    QTRY_VERIFY(!dlg->readingPrintAreas());
    auto* note = dlg->findChild<QLabel*>(QStringLiteral("contentAreaNote"));
    QVERIFY(note);
    QCOMPARE(dlg->m_area->isCheckable(), opens);
    QCOMPARE(note->isVisible(), !opens);
    if (!opens)
        QVERIFY2(note->text().contains(QStringLiteral("读取超时")), qPrintable(note->text()));
    // A read that ran over its budget gives no areas at all, so the area on page 2 is missing then
    // although the document has it.
    QCOMPARE(dlg->printAreas(2).size(), opens ? 1 : 0);
}

// "WebPrint" with a printer and the dialog asked for presets the dialog; without a printer the
// dialog shows too. Accepting it prints with the presets.
void TestOfdPrint::dialogRoadPresets()
{
    REQUIRE_PRINTER();
    const QString path = writeFile(ofdtest::ofdBytes(4));
    OfdChildFrame* w = openWindow(openDocument(path));
    QVERIFY(w);
    // The verb answers true while the dialog is still open: 2 copies, pages "2-3" and duplex are
    // shown as presets, and nothing is printed before the user accepts.
    QVERIFY(w->dynamicCall("WebPrint", {2, printer(), "2-3", true, 0, true}).toBool());
    FVPrintDialog_Ofd* dlg = dialogOf(w);
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->printerName(), printer());
    QCOMPARE(dlg->copyCount(), 2);
    QCOMPARE(dlg->pageArea(), (QList<int>{2, 3}));
    QVERIFY(dlg->doublePrint());
    QCOMPARE(dlg->contentFlags(), 0x307);
    // Back to one copy without duplex, so that the PDF holds the two chosen pages once and its
    // page count can be checked.
    dlg->setCopyCount(1, false);
    dlg->setDoublePrint(false, true);
    dlg->findChild<QPushButton*>("dlgOK")->click();
    const QString pdf = waitForPdf(jobToken(path));
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(readPdf(pdf).size(), 2);

    // The dialog is not asked for here, but without a printer name it is shown all the same.
    QVERIFY(w->dynamicCall("WebPrint", {1, "", "", false, 1, false}).toBool());
    QVERIFY(dialogOf(w)->isVisible());
    dialogOf(w)->reject();
}

// ---------------------------------------------------------------- what reaches the PDF

void TestOfdPrint::pdfPages_data()
{
    QTest::addColumn<QString>("sample");  // empty: a built document of colour blocks
    // Names the branch of pdfPages() that sets the dialog and prepares the pictures to compare
    // with.
    QTest::addColumn<QString>("setup");
    QTest::newRow("range 2,4-5 in order") << "layout__Page5.ofd" << "range";
    QTest::newRow("landscape paper") << "layout__Page5.ofd" << "landscape";
    QTest::newRow("auto-turn of a landscape page") << "" << "turn";
    QTest::newRow("50% without centring") << "layout__Page5.ofd" << "half";
    QTest::newRow("method 1, 4 sheets") << "layout__Page5.ofd" << "tiles";
    QTest::newRow("method 2, 2x2 over 5 pages") << "layout__Page5.ofd" << "grid";
    QTest::newRow("reverse order") << "layout__Page5.ofd" << "reverse";
    QTest::newRow("grey") << "converter__h.ofd" << "grey";
    QTest::newRow("null last page leaves no blank sheet") << "" << "nullLast";
    QTest::newRow("print area, in bands") << "" << "areas";
    QTest::newRow("print area of a turned page, in bands") << "" << "areasTurn";
}

void TestOfdPrint::pdfPages()
{
    QFETCH(QString, sample);
    QFETCH(QString, setup);
    REQUIRE_PRINTER();
    if (!sample.isEmpty())
        REQUIRE_SAMPLES();
    QString path;
    auto* doc = new RecordingDoc;
    if (sample.isEmpty()) {
        OfdBuilder b;
        const QSizeF land(297, 210), port(210, 297);
        const bool turned = setup == "turn" || setup == "areasTurn";
        // The turning rows need a landscape first page, which is then turned onto the portrait
        // sheet. The second page is there for the row that refuses it.
        b.addPage(quarters(turned ? land : port, 10), turned ? land : port);
        b.addPage(quarters(port, 20), port);
        path = writeFile(b.build(), setup);
    } else {
        path = copySample(sample);
    }
    QVERIFY(openDocument(path, doc));
    const bool areas = setup.startsWith("areas");
    if (areas)
        QVERIFY(doc->getAnnotManager()->addAnnot(1, ANNOT_PRINT_AREA, QRectF(60, 40, 120, 150)));
    OfdChildFrame* w = openWindow(doc);
    QVERIFY(w);
    FVPrintSet_Ofd* c = new FVPrintSet_Ofd(m_mw, w);
    FVPrintDialog_Ofd* dlg = c->dialog();
    c->setPrinter(printer());
    const int all = 0x307;
    // One picture for each sheet, in printing order. The rows "half", "grid" and "grey" leave it
    // empty and are judged by where the ink is or by its colour, and they return before the
    // general comparison.
    QList<QImage> expected;
    QSizeF sheet = kA4Pt;
    bool landscape = false;
    if (setup == "range") {
        c->setPrintArea("2,4-5");
        for (int p : {2, 4, 5})
            expected << engineSheet(doc, p, landscape, all);
    } else if (setup == "landscape") {
        c->setPrintArea("1");
        dlg->findChild<QRadioButton*>("landscape")->setChecked(true);
        // With turning left on, a portrait page would be laid sideways on the landscape sheet;
        // this row wants it upright.
        dlg->findChild<QCheckBox*>("autoRotate")->setChecked(false);
        sheet.transpose();
        landscape = true;
        expected << engineSheet(doc, 1, landscape, all);
    } else if (setup == "turn") {
        c->setPrintArea("1");
        // The paper stays portrait and the page itself is turned by 90 degrees to fill it.
        expected << engineSheet(doc, 1, landscape, all, 90);
    } else if (setup == "half") {
        c->setPrintArea("1");
        dlg->findChild<QRadioButton*>("scaleRadio")->setChecked(true);
        dlg->findChild<QSpinBox*>("scalePercent")->setValue(50);
        // Without centring the page starts at the corner of the printable area, which is the place
        // the check below relies on.
        dlg->findChild<QCheckBox*>("autoCentre")->setChecked(false);
    } else if (setup == "tiles") {
        c->setPrintArea("1");
        dlg->findChild<QComboBox*>("methodCombo")->setCurrentIndex(1);
        dlg->findChild<QComboBox*>("sheetCombo")->setCurrentIndex(0);
        // Four sheets are two rows of two, printed row by row from the left. The halves are whole
        // units, so a side of 1123 would give tiles of 561.
        const QSize ps = doc->getPageSize(1);
        const int tw = ps.width() / 2, th = ps.height() / 2;
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 2; ++col)
                expected << engineRect(doc, 1, QRectF(col * tw, r * th, tw, th), landscape, all);
    } else if (setup == "grid") {
        // Five pages in cells of four need two sheets, the second with a single page in its first
        // cell.
        dlg->findChild<QSpinBox*>("rowsSpin")->setValue(2);
        dlg->findChild<QSpinBox*>("columnsSpin")->setValue(2);
        dlg->findChild<QComboBox*>("methodCombo")->setCurrentIndex(2);
    } else if (setup == "reverse") {
        dlg->findChild<QCheckBox*>("reverseCheck")->setChecked(true);
        for (int p = 5; p >= 1; --p)
            expected << engineSheet(doc, p, landscape, all);
    } else if (setup == "grey") {
        c->setPrintArea("1");
        dlg->findChild<QCheckBox*>("greyCheck")->setChecked(true);
    } else if (areas) {
        // Only the area, as the dialog's renderer gives it, fitted and centred on the sheet.
        c->setPrintArea("1");
        // The box cannot be ticked until the dialog has read the areas in the background.
        QTRY_VERIFY(dlg->m_area->isCheckable());
        dlg->m_area->setChecked(true);
        const float turn = setup == "areasTurn" ? 90.0f : 0.0f;
        const QRectF paint = paintRectPt(false);
        QSizeF size = doc->getPageSize(1);
        if (turn > 0)
            size.transpose();
        // Page units to points, by the tighter side so that the whole page fits. A printable area
        // of 560 x 800 pt and a page of 794 x 1123 units would give 0.705 and 0.712, and 0.705 is
        // taken. The size is transposed first for a turned page, since it is the turned page that
        // has to fit.
        const float scale = float(qMin(paint.width() / size.width(), paint.height() / size.height()));
        std::unique_ptr<QImage> picture(dlg->getPageImageByArea(1, scale, turn, 72, 72, all, true));
        QVERIFY(picture);
        // One pixel for each point, which makes it 595 x 842 and lets it be compared directly with
        // the sheet read from the PDF.
        QImage onSheet(qRound(kA4Pt.width()), qRound(kA4Pt.height()), QImage::Format_RGB32);
        onSheet.fill(Qt::white);
        QPainter painter(&onSheet);
        painter.drawImage(QPointF(paint.x() + (paint.width() - picture->width()) / 2,
                                  paint.y() + (paint.height() - picture->height()) / 2),
                          *picture);
        // Ended before the picture is put into the list, so that no painter is still at work on an
        // image that is being shared.
        painter.end();
        expected << onSheet;
    } else if (setup == "nullLast") {
        // The last page is refused, so the job ends as failed and a box tells the user, yet the
        // first page is printed. One expected picture means one sheet, without a blank one after
        // it.
        doc->nullPages << 2;
        expected << engineSheet(doc, 1, landscape, all);
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    }
    QSignalSpy end(c, &FVPrintSet_Ofd::endPrint);
    QList<QSize> drawn;
    // Collects the size of each image drawn on the sheet. The hook refers to the local list and is
    // taken off in cleanup().
    FVPrintSet::setImageHook([&drawn](const QSize& s) { drawn << s; });
    c->printDocument();
    QCOMPARE(c->lastResult(), setup == "nullLast" ? FVPrintSet_Ofd::JobFailed : FVPrintSet_Ofd::JobDone);
    QCOMPARE(end.count(), 1);
    // A picture of the page larger than a band goes to the sheet in several of bounded size.
    for (const QSize& s : qAsConst(drawn))
        QVERIFY2(qint64(s.width()) * s.height() <= FVPrintSet::kBandPixels,
                 qPrintable(QStringLiteral("an image of %1 x %2 pixels drawn").arg(s.width()).arg(s.height())));
    // Without this the size check above would also pass if the area had been small enough for a
    // single image.
    if (areas)
        QVERIFY2(drawn.size() > 1, qPrintable(QStringLiteral("%1 image(s) drawn").arg(drawn.size())));
    const QString pdf = waitForPdf(jobToken(path));
    QVERIFY2(!pdf.isEmpty(), "no PDF from the queue");
    const QList<PdfPage> pages = readPdf(pdf);
    // For looking into a difference: with the variable set to something, the printed and the
    // expected pictures are kept as pairs with the same number.
    if (!qEnvironmentVariableIsEmpty("FV_PRINT_DEBUG")) {
        for (int i = 0; i < pages.size(); ++i)
            pages[i].image.save(QStringLiteral("/tmp/prtdbg-%1-%2-pdf.png").arg(setup).arg(i));
        for (int i = 0; i < expected.size(); ++i)
            expected[i].save(QStringLiteral("/tmp/prtdbg-%1-%2-exp.png").arg(setup).arg(i));
    }

    if (setup == "half") {
        QCOMPARE(pages.size(), 1);
        // Half the page's size, from the printable area's corner.
        const QRect ink = inkBox(pages[0].image);
        // The ink may reach from the printable area's corner as far as half of A4, 297.64 x 420.95
        // pt, with one point to spare on each side.
        const QRectF paint = paintRectPt(false);
        QVERIFY(!ink.isNull());
        QVERIFY2(ink.left() >= paint.left() - 1 && ink.top() >= paint.top() - 1
                     && ink.right() <= paint.left() + kA4Pt.width() / 2 + 1
                     && ink.bottom() <= paint.top() + kA4Pt.height() / 2 + 1,
                 "the half-size page is not in the top-left quarter");
        return;
    }
    if (setup == "grid") {
        // The second sheet holds page 5 alone, so its ink must end at the middle in both
        // directions. The ink of the full first sheet must go past the middle in both.
        QCOMPARE(pages.size(), 2);
        const QRect second = inkBox(pages[1].image);
        QVERIFY(!second.isNull());
        QVERIFY(second.right() <= pages[1].image.width() / 2 + 1 && second.bottom() <= pages[1].image.height() / 2 + 1);
        const QRect first = inkBox(pages[0].image);
        QVERIFY(first.right() > pages[0].image.width() / 2 && first.bottom() > pages[0].image.height() / 2);
        return;
    }
    if (setup == "grey") {
        QCOMPARE(pages.size(), 1);
        const QImage& img = pages[0].image;
        // Looks at one pixel in four, which is enough for text and seals. Channels may differ by 2
        // through rounding, and ink is counted too, because a blank sheet would have no colour
        // either.
        int coloured = 0, ink = 0;
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2) {
                const QRgb px = img.pixel(x, y);
                ink += qGray(px) < 250;
                coloured += qAbs(qRed(px) - qGreen(px)) > 2 || qAbs(qGreen(px) - qBlue(px)) > 2;
            }
        QVERIFY(ink > 0);
        QCOMPARE(coloured, 0);
        return;
    }
    // Compared before the loop, which takes the expected picture of each printed page by its
    // index.
    QCOMPARE(pages.size(), expected.size());
    for (int i = 0; i < pages.size(); ++i) {
        QVERIFY2(qAbs(pages[i].sizePt.width() - sheet.width()) <= 1.5 && qAbs(pages[i].sizePt.height() - sheet.height()) <= 1.5,
                 qPrintable(QStringLiteral("page %1 is %2 x %3 pt").arg(i).arg(pages[i].sizePt.width()).arg(pages[i].sizePt.height())));
        // An average difference and not equality: the sheet has been through the queue's filters
        // and is drawn anew from the PDF, so edges do not match to the pixel.
        const double d = meanDiff(pages[i].image, expected[i]);
        QVERIFY2(d < 8, qPrintable(QStringLiteral("page %1 differs by %2").arg(i).arg(d)));
    }
}

void TestOfdPrint::pdfContentBoxes_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("box");
    // 0x307 is the page with all its content. Taking out the seals clears 0x4, the stamps 0x2 and
    // the print mask 0x200, which gives 0x303, 0x305 and 0x107.
    QTest::addColumn<int>("without"); // engine flags of the page without that content
    QTest::newRow("seals of converter__h") << "converter__h.ofd" << "contentSeal" << 0x303;
    QTest::newRow("stamps of converter__signout") << "converter__signout.ofd" << "contentAnnot" << 0x305;
    QTest::newRow("print mask ticked") << "" << "" << 0x307;
    QTest::newRow("print mask unticked") << "" << "contentMask" << 0x107;
}

void TestOfdPrint::pdfContentBoxes()
{
    QFETCH(QString, sample);
    QFETCH(QString, box);
    QFETCH(int, without);
    REQUIRE_PRINTER();
    QString path;
    if (sample.isEmpty()) {
        path = writeFile(ofdtest::ofdBytes(1), "mask");
    } else {
        REQUIRE_SAMPLES();
        path = copySample(sample);
    }
    FVDocument* doc = openDocument(path);
    QVERIFY(doc);
    // The built document has no mask of its own, so one is laid over the page for the two rows
    // about the mask.
    if (sample.isEmpty())
        QVERIFY(doc->getAnnotManager()->addAnnot(1, ANNOT_PRINT_MASK, QRectF(60, 60, 500, 60)));
    OfdChildFrame* w = openWindow(doc);
    FVPrintSet_Ofd c(m_mw, w);
    c.setPrinter(printer());
    c.setPrintArea("1");
    if (!box.isEmpty())
        c.dialog()->findChild<QCheckBox*>(box)->setChecked(false);
    c.printDocument();
    QCOMPARE(c.lastResult(), FVPrintSet_Ofd::JobDone);
    const QString pdf = waitForPdf(jobToken(path));
    QVERIFY(!pdf.isEmpty());
    const QList<PdfPage> pages = readPdf(pdf);
    QCOMPARE(pages.size(), 1);
    const QImage expected = engineSheet(doc, 1, false, without);
    // The picture the printed page must not look like. For the row with the mask left ticked the
    // parts are exchanged: the page with the mask is expected, and the one without it, 0x107, is
    // the contrast.
    const QImage withAll = engineSheet(doc, 1, false, without == 0x307 ? 0x107 : 0x307);
    // If the content made no visible difference, the two comparisons below would tell nothing
    // about the box.
    QVERIFY2(meanDiff(expected, withAll) > 0.05, "the fixture shows no such content");
    const double d = meanDiff(pages[0].image, expected);
    QVERIFY2(d < 8, qPrintable(QString::number(d)));
    // Closer to the page without the content than to the page with it.
    QVERIFY(d < meanDiff(pages[0].image, withAll));
}

// A print watermark is printed but not shown; a running one is shown but not printed.
void TestOfdPrint::pdfWatermarks()
{
    REQUIRE_PRINTER();
    const QString path = writeFile(ofdtest::ofdBytes(1), "watermark");
    FVDocument* doc = openDocument(path);
    QVERIFY(doc);
    // Both marks have strong, pure colours, red for print and blue for the running one, so that
    // counting pixels tells which of them is on a page.
    stWatermarkParam print;
    print.text = QStringLiteral("PRINTMARK");
    print.colour = QColor(255, 0, 0);
    print.size = 72;
    print.opacity = 1;
    print.scale = 1;
    print.position = 0;
    stWatermarkParam running = print;
    running.text = QStringLiteral("SCREENMARK");
    running.colour = QColor(0, 0, 255);
    running.position = 2;
    FVDocWatermarkManager* marks = doc->getWatermarkManager();
    QVERIFY(marks->addWatermark(print, FVDocWatermarkManager::Print));
    QVERIFY(marks->addWatermark(running, FVDocWatermarkManager::Running));
    OfdChildFrame* w = openWindow(doc);
    FVPrintSet_Ofd c(m_mw, w);
    c.setPrinter(printer());
    c.printDocument();
    const QString pdf = waitForPdf(jobToken(path));
    QVERIFY(!pdf.isEmpty());
    // value(0) gives an empty page when the PDF has none. Its picture has no red pixels, so the
    // test fails at the count instead of stopping with an index error.
    const QImage printed = readPdf(pdf).value(0).image;
    // The page as the view gets it, not through the print road; this is the side on which the
    // running mark must show.
    std::unique_ptr<QImage> screen(doc->getPageImage(1, QRectF(QPointF(0, 0), doc->getPageSizeF(1))));
    QVERIFY(screen);
    const auto count = [](const QImage& img, bool red) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c(img.pixel(x, y));
                n += red ? (c.red() > 180 && c.green() < 100 && c.blue() < 100)
                         : (c.blue() > 180 && c.red() < 100 && c.green() < 100);
            }
        return n;
    };
    QVERIFY(count(printed, true) > 20);
    QCOMPARE(count(printed, false), 0);
    QVERIFY(count(*screen, false) > 20);
    QCOMPARE(count(*screen, true), 0);
}

void TestOfdPrint::printerSettings()
{
    REQUIRE_PRINTER();
    const QString path = writeFile(ofdtest::ofdBytes(1), "settings");
    OfdChildFrame* w = openWindow(openDocument(path));
    // One entry for each pass of a job, with what the printer was told. A single entry here means
    // that the three copies are left to the printer and not made by printing three times.
    QList<FVPrintSet_Ofd::PrinterSettings> seen;
    FVPrintSet_Ofd::setPrinterHook([&seen](const FVPrintSet_Ofd::PrinterSettings& s) { seen << s; });
    QVERIFY(w->dynamicCall("WebPrint", {3, printer(), "1", false, 1, true}).toBool());
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].printer, printer());
    QCOMPARE(seen[0].copies, 3);
    QVERIFY(seen[0].duplex);
    QVERIFY(seen[0].resolution >= 600);
    QCOMPARE(seen[0].docName, path);
    QVERIFY(!waitForPdf(jobToken(path)).isEmpty());
}

// Pages whose red tells their number (page n is 40·n red), so a PDF shows which pages it holds.
static QByteArray numberedPages(int pages)
{
    // The steps of 40 leave room for six pages at most, 6 x 40 = 240, before the red value would
    // pass 255.
    OfdBuilder b;
    const QSizeF mm(30, 40);
    for (int i = 1; i <= pages; ++i)
        b.addPage(fill(mm, QStringLiteral("%1 0 0").arg(40 * i), 10 + i), mm);
    return b.build();
}

// Reads the page numbers back in sheet order from the middle pixel of each page. Rounding forgives
// a shift of the colour below half a step: a red of 118 is 2.95 and still counts as page 3.
static QList<int> numbersOf(const QString& pdf)
{
    QList<int> numbers;
    for (const PdfPage& page : readPdf(pdf)) {
        const QColor c(page.image.pixel(page.image.width() / 2, page.image.height() / 2));
        numbers << qRound(c.red() / 40.0);
    }
    return numbers;
}

// Duplex on a queue without a duplex unit goes round twice: the odd pages, then, after the
// user turned the sheets and pressed "继续", the even ones. A queue with the unit, or the
// print service (nobody to turn the sheets), prints every page in one pass.
void TestOfdPrint::manualDuplex_data()
{
    QTest::addColumn<bool>("duplexUnit");
    QTest::addColumn<bool>("service");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QList<int>>("fronts"); // pages of the first PDF
    QTest::addColumn<int>("answer");        // button pressed on the prompt; 0: no prompt expected
    QTest::addColumn<QList<int>>("backs");  // pages of the second PDF; empty: none

    const int turn = FVMessageBox::Yes, stop = FVMessageBox::Cancel;
    QTest::newRow("fronts, turn, backs") << false << false << "1-5" << QList<int>{1, 3, 5} << turn << QList<int>{2, 4};
    // Both passes keep the order of the list and not that of the numbers: from 4,5,2,1 the odd
    // pages are 5,1 and the even ones 4,2.
    QTest::newRow("list order kept") << false << false << "4,5,2,1" << QList<int>{5, 1} << turn << QList<int>{4, 2};
    QTest::newRow("cancelled after the fronts") << false << false << "1-5" << QList<int>{1, 3, 5} << stop
                                                << QList<int>{};
    // With no even page in the range there is nothing for the backs, so the user is not asked to
    // turn the sheets.
    QTest::newRow("odd pages only: one pass") << false << false << "1,3" << QList<int>{1, 3} << 0 << QList<int>{};
    QTest::newRow("print service: one pass") << false << true << "1-5" << QList<int>{1, 2, 3, 4, 5} << 0
                                             << QList<int>{};
    QTest::newRow("duplex unit: one pass") << true << false << "1-5" << QList<int>{1, 2, 3, 4, 5} << 0
                                           << QList<int>{};
}

void TestOfdPrint::manualDuplex()
{
    QFETCH(bool, duplexUnit);
    QFETCH(bool, service);
    QFETCH(QString, range);
    QFETCH(QList<int>, fronts);
    QFETCH(int, answer);
    QFETCH(QList<int>, backs);
    REQUIRE_PRINTER();
    // Kept until the end of the test, because the job goes to this queue.
    std::unique_ptr<DuplexQueue> unit;
    QString queue = printer();
    if (duplexUnit) {
        unit.reset(new DuplexQueue(m_tmp.path()));
        QVERIFY2(!unit->name.isEmpty(), "lpadmin refused the duplex queue");
        queue = unit->name;
        // A queue just made need not accept jobs at once, and a job sent too early would fail for
        // a reason this test is not about.
        QTRY_VERIFY_WITH_TIMEOUT(FVPrintQueue::isAccepting(queue), 10000);
    }
    const QString path = writeFile(numberedPages(5), "duplex");
    OfdChildFrame* w = openWindow(openDocument(path));
    QVERIFY(w);
    QList<FVPrintSet_Ofd::PrinterSettings> seen;
    FVPrintSet_Ofd::setPrinterHook([&seen](const FVPrintSet_Ofd::PrinterSettings& s) { seen << s; });
    QSignalSpy end(w, &FVChildFrame::OnPrintEnd);
    // Service mode covers just the print call. It is put back before the result is checked,
    // because a failed check leaves the function.
    FVMessageBox::setServiceMode(service);
    const bool printed = w->dynamicCall("WebPrint", {1, queue, range, false, 1, true}).toBool();
    FVMessageBox::setServiceMode(false);
    QVERIFY(printed);
    QCOMPARE(end.count(), 1);
    QCOMPARE(seen.size(), 1);
    QVERIFY(seen[0].duplex);
    QCOMPARE(seen[0].manualDuplex, !duplexUnit && !service);
    // The printer is told to turn the sheets itself only if the queue has the unit. Under the
    // print service without a unit the job is neither duplex at the printer nor split into two
    // passes.
    QCOMPARE(seen[0].printerDuplex == int(QPrinter::DuplexLongSide), duplexUnit);

    const QString first = waitForPdf(jobToken(path));
    QVERIFY(!first.isEmpty());
    QCOMPARE(numbersOf(first), fronts);
    QVERIFY(QFile::remove(first)); // the second pass writes a PDF of the same name

    // The verb has already returned true and reported its end once while this prompt still waits.
    // The box is therefore looked up among the window's children and not answered through the
    // queue of answers.
    QPointer<FVMessageBox> prompt;
    for (FVMessageBox* box : w->findChildren<FVMessageBox*>())
        if (box->isVisible())
            prompt = box;
    QCOMPARE(bool(prompt), answer != 0);
    if (!prompt)
        return;
    QCOMPARE(prompt->windowTitle(), QStringLiteral("手动双面打印"));
    QCOMPARE(prompt->text(), QStringLiteral("纸张正面打印完成后，请翻转纸张，再点击\"继续\"打印反面。"));
    QCOMPARE(prompt->buttonText(FVMessageBox::Yes), QStringLiteral("继续"));
    fvSettle(); // the verb's controller is released meanwhile; the prompt keeps it
    // The buttons are told apart by the property that holds their standard button value, so the
    // test does not depend on their order or text.
    for (QPushButton* b : prompt->findChildren<QPushButton*>())
        if (b->property("fvStandardButton").toInt() == answer)
            b->click();
    QTRY_VERIFY(!prompt);
    // After a cancel no second PDF may come and no second end is reported; the fronts already
    // printed stand.
    if (backs.isEmpty()) {
        QVERIFY(noPdf(jobToken(path), 2000));
        QCOMPARE(end.count(), 1);
        return;
    }
    // The backs are a pass of their own, with its own end signal and its own printer settings.
    QCOMPARE(end.count(), 2);
    QCOMPARE(seen.size(), 2);
    QVERIFY(seen[1].manualDuplex);
    const QString second = waitForPdf(jobToken(path));
    QVERIFY(!second.isEmpty());
    QCOMPARE(numbersOf(second), backs);
}

// Small pages of one colour each: quick to render at the printer's resolution.
static QByteArray smallPages(int pages)
{
    // Page i has a red of 8 x i, up to 232 for thirty pages. More than 32 pages would go past 255.
    OfdBuilder b;
    const QSizeF mm(30, 40);
    for (int i = 0; i < pages; ++i)
        b.addPage(fill(mm, QStringLiteral("%1 0 0").arg(i * 8), 10 + i), mm);
    return b.build();
}

// A 30-page job moves the bar through every page; "停止" after page 3 keeps three pages.
void TestOfdPrint::progressAndStop()
{
    REQUIRE_PRINTER();
    const QString path = writeFile(smallPages(30), "stop");
    OfdChildFrame* w = openWindow(openDocument(path));
    QVERIFY(w);
    QList<int> values;
    QString label;
    // Called after each page with the number drawn so far. Pressing the button from here is the
    // same as a user doing so between two pages, and the size check limits it to one press.
    FVPrintSet_Ofd::setPageHook([&](int drawn, QProgressDialog* progress) {
        values << progress->value();
        label = progress->labelText();
        if (drawn == 3 && values.size() == 3)
            progress->findChild<QPushButton*>()->click();
    });
    QSignalSpy end(w, &FVChildFrame::OnPrintEnd);
    // A stopped job answers false although its pages are printed, and its end is still reported
    // once.
    QCOMPARE(w->dynamicCall("WebPrint", {1, printer(), "", false, 1, false}).toBool(), false);
    QCOMPARE(end.count(), 1);
    QCOMPARE(values, (QList<int>{1, 2, 3}));
    QCOMPARE(label, QStringLiteral("正在打印......"));
    const QString pdf = waitForPdf(jobToken(path));
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(readPdf(pdf).size(), 3);

    // Without stopping, the bar goes through 1..30.
    values.clear();
    // Replaces the hook that presses the button, so that this run goes to its end.
    FVPrintSet_Ofd::setPageHook([&](int, QProgressDialog* progress) { values << progress->value(); });
    const QString path2 = writeFile(smallPages(30), "progress");
    OfdChildFrame* w2 = openWindow(openDocument(path2));
    FVPrintSet_Ofd c(m_mw, w2);
    c.setPrinter(printer());
    c.dialog()->findChild<QRadioButton*>("scaleRadio")->setChecked(true); // actual size: quick
    c.printDocument();
    QCOMPARE(c.lastResult(), FVPrintSet_Ofd::JobDone);
    // The count is checked before the loop reads thirty values. The bar has to take every step
    // from 1 to 30, without leaving one out or repeating it.
    QCOMPARE(values.size(), 30);
    for (int i = 0; i < 30; ++i)
        QCOMPARE(values[i], i + 1);
    QVERIFY(!waitForPdf(jobToken(path2)).isEmpty());
}

// "停止" pressed while the bar shows page 4: page 4 is still printed, then the job ends.
void TestOfdPrint::stopKeepsThePageBeingPrinted()
{
    REQUIRE_PRINTER();
    const QString path = writeFile(smallPages(10), "stopcurrent");
    OfdChildFrame* w = openWindow(openDocument(path));
    QVERIFY(w);
    int drawn = 0;
    // The progress dialog can be reached from the first call on, so the connection is made there.
    // The bar moves on to a page before that page is drawn, so the press falls while page 4 is
    // under way. The dialog is the context object, which ends the connection together with it.
    FVPrintSet_Ofd::setPageHook([&](int n, QProgressDialog* progress) {
        drawn = n;
        if (n != 1)
            return;
        auto* bar = progress->findChild<QProgressBar*>();
        QObject::connect(bar, &QProgressBar::valueChanged, progress, [progress](int value) {
            if (value == 4)
                progress->findChild<QPushButton*>()->click();
        });
    });
    QCOMPARE(w->dynamicCall("WebPrint", {1, printer(), "", false, 1, false}).toBool(), false);
    QCOMPARE(drawn, 4);
    const QString pdf = waitForPdf(jobToken(path));
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(readPdf(pdf).size(), 4);
}

// A throwaway queue removed after page 2: the job reports the lost printer, never success.
void TestOfdPrint::printerLost()
{
    REQUIRE_PRINTER();
    const QString queue = QStringLiteral("fvlost%1").arg(QCoreApplication::applicationPid());
    // A queue that can be deleted without harm to the shared test printer. The process number in
    // its name keeps two runs on one machine apart.
    QCOMPARE(QProcess::execute("lpadmin", {"-p", queue, "-E", "-v", "cups-pdf:/", "-P",
                                           "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"}), 0);
    // Removes the queue however the test ends. When the hook has already done so this second
    // removal just fails, and its exit code is not looked at.
    struct Remove {
        QString q;
        ~Remove() { QProcess::execute("lpadmin", {"-x", q}); }
    } remove{queue};
    QTRY_VERIFY_WITH_TIMEOUT(FVPrintQueue::isAccepting(queue), 10000);
    const QString path = writeFile(ofdtest::ofdBytes(5), "lost");
    OfdChildFrame* w = openWindow(openDocument(path));
    QVERIFY(w);
    // Two of the five pages are drawn when the queue goes, so the loss has to be noticed in the
    // middle of the job and not at its start.
    FVPrintSet_Ofd::setPageHook([&](int drawn, QProgressDialog*) {
        if (drawn == 2)
            QProcess::execute("lpadmin", {"-x", queue});
    });
    QSignalSpy end(w, &FVChildFrame::OnPrintEnd);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QCOMPARE(w->dynamicCall("WebPrint", {1, queue, "", false, 1, false}).toBool(), false);
    // The end is reported to the host for a failed job too, so a host waiting for it is released.
    QCOMPARE(end.count(), 1);
    QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("打印失败"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("打印机“%1”不可用，打印未完成").arg(queue));
    QVERIFY(w->findChildren<QProgressDialog*>().isEmpty() || !w->findChild<QProgressDialog*>()->isVisible());
}

// Pages the engine cannot draw are no success: the user is told which ones; a job that draws
// nothing hands the queue nothing, not one blank sheet.
void TestOfdPrint::pagesThatCannotBeDrawn_data()
{
    QTest::addColumn<QList<int>>("nullPages");
    QTest::addColumn<int>("sheets");
    QTest::addColumn<QString>("text");
    // The text lists the refused pages by their number in the document, not by their place among
    // the printed sheets.
    QTest::newRow("second of three") << QList<int>{2} << 2 << QStringLiteral("第2页无法绘制，未能打印");
    QTest::newRow("none drawn") << QList<int>{1, 2, 3} << 0 << QStringLiteral("第1、2、3页无法绘制，未能打印");
}

void TestOfdPrint::pagesThatCannotBeDrawn()
{
    REQUIRE_PRINTER();
    QFETCH(QList<int>, nullPages);
    QFETCH(int, sheets);
    QFETCH(QString, text);
    const QString path = writeFile(ofdtest::ofdBytes(3), QStringLiteral("undrawable%1").arg(sheets));
    auto* doc = new RecordingDoc;
    // Set before the document is opened, so no render can get through before the refusal is in
    // place.
    doc->nullPages = nullPages;
    QVERIFY(openDocument(path, doc));
    OfdChildFrame* w = openWindow(doc);
    QVERIFY(w);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    // The answer is false also when two of the three pages were printed; a job with any page
    // missing does not count as done.
    QCOMPARE(w->dynamicCall("WebPrint", {1, printer(), "", false, 1, false}).toBool(), false);
    QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("打印失败"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, text);
    if (sheets == 0) {
        // Waits a while before accepting that nothing came, since the queue delivers its PDF some
        // time after the job.
        QVERIFY(noPdf(jobToken(path), 3000));
        return;
    }
    const QString pdf = waitForPdf(jobToken(path));
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(readPdf(pdf).size(), sheets);
}

void TestOfdPrint::vectorPages_data()
{
    QTest::addColumn<bool>("watermarkBelow");
    QTest::newRow("converted text as vectors") << false;
    QTest::newRow("print watermark under the text: rendered") << true;
}

// A document converted from a text PDF prints as vectors: the queue gets its words and no
// picture of the page. A page with what only a raster render can show still prints as a picture.
void TestOfdPrint::vectorPages()
{
    QFETCH(bool, watermarkBelow);
    REQUIRE_PRINTER();
    const auto source = fixdoc::Document::openData(convfix::qtTextPdf(2), QStringLiteral("text.pdf"));
    QVERIFY(source);
    QString error;
    const auto converted = fixdoc::Document::convertToOfd(*source, {1, 2}, {}, nullptr, &error);
    QVERIFY2(converted, qPrintable(error));
    // Written empty just to get a path with the usual unique name; the converted document is then
    // saved over it.
    const QString path = writeFile(QByteArray(), watermarkBelow ? "rastered" : "vectors");
    QVERIFY2(converted->saveAs(path, &error), qPrintable(error));
    FVDocument* doc = openDocument(path);
    QVERIFY(doc);
    if (watermarkBelow) {
        stWatermarkParam mark;
        mark.text = QStringLiteral("UNDER");
        mark.colour = QColor(255, 0, 0);
        mark.size = 72;
        mark.opacity = 1;
        mark.scale = 1;
        // Puts the mark beneath the text. This is the single difference between the two rows and
        // decides whether the pages go out as vectors or as pictures.
        mark.above = false;
        QVERIFY(doc->getWatermarkManager()->addWatermark(mark, FVDocWatermarkManager::Print));
    }
    OfdChildFrame* w = openWindow(doc);
    QVERIFY(w);
    FVPrintSet_Ofd c(m_mw, w);
    c.setPrinter(printer());
    c.printDocument();
    QCOMPARE(c.lastResult(), FVPrintSet_Ofd::JobDone);
    const QString pdf = waitForPdf(jobToken(path));
    QVERIFY2(!pdf.isEmpty(), "no PDF from the queue");
    QCOMPARE(readPdf(pdf).size(), 2);
    // -1 stands for a missing tool and ends in a skip, so that it is not mistaken for 0, which is
    // a PDF without pictures.
    const int widest = widestPicture(pdf);
    if (widest < 0)
        QSKIP("pdfimages (poppler-utils) is needed to list the printed pictures");
    const qint64 bytes = QFileInfo(pdf).size();

    // The queue's own filters drop the fonts' character codes, so the words are read from the
    // file the program handed over.
    const QByteArray handed = handedOver(jobToken(path));
    QVERIFY2(!handed.isEmpty(), "the test scheduler kept no file of the job");
    std::unique_ptr<Poppler::Document> read(Poppler::Document::loadFromData(handed));
    QVERIFY(read && read->numPages() == 2);
    // Poppler counts pages from 0, so this is page 2.
    std::unique_ptr<Poppler::Page> second(read->page(1));
    // An empty rectangle asks for the text of the whole page. simplified() turns line breaks and
    // runs of blanks into single spaces, so the sentences can be looked for as they were written.
    const QString text = second->text(QRectF()).simplified();
    // A picture as wide as an A4 page at 300 dpi has about 595.28 / 72 x 300 = 2480 pixels, well
    // above the limit of 2000, which a small picture on the page would not reach. A rendered page
    // also carries no words, so the text must be missing.
    if (watermarkBelow) {
        // A page-sized picture (the queue keeps 300 dpi).
        QVERIFY2(widest > 2000, qPrintable(QString::number(widest)));
        // Two rendered pages of text come to about 3 MB from the queue.
        QVERIFY2(bytes > 2 * 1024 * 1024, qPrintable(QString::number(bytes)));
        QVERIFY(!text.contains(QStringLiteral("quick brown fox")));
        return;
    }
    // No picture of any size may be left: even a small part of the page sent as an image would
    // make this fail.
    QCOMPARE(widest, 0);
    // The same two pages as vectors: about a fifth of the rendered ones.
    QVERIFY2(bytes < 1024 * 1024, qPrintable(QString::number(bytes)));
    QVERIFY2(text.contains(QStringLiteral("Page 2 line 1: the quick brown fox jumps over the lazy dog")),
             qPrintable(text.left(200)));
    // A line far down the page, so that a page cut off after its first lines does not pass.
    QVERIFY(text.contains(QStringLiteral("Page 2 line 40: the quick brown fox")));
    // Where the engine draws it, as the raster road would place it.
    const QImage printed = readPdf(pdf).value(1).image;
    // The words alone do not show where they stand. The printed page is therefore also held
    // against the engine's render of the page on the same sheet.
    const QImage expected = engineSheet(doc, 2, false, 0x307);
    QVERIFY2(meanDiff(printed, expected) < 6, qPrintable(QString::number(meanDiff(printed, expected))));
}

// Makes the application object and runs the tests. The moc output is included below because the
// class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestOfdPrint)
#include "tst_ofdprint.moc"
