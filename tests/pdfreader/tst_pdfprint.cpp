// Printing of the PDF window: its print dialog and preview, the page renderer, and real jobs to
// the test queue read back with poppler and compared with the engine's renders.
#include "FVDocManager.h"
#include "FVDocRecords.h"
#include "FVDocument.h"
#include "FVDocument_Pdf.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVPDFRead.h"
#include "FVPrintDialog_Pdf.h"
#include "FVPrintPreview.h"
#include "FVPrintSet_Pdf.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "PdfChildFrame.h"
#include "PrintTestSupport.h"
#include "samples.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QWindow>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace printtest;

namespace {

// Settings that init() installs before it builds each main window, so that a window starts from
// these values and not from what an earlier test left behind.
QVariantMap baseSettings()
{
    return {{"PageBG", "#808080"}, {"NavigatorVisible", true}, {"DefaultNaviIndex", 0},  {"ZoomMode", 4},
            {"PrintEnable", true}, {"SaveEnable", true},       {"MenuBarVisible", true}, {"CheckSignOnOpen", false}};
}

// A PDF of pages of the given sizes in points, each filled with its own grey and a black bar.
bool writePdf(const QString& path, const QList<QSizeF>& sizes)
{
    // The steps follow what the writer needs: 72 dpi makes one painter unit one point, so the
    // sizes in points also serve as drawing coordinates, and the first page's size is set before
    // the painter begins, because beginning opens page one. value(0) yields an invalid size for an
    // empty list where at(0) would assert.
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(sizes.value(0), QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    if (!p.isActive())
        return false;
    for (int i = 0; i < sizes.size(); ++i) {
        // A new size takes effect from the next page on, so it has to be set before newPage();
        // page one already has its size from above.
        if (i > 0) {
            writer.setPageSize(QPageSize(sizes.at(i), QPageSize::Point, QString(), QPageSize::ExactMatch));
            writer.newPage();
        }
        const QSizeF s = sizes.at(i);
        // The tint tells the pages apart: page one is (255, 200, 120), page two (225, 200, 140),
        // page five (135, 200, 200). The formula holds up to seven pages, where blue is 240; an
        // eighth would ask for 260.
        p.fillRect(QRectF(QPointF(0, 0), s), QColor(255 - 30 * i, 200, 120 + 20 * i));
        // The bar covers 10 to 40 % of the width and 10 to 30 % of the height, so it lies inside
        // the upper left quarter and a turned or misplaced page looks different.
        p.fillRect(QRectF(s.width() * 0.1, s.height() * 0.1, s.width() * 0.3, s.height() * 0.2), Qt::black);
    }
    // Ending the painter completes the PDF, so a caller may open the file as soon as this returns
    // true.
    return p.end();
}

// A PDF document that records the render requests it is given.
class RecordingPdf : public FVDocument_Pdf {
public:
    // Every print render asks this, the print job's and the preview's workers' alike.
    stPrintParam printParam(const stPrintParam& r) const override
    {
        // The request is noted before it is passed on unchanged, so recording does not alter what
        // gets rendered.
        requests << r.pageRect;
        flags << r.flags;
        return FVDocument_Pdf::printParam(r);
    }
    // Both lists are mutable because printParam() is const. They only grow, so a test clears them
    // just before the step it measures.
    mutable QList<QRectF> requests;
    mutable QList<int> flags;
};

// The page of `doc` that a printed sheet shows: the one its render is closest to.
int pageShown(FVDocument* doc, const QImage& sheet)
{
    // Zero comes back for a document without pages. The strict comparison below means that on a
    // tie the lower page number wins. Since only the closest page counts, a sheet printed with
    // other content flags than the 0x0b used here can still be matched.
    int best = 0;
    double bestDiff = 1e9;
    for (int p = 1; p <= doc->getPageCount(); ++p) {
        const double d = meanDiff(sheet, engineSheet(doc, p, false, 0x0b));
        if (d < bestDiff) {
            bestDiff = d;
            best = p;
        }
    }
    return best;
}

} // namespace

// Runs each data row against a main window and plugin of its own, built in init() and torn down in
// cleanup(). The printing tests share one pattern: copy or write a PDF under a fresh name, open it
// with openWindow(), print, then collect the result from the queue with waitForPdf(jobToken(path))
// and compare its sheets with the engine's render of the same pages. That pattern depends on
// unique file names, since the job is found again by a token taken from the path.
class TestPdfPrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void contentChoice_data();
    void contentChoice();
    void setContentFlg_data();
    void setContentFlg();
    void previewOutOfRange();
    void previewGridLastPage();
    void rendererTiles_data();
    void rendererTiles();

    void printTable_data();
    void printTable();
    void contentOnPaper_data();
    void contentOnPaper();
    void bigPage_data();
    void bigPage();
    void pageInBands_data();
    void pageInBands();
    void manualDuplex();
    void stopAfterThree();
    void progressBeforePrinterSetUp();
    void printRefused();
    void verbs();

private:
    QString freshPath(const QString& name);
    QString samplePath(const QString& name);
    PdfChildFrame* openWindow(const QString& path, FVDocument* into = nullptr);

    // Holds the generated and copied PDFs of the whole run and removes them when the test object
    // goes.
    QTemporaryDir m_tmp;
    FVMainWindow* m_mw = nullptr;
    FVPDFRead* m_plugin = nullptr;
    // Counts files over the whole run and is not reset in init(), which keeps names unique across
    // tests and data rows.
    int m_n = 0;
};

void TestPdfPrint::initTestCase()
{
    // A failure here makes QtTest skip the tests, which could not write their files anyway.
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
}

void TestPdfPrint::init()
{
    // The seams, service mode and test settings are static state shared by all tests, so they are
    // put back before the window is constructed.
    FVTestSeams::reset();
    FVMessageBox::setServiceMode(false);
    FVMainWindow::setTestSettings(baseSettings());
    m_mw = new FVMainWindow;
    m_mw->resize(1200, 800);
    m_plugin = new FVPDFRead(m_mw);
}

void TestPdfPrint::cleanup()
{
    // The hooks are static, while the lambdas the tests install capture local variables by
    // reference. They are dropped here and not at the end of a test, because a failed QVERIFY
    // returns early and would leave a hook pointing at a dead stack frame.
    FVPrintSet::setPrinterHook({});
    FVPrintSet::setPageHook({});
    FVPrintSet::setImageHook({});
    // An answer still queued means that a message box the test expected never appeared.
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    // The plugin was constructed on the main window, so it goes first, while the window still
    // exists.
    delete m_plugin;
    m_plugin = nullptr;
    delete m_mw;
    m_mw = nullptr;
    FVMainWindow::setTestSettings(QVariantMap());
}

QString TestPdfPrint::freshPath(const QString& name)
{
    // The process id keeps the names of separate runs apart and the counter those within a run:
    // the third file of process 4321, asked for as "grid", becomes "grid-pdfprt4321x3.pdf".
    return m_tmp.filePath(
        QStringLiteral("%1-pdfprt%2x%3.pdf").arg(name).arg(QCoreApplication::applicationPid()).arg(++m_n));
}

QString TestPdfPrint::samplePath(const QString& name)
{
    // The underscores are taken out of the base name only, so "outline__Page6.pdf" is copied to a
    // file whose name starts with "outlinePage6-pdfprt".
    return fvCopySample(QStringLiteral("pdf/") + name, freshPath(QFileInfo(name).completeBaseName().remove('_')));
}

PdfChildFrame* TestPdfPrint::openWindow(const QString& path, FVDocument* into)
{
    // A test that needs to watch the rendering passes its own document as `into`. Null comes back
    // when loading fails, when the plugin declines the document, or when the active child is not a
    // PDF window, so callers check the result before using it.
    FVDocument* doc = openDocument(path, into);
    if (!doc || !m_plugin->openFile(doc, true))
        return nullptr;
    return qobject_cast<PdfChildFrame*>(m_mw->activeMdiChild());
}

// ---------------------------------------------------------------- dialog

// The content choices both the preview and the paper rows start from: box index, grey, flags.
static void contentRows()
{
    // The columns are added here too, so a caller must call this before adding rows of its own. In
    // the flags, 0x01 stands for the body and 0x08 for the form fields, and annotations add 0x02:
    // body and annotations come to 0x0b because the fields are included.
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("grey");
    QTest::addColumn<int>("flags");
    QTest::newRow("正文") << 0 << false << 0x01;
    QTest::newRow("正文和批注") << 1 << false << 0x0b;
    QTest::newRow("仅表单域") << 2 << false << 0x08;
}

void TestPdfPrint::contentChoice_data()
{
    contentRows();
    QTest::newRow("表单域和批注") << 3 << false << 0x0a;
    // Grey adds 0x10 to the content's flags: 0x08 becomes 0x18.
    QTest::newRow("仅表单域, grey") << 2 << true << 0x18;
}

// Every preview request carries the chosen content's flags.
void TestPdfPrint::contentChoice()
{
    QFETCH(int, index);
    QFETCH(bool, grey);
    QFETCH(int, flags);
    const QString path = freshPath("content");
    QVERIFY(writePdf(path, {QSizeF(595, 842), QSizeF(595, 842)}));
    RecordingPdf doc;
    QVERIFY(doc.loadFile(path));
    FVPrintDialog_Pdf dlg(&doc, nullptr);
    QCOMPARE(dlg.contentBox()->currentText(), QStringLiteral("正文和批注"));
    QCOMPARE(dlg.contentBox()->count(), 4);
    dlg.setPageInfo(1, 2);
    dlg.findChild<QCheckBox*>("greyCheck")->setChecked(grey);
    // Earlier steps may have asked for previews with the old content, so their requests are
    // dropped before the choice is made.
    doc.flags.clear();
    dlg.contentBox()->setCurrentIndex(index);
    // The row for index 1 selects what is already current, and a combo box signals no change for
    // that; the explicit update makes sure there are requests to look at.
    dlg.updatePreview();
    QCOMPARE(dlg.contentFlags(), flags);
    // Without this check the loop below would pass on an empty list.
    QVERIFY(!doc.flags.isEmpty());
    for (int f : qAsConst(doc.flags))
        QCOMPARE(f, flags);
}

void TestPdfPrint::setContentFlg_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("index");
    // The value passed in is not the render flag set: 3 selects index 1, whose renders carry 0x0b.
    // Values without an entry of their own, such as 2 and -1, must leave the box alone.
    QTest::newRow("1") << 1 << 0;
    QTest::newRow("3") << 3 << 1;
    QTest::newRow("8") << 8 << 2;
    QTest::newRow("10") << 10 << 3;
    QTest::newRow("2 unchanged") << 2 << 2;
    QTest::newRow("-1 unchanged") << -1 << 2;
}

void TestPdfPrint::setContentFlg()
{
    QFETCH(int, value);
    QFETCH(int, index);
    const QString path = freshPath("flg");
    QVERIFY(writePdf(path, {QSizeF(595, 842)}));
    PdfChildFrame* w = openWindow(path);
    QVERIFY(w);
    FVPrintSet_Pdf c(m_mw, w);
    // Starting from index 2 and not from the default 1 lets the "unchanged" rows tell a kept
    // choice from a reset to the default.
    c.dialog()->contentBox()->setCurrentIndex(2);
    c.setContentFlg(value);
    QCOMPARE(c.dialog()->contentBox()->currentIndex(), index);
}

void TestPdfPrint::previewOutOfRange()
{
    const QString path = freshPath("range");
    QVERIFY(writePdf(path, {QSizeF(595, 842)}));
    FVDocument_Pdf doc;
    QVERIFY(doc.loadFile(path));
    FVPrintDialog_Pdf dlg(&doc, nullptr);
    QLabel label;
    label.resize(200, 300);
    // Page 7 of a document with a single page: the preview has to come out as an empty sheet.
    dlg.updatePreviewImg(7, &label);
    // The preview is delivered later, so the event loop has to run until the label is no longer
    // pending; reading the pixmap at once could miss it.
    QTRY_VERIFY(!FVPrintPreview::isPending(&label));
    const QImage img = label.pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(img.size(), QSize(200, 300));
    // The corner shows the grey surround and the centre the paper, which proves that a sheet was
    // drawn and the label not just filled with one colour.
    QCOMPARE(QColor(img.pixel(0, 0)), QColor(230, 230, 230));
    QCOMPARE(QColor(img.pixel(100, 150)), QColor(Qt::white));
    int nonWhite = 0;
    // Samples every third pixel within a margin of 20, which stays clear of the sheet's edge, and
    // counts those that are not pure white.
    for (int y = 20; y < 280; y += 3)
        for (int x = 20; x < 180; x += 3)
            nonWhite += img.pixel(x, y) != qRgb(255, 255, 255);
    QCOMPARE(nonWhite, 0);
}

// Method 2 at 2 x 2 over pages 1 to 5: the preview of page 5 is page 5 alone, top left.
void TestPdfPrint::previewGridLastPage()
{
    const QString path = freshPath("grid");
    QVERIFY(writePdf(path, QList<QSizeF>() << QSizeF(595, 842) << QSizeF(595, 842) << QSizeF(595, 842)
                                           << QSizeF(595, 842) << QSizeF(595, 842)));
    RecordingPdf doc;
    QVERIFY(doc.loadFile(path));
    FVPrintDialog_Pdf dlg(&doc, nullptr);
    dlg.setPageInfo(1, 5);
    dlg.findChild<QSpinBox*>("rowsSpin")->setValue(2);
    dlg.findChild<QSpinBox*>("columnsSpin")->setValue(2);
    dlg.findChild<QComboBox*>("methodCombo")->setCurrentIndex(2);
    QLabel label;
    label.resize(300, 400);
    // Changing the page range and the grid may already have asked for previews; only the requests
    // of the next call are to be counted.
    doc.requests.clear();
    dlg.updatePreviewImg(5, &label);
    // Pages 1 to 4 fill the first sheet, so the one with page 5 has a single cell in use and needs
    // one render, not four. The count is taken straight after the call, before the event loop runs
    // again.
    QCOMPARE(doc.requests.size(), 1);
    QTRY_VERIFY(!FVPrintPreview::isPending(&label));
    const QImage img = label.pixmap(Qt::ReturnByValue).toImage();
    const QRect ink = inkBox(img.copy(0, 0, img.width(), img.height()));
    QVERIFY(!ink.isNull());
    QVERIFY2(
        ink.right() < img.width() / 2 && ink.bottom() < img.height() / 2,
        qPrintable(QStringLiteral("ink %1,%2 %3x%4").arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
}

// ---------------------------------------------------------------- page renderer

void TestPdfPrint::rendererTiles_data()
{
    QTest::addColumn<QSizeF>("points");
    QTest::addColumn<QList<QRectF>>("requests");                          // page units
    QTest::newRow("A4 once") << QSizeF(595.5, 842.25) << QList<QRectF>{}; // the whole page
    // Page units are 96 to the inch, so 3750 x 2250 points become 5000 x 3000 units (3750 * 96 /
    // 72 = 5000). The tiles split the width and each keeps the full height. The A4 row's odd sizes
    // are chosen to give whole units, 794 x 1123.
    QTest::newRow("5000 x 3000 units: two tiles")
        << QSizeF(3750, 2250) << QList<QRectF>{QRectF(0, 0, 2500, 3000), QRectF(2500, 0, 2500, 3000)};
}

void TestPdfPrint::rendererTiles()
{
    QFETCH(QSizeF, points);
    QFETCH(QList<QRectF>, requests);
    const QString path = freshPath("tiles");
    QVERIFY(writePdf(path, {points}));
    RecordingPdf doc;
    PdfChildFrame* w = openWindow(path, &doc);
    QVERIFY(w);
    FVPrintSet_Pdf c(m_mw, w);
    doc.requests.clear();
    // Both rotations are checked against the same list, because requests are expressed in units of
    // the unturned page whatever the rotation.
    for (const float rotation : {0.0f, 90.0f}) {
        doc.requests.clear();
        // The caller owns the returned image, hence the unique_ptr.
        std::unique_ptr<QImage> img(c.getPageImageByArea(1, 0.1f, rotation, 96, 96, 0x0b));
        QVERIFY(img);
        const QSize page = doc.getPageSize(1);
        QCOMPARE(doc.requests, requests.isEmpty() ? QList<QRectF>{QRectF(QPointF(0, 0), page)} : requests);
        // A quarter turn swaps the sides: 5000 x 3000 units at scale 0.1 give 500 x 300 pixels
        // unturned and 300 x 500 turned. The conversion cuts off fractions, so the check below
        // allows one pixel either way.
        const QSize expected = rotation == 0 ? QSize(int(page.width() * 0.1f), int(page.height() * 0.1f))
                                             : QSize(int(page.height() * 0.1f), int(page.width() * 0.1f));
        QVERIFY2(qAbs(img->width() - expected.width()) <= 1 && qAbs(img->height() - expected.height()) <= 1,
                 qPrintable(QStringLiteral("%1x%2").arg(img->width()).arg(img->height())));
        // Put together, the tiles are the page as one render gives it.
        stPrintParam whole;
        whole.flags = 0x0b;
        whole.scale = 0.1f;
        whole.rotation = rotation;
        whole.pageRect = QRectF(0, 0, page.width(), page.height());
        // This render comes after the request check, so whatever it records does not count against
        // the tiles; the list is cleared again for the next rotation.
        std::unique_ptr<QImage> one(doc.FVDocument_Pdf::printPage(1, whole));
        QVERIFY(one);
        QVERIFY2(meanDiff(*img, *one) < 4, qPrintable(QString::number(meanDiff(*img, *one))));
    }
}

// ---------------------------------------------------------------- printing

void TestPdfPrint::printTable_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QList<int>>("pages"); // the pages on the sheets, in order
    QTest::newRow("all") << "all" << QList<int>{1, 2, 3, 4, 5, 6};
    QTest::newRow("range 2,4-5") << "range" << QList<int>{2, 4, 5};
    QTest::newRow("reverse") << "reverse" << QList<int>{3, 2, 1};
    QTest::newRow("poster 2x2") << "poster" << QList<int>{1, 1, 1, 1};
    // The list stays empty because this row is judged by sheet count and ink position, not page by
    // page.
    QTest::newRow("grid 2x2, five pages") << "grid" << QList<int>{};
}

// outline__Page6.pdf through the print methods; no blank sheet after the last drawn one.
void TestPdfPrint::printTable()
{
    QFETCH(QString, setup);
    QFETCH(QList<int>, pages);
    REQUIRE_PRINTER();
    FV_REQUIRE_SAMPLES();
    const QString path = samplePath("outline__Page6.pdf");
    PdfChildFrame* w = openWindow(path);
    QVERIFY(w);
    FVDocument* doc = w->getDoc();
    FVPrintSet_Pdf c(m_mw, w);
    FVPrintDialog_Pdf* dlg = c.dialog();
    c.setPrinter(printer());
    // The "all" row sets no print area, which prints all six pages.
    if (setup == "range")
        c.setPrintArea("2,4-5");
    if (setup == "reverse") {
        c.setPrintArea("1-3");
        dlg->findChild<QCheckBox*>("reverseCheck")->setChecked(true);
    }
    if (setup == "poster") {
        c.setPrintArea("1");
        dlg->findChild<QComboBox*>("methodCombo")->setCurrentIndex(1);
        dlg->findChild<QComboBox*>("sheetCombo")->setCurrentIndex(0);
    }
    if (setup == "grid") {
        c.setPrintArea("1-5");
        dlg->findChild<QSpinBox*>("rowsSpin")->setValue(2);
        dlg->findChild<QSpinBox*>("columnsSpin")->setValue(2);
        dlg->findChild<QComboBox*>("methodCombo")->setCurrentIndex(2);
    }
    // The spy has to be in place before printDocument(), which has finished the job and set
    // lastResult() by the time it returns.
    QSignalSpy end(&c, &FVPrintSet::endPrint);
    c.printDocument();
    QCOMPARE(c.lastResult(), FVPrintSet::JobDone);
    QCOMPARE(end.count(), 1);
    const QString pdf = waitForPdf(jobToken(path));
    QVERIFY2(!pdf.isEmpty(), "no PDF from the queue");
    const QList<PdfPage> sheets = readPdf(pdf);
    if (setup == "grid") {
        // Five pages at four to a sheet need two sheets. The second holds page 5 alone, so its ink
        // must end within the upper left quarter, with one pixel allowed for rounding.
        QCOMPARE(sheets.size(), 2);
        const QRect second = inkBox(sheets[1].image);
        QVERIFY(!second.isNull());
        QVERIFY(second.right() <= sheets[1].image.width() / 2 + 1
                && second.bottom() <= sheets[1].image.height() / 2 + 1);
        return;
    }
    // Comparing the counts first also keeps the loops below from indexing past the end of either
    // list.
    QCOMPARE(sheets.size(), pages.size());
    if (setup == "poster") {
        // The four sheets are the quarters of the page in reading order: i % 2 picks the column
        // and i / 2 the row, so tile 2 is the lower left one.
        const QSize ps = doc->getPageSize(1);
        const int tw = ps.width() / 2, th = ps.height() / 2;
        for (int i = 0; i < 4; ++i) {
            const QImage expected = engineRect(doc, 1, QRectF((i % 2) * tw, (i / 2) * th, tw, th), false, 0x0b);
            // Text enlarged this much turns a pixel of offset into a large difference: compared
            // at a quarter of the size.
            const auto small = [](const QImage& img) {
                return img.scaled(img.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            };
            const double d = meanDiff(small(sheets[i].image), small(expected));
            QVERIFY2(d < 8, qPrintable(QStringLiteral("tile %1 differs by %2").arg(i).arg(d)));
        }
        return;
    }
    for (int i = 0; i < sheets.size(); ++i) {
        const int p = pages.at(i);
        // The landscape page 6 is turned onto the portrait sheet.
        const float turn = doc->getPageSize(p).width() > doc->getPageSize(p).height() ? 90.0f : 0.0f;
        // The sheet stays portrait A4 even for the landscape page; only the content turns.
        QVERIFY2(qAbs(sheets[i].sizePt.width() - 595.28) <= 1.5 && qAbs(sheets[i].sizePt.height() - 841.89) <= 1.5,
                 "not an A4 sheet");
        const double d = meanDiff(sheets[i].image, engineSheet(doc, p, false, 0x0b, turn));
        QVERIFY2(d < 8, qPrintable(QStringLiteral("sheet %1 (page %2) differs by %3").arg(i).arg(p).arg(d)));
    }
}

void TestPdfPrint::contentOnPaper_data()
{
    contentRows();
    QTest::newRow("greys") << 1 << true << 0x1b;
}

// Page 2 of annots__form.pdf holds a note and two form fields.
void TestPdfPrint::contentOnPaper()
{
    QFETCH(int, index);
    QFETCH(bool, grey);
    QFETCH(int, flags);
    REQUIRE_PRINTER();
    FV_REQUIRE_SAMPLES();
    const QString path = samplePath("annots__form.pdf");
    PdfChildFrame* w = openWindow(path);
    QVERIFY(w);
    FVPrintSet_Pdf c(m_mw, w);
    c.setPrinter(printer());
    c.setPrintArea("2");
    c.dialog()->contentBox()->setCurrentIndex(index);
    c.dialog()->findChild<QCheckBox*>("greyCheck")->setChecked(grey);
    // The hook shows the settings as they reach the printer, so a wrong flag is caught there
    // before the slower comparison of the printed sheet.
    QList<FVPrintSet::PrinterSettings> seen;
    FVPrintSet::setPrinterHook([&seen](const FVPrintSet::PrinterSettings& s) { seen << s; });
    c.printDocument();
    QCOMPARE(c.lastResult(), FVPrintSet::JobDone);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].flags, flags);
    const QString pdf = waitForPdf(jobToken(path));
    QVERIFY(!pdf.isEmpty());
    const QList<PdfPage> sheets = readPdf(pdf);
    QCOMPARE(sheets.size(), 1);
    // The expected render takes the same flags, grey included, so one comparison serves all rows.
    const QImage expected = engineSheet(w->getDoc(), 2, false, flags);
    const double d = meanDiff(sheets[0].image, expected);
    QVERIFY2(d < 8, qPrintable(QString::number(d)));
    if (grey) {
        int coloured = 0;
        const QImage& img = sheets[0].image;
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2) {
                const QRgb px = img.pixel(x, y);
                // A pixel is neutral when its channels are equal; a difference of up to 2 is let
                // through as rounding. Every second pixel in both directions is enough to find
                // colour in an area.
                coloured += qAbs(qRed(px) - qGreen(px)) > 2 || qAbs(qGreen(px) - qBlue(px)) > 2;
            }
        QCOMPARE(coloured, 0);
    }
}

void TestPdfPrint::bigPage_data()
{
    QTest::addColumn<bool>("autoRotate");
    QTest::newRow("as it is") << false;
    QTest::newRow("turned") << true;
}

// A 3750 x 2250 pt page goes through the tiled renderer and prints as its untiled render.
void TestPdfPrint::bigPage()
{
    QFETCH(bool, autoRotate);
    REQUIRE_PRINTER();
    const QString path = freshPath("big");
    // The same size as the two-tile row of rendererTiles(), so the print takes the tiled path.
    QVERIFY(writePdf(path, {QSizeF(3750, 2250)}));
    PdfChildFrame* w = openWindow(path);
    QVERIFY(w);
    FVPrintSet_Pdf c(m_mw, w);
    c.setPrinter(printer());
    // Set in both rows, so the result does not depend on the dialog's default.
    c.dialog()->findChild<QCheckBox*>("autoRotate")->setChecked(autoRotate);
    c.printDocument();
    QCOMPARE(c.lastResult(), FVPrintSet::JobDone);
    const QString pdf = waitForPdf(jobToken(path));
    QVERIFY(!pdf.isEmpty());
    const QList<PdfPage> sheets = readPdf(pdf);
    QCOMPARE(sheets.size(), 1);
    const double d = meanDiff(sheets[0].image, engineSheet(w->getDoc(), 1, false, 0x0b, autoRotate ? 90 : 0));
    QVERIFY2(d < 8, qPrintable(QString::number(d)));
}

void TestPdfPrint::pageInBands_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("autoRotate");
    // Fitted to a full A4 sheet at 600 dpi, about 4960 x 7016 pixels, the square comes to some
    // 4960 x 4960 (24.6 million) and the turned page to some 4677 x 7016 (32.8 million). A page
    // must stay this large on the sheet for the test to see more than one image.
    QTest::newRow("3000 pt square") << QSizeF(3000, 3000) << false;
    QTest::newRow("3000 x 2000 pt, turned") << QSizeF(3000, 2000) << true;
}

// A page whose picture on an A4 sheet at 600 dpi holds more than a band goes to the printer in
// bands of bounded size, and the sheet shows it whole: its top and bottom bars where the
// engine's render has them.
void TestPdfPrint::pageInBands()
{
    QFETCH(QSizeF, size);
    QFETCH(bool, autoRotate);
    REQUIRE_PRINTER();
    const QString path = freshPath("bands");
    {
        // The inner scope destroys the painter and then the writer, which completes the file
        // before openWindow() reads it.
        QPdfWriter writer(path);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&writer);
        QVERIFY(p.isActive());
        p.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
        // On the 3000 pt square each bar is 120 pt high. Lying against the edges, they expose a
        // first or last band that is lost or shifted.
        const double bar = size.height() * 0.04;
        p.fillRect(QRectF(0, 0, size.width(), bar), Qt::black);
        p.fillRect(QRectF(0, size.height() - bar, size.width(), bar), Qt::black);
        // The bars alone look the same after a half turn; this block, left of the middle, tells
        // the two directions apart.
        p.fillRect(QRectF(size.width() * 0.1, size.height() * 0.3, size.width() * 0.2, size.height() * 0.4),
                   QColor(200, 40, 40));
    }
    PdfChildFrame* w = openWindow(path);
    QVERIFY(w);
    FVPrintSet_Pdf c(m_mw, w);
    c.setPrinter(printer());
    c.dialog()->findChild<QCheckBox*>("autoRotate")->setChecked(autoRotate);
    QList<QSize> drawn;
    FVPrintSet::setImageHook([&drawn](const QSize& s) { drawn << s; });
    c.printDocument();
    QCOMPARE(c.lastResult(), FVPrintSet::JobDone);
    // A single image would mean that the page was not split, and the size check below would then
    // say nothing about bands.
    QVERIFY2(drawn.size() > 1, qPrintable(QStringLiteral("%1 image(s) drawn").arg(drawn.size())));
    // The product is formed in 64 bits, since width times height of a large image can exceed an
    // int.
    for (const QSize& s : qAsConst(drawn))
        QVERIFY2(qint64(s.width()) * s.height() <= FVPrintSet::kBandPixels,
                 qPrintable(QStringLiteral("an image of %1 x %2 pixels drawn").arg(s.width()).arg(s.height())));
    const QString pdf = waitForPdf(jobToken(path));
    QVERIFY(!pdf.isEmpty());
    const QList<PdfPage> sheets = readPdf(pdf);
    QCOMPARE(sheets.size(), 1);
    const QImage expected = engineSheet(w->getDoc(), 1, false, 0x0b, autoRotate ? 90 : 0);
    const double d = meanDiff(sheets[0].image, expected);
    QVERIFY2(d < 8, qPrintable(QString::number(d)));
    // Both bars, the first band's and the last band's, on the sheet where the render has them.
    const QRect ink = inkBox(sheets[0].image), want = inkBox(expected);
    QVERIFY(!want.isNull());
    QVERIFY2(qAbs(ink.top() - want.top()) <= 3 && qAbs(ink.bottom() - want.bottom()) <= 3
                 && qAbs(ink.left() - want.left()) <= 3 && qAbs(ink.right() - want.right()) <= 3,
             qPrintable(QStringLiteral("ink at %1,%2 %3x%4 on the sheet, %5,%6 %7x%8 in the render")
                            .arg(ink.x())
                            .arg(ink.y())
                            .arg(ink.width())
                            .arg(ink.height())
                            .arg(want.x())
                            .arg(want.y())
                            .arg(want.width())
                            .arg(want.height())));
}

// The test queue has no duplex unit: fronts 1, 3, 5, then after "继续" the backs 2, 4.
void TestPdfPrint::manualDuplex()
{
    REQUIRE_PRINTER();
    FV_REQUIRE_SAMPLES();
    const QString path = samplePath("outline__Page6.pdf");
    PdfChildFrame* w = openWindow(path);
    QVERIFY(w);
    // Watches the window and not a print set, because the fronts and the backs are two jobs and
    // the window reports the end of each.
    QSignalSpy end(w, &FVChildFrame::OnPrintEnd);
    QVERIFY(w->dynamicCall("WebPrint", {1, printer(), "1-5", false, 0, true}).toBool());
    const QString first = waitForPdf(jobToken(path));
    QVERIFY(!first.isEmpty());
    QList<int> fronts;
    for (const PdfPage& s : readPdf(first))
        fronts << pageShown(w->getDoc(), s.image);
    QCOMPARE(fronts, (QList<int>{1, 3, 5}));
    // Both jobs come from the same path and so share a token; with the first PDF left in place,
    // the wait for the second could return it again.
    QVERIFY(QFile::remove(first));
    // The box is deleted once it is answered, and the QPointer turns null at that moment, which is
    // what the wait below relies on.
    QPointer<FVMessageBox> prompt;
    for (FVMessageBox* box : w->findChildren<FVMessageBox*>())
        if (box->isVisible())
            prompt = box;
    QVERIFY(prompt);
    QCOMPARE(prompt->windowTitle(), QStringLiteral("手动双面打印"));
    QCOMPARE(prompt->buttonText(FVMessageBox::Yes), QStringLiteral("继续"));
    // The button is found by the standard button value stored in its property and not by its text,
    // which was checked separately above.
    for (QPushButton* b : prompt->findChildren<QPushButton*>())
        if (b->property("fvStandardButton").toInt() == FVMessageBox::Yes)
            b->click();
    QTRY_VERIFY(!prompt);
    QCOMPARE(end.count(), 2);
    const QString second = waitForPdf(jobToken(path));
    QVERIFY(!second.isEmpty());
    QList<int> backs;
    for (const PdfPage& s : readPdf(second))
        backs << pageShown(w->getDoc(), s.image);
    // Page 5 has no page behind it, and no blank sheet is expected in its place.
    QCOMPARE(backs, (QList<int>{2, 4}));
}

// "停止" while page 3 prints: three sheets, endPrint once.
void TestPdfPrint::stopAfterThree()
{
    REQUIRE_PRINTER();
    FV_REQUIRE_SAMPLES();
    const QString path = samplePath("outline__Page6.pdf");
    PdfChildFrame* w = openWindow(path);
    QVERIFY(w);
    FVPrintSet_Pdf c(m_mw, w);
    c.setPrinter(printer());
    QList<int> values;
    // The hook runs after a page is drawn, with the progress already advanced, so the values are
    // 1, 2, 3. Clicking at 3 therefore comes too late to hold back page 3 but in time to stop page
    // 4.
    FVPrintSet::setPageHook([&](int drawn, QProgressDialog* progress) {
        values << progress->value();
        if (drawn == 3)
            progress->findChild<QPushButton*>()->click();
    });
    QSignalSpy end(&c, &FVPrintSet::endPrint);
    c.printDocument();
    // A cancelled job still ends properly: endPrint is emitted once, and the pages drawn so far
    // reach the queue.
    QCOMPARE(c.lastResult(), FVPrintSet::JobCancelled);
    QCOMPARE(end.count(), 1);
    QCOMPARE(values, (QList<int>{1, 2, 3}));
    const QString pdf = waitForPdf(jobToken(path));
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(readPdf(pdf).size(), 3);
}

// The progress ("正在打印......", "停止", one step a page) is up and on screen while the printer
// is still being set up: the queue and the first page can take seconds.
void TestPdfPrint::progressBeforePrinterSetUp()
{
    REQUIRE_PRINTER();
    const QString path = freshPath("progress");
    QVERIFY(writePdf(path, {QSizeF(595, 842), QSizeF(595, 842), QSizeF(595, 842)}));
    PdfChildFrame* w = openWindow(path);
    QVERIFY(w);
    QStringList seen;
    FVPrintSet::setPrinterHook([&seen](const FVPrintSet::PrinterSettings&) {
        // The progress dialog is a window of its own, so it is looked for among the top-level
        // widgets. Its state is written down inside the hook, since that is the only moment at
        // which the printer is still being set up.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(top);
            if (!progress || !progress->isVisible())
                continue;
            auto* stop = progress->findChild<QPushButton*>();
            // isVisible() only says that the dialog was asked to show; isExposed() on its window
            // handle says that the window system has it on screen. The handle may be null before
            // the native window exists, hence the check.
            seen << QStringLiteral("%1|%2|%3|%4")
                        .arg(progress->labelText(), stop ? stop->text() : QString())
                        .arg(progress->maximum())
                        .arg(progress->windowHandle() && progress->windowHandle()->isExposed() ? "on screen"
                                                                                               : "not exposed");
        }
    });
    QVERIFY(w->dynamicCall("WebPrint", {1, printer(), "", false, 0, false}).toBool());
    // One entry also shows that the hook ran once and met a single visible progress dialog. The 3
    // is the page count, as the empty range prints everything.
    QCOMPARE(seen, QStringList{"正在打印......|停止|3|on screen"});
    QVERIFY(!waitForPdf(jobToken(path)).isEmpty());
}

void TestPdfPrint::printRefused()
{
    FV_REQUIRE_SAMPLES();
    const QString path = samplePath("locked__user.pdf");
    int status = -1;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    QVERIFY(doc);
    // The user password opens the document for reading but does not grant printing, which is the
    // case under test.
    QVERIFY(doc->unlockWithPassword(QStringLiteral("fv-user-1")));
    QVERIFY(m_plugin->openFile(doc, true));
    auto* w = qobject_cast<PdfChildFrame*>(m_mw->activeMdiChild());
    QVERIFY(w);
    QSignalSpy start(w, &FVChildFrame::OnPrintStart);
    // Queued before the call, because the box appears and is answered while dynamicCall() is still
    // running.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    // The refusal does not depend on a printer, so this test also runs without the test queue,
    // under a made-up printer name.
    QVERIFY(
        !w->dynamicCall("WebPrint", {1, printer().isEmpty() ? QStringLiteral("none") : printer(), "", false, 0, false})
             .toBool());
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("打印失败"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("当前文档不允许打印"));
    // The refusal comes before the job starts, so not even the start event is sent.
    QCOMPARE(start.count(), 0);
    // Only where a queue exists is it worth waiting two seconds to see that nothing arrives.
    if (havePrinter())
        QVERIFY(noPdf(jobToken(path), 2000));
}

// "WebPrint" prints what it names at once; "PrintOut" without a printer shows the dialog, which
// prints when it is accepted.
void TestPdfPrint::verbs()
{
    REQUIRE_PRINTER();
    FV_REQUIRE_SAMPLES();
    const QString path = samplePath("outline__Page6.pdf");
    PdfChildFrame* w = openWindow(path);
    QVERIFY(w);
    QVERIFY(w->dynamicCall("WebPrint", {1, printer(), "2-3", false, 0, false}).toBool());
    const QString pdf = waitForPdf(jobToken(path));
    QVERIFY(!pdf.isEmpty());
    QList<int> shown;
    for (const PdfPage& s : readPdf(pdf))
        shown << pageShown(w->getDoc(), s.image);
    QCOMPARE(shown, (QList<int>{2, 3}));
    // The second print uses the same path and token, so this PDF would otherwise break the noPdf()
    // check below.
    QVERIFY(QFile::remove(pdf));

    QVERIFY(w->dynamicCall("PrintOut", {QString(), "4", 1, 1, "{}"}).toBool());
    FVPrintDialog_Pdf* dlg = nullptr;
    // The window may also hold dialogs that are not showing, so the visible one is picked.
    for (FVPrintDialog_Pdf* d : w->findChildren<FVPrintDialog_Pdf*>())
        if (d->isVisible())
            dlg = d;
    QVERIFY(dlg);
    // The dialog opens on the body alone and not on the 0x0b of its default choice, so the call
    // has set the content.
    QCOMPARE(dlg->contentFlags(), 0x01);
    // Nothing may be printed while the dialog is still waiting for the user.
    QVERIFY(noPdf(jobToken(path), 1000));
    dlg->setPrinerName(printer(), false);
    dlg->accept();
    const QString out = waitForPdf(jobToken(path));
    QVERIFY(!out.isEmpty());
    const QList<PdfPage> sheets = readPdf(out);
    QCOMPARE(sheets.size(), 1);
    QCOMPARE(pageShown(w->getDoc(), sheets[0].image), 4);
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it.
QTEST_MAIN(TestPdfPrint)
#include "tst_pdfprint.moc"
