// Printing from the image window for real to the test queue, read back with poppler and
// compared with the engine's renders; the print preview's pixels.
#include "FVMessageBox.h"
#include "FVPrintDialog_Img.h"
#include "FVPrintPreview.h"
#include "FVPrintQueue.h"
#include "FVPrintSet_Img.h"
#include "FVTestSeams.h"
#include "ImageTestSupport.h"
#include "ImageWindowFixture.h"
#include "PrintTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace ImageWindowTest;
using namespace printtest;

namespace {
// A4 portrait in points, 210 x 297 mm at 72 to the inch. Printed sheets are checked against its
// width, so a sheet that came out landscape, 841.89 wide, fails.
const QSizeF kA4Pt(595.28, 841.89);
}

// The tests share one folder of pictures, made once, while each test gets its own frame. A test
// that really prints works on a copy of a picture named after a token, prints through the window,
// and finds the resulting PDF by that token. Hooks set on FVPrintSet let a test watch or disturb
// the job while it runs. The preview test sends no job and reads the pixels of a label.
class TestImagePrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pdfPages_data();
    void pdfPages();
    void printerSettings();
    void stopAfterFirstPage();
    void printerLost();
    void verbOpensPresetDialog();
    void duplexSetsPrinterOnce_data();
    void duplexSetsPrinterOnce();
    void rangeNamingMissingPage();
    void preview_data();
    void preview();

private:
    // A copy of the fixture `name` under a name of its own, so that its PDF is found by it.
    QString copy(const QString& name, const QString& token);
    // Null when the frame refuses the file or the active window is not an image window.
    ImageChildFrame* open(const QString& path);

    // Declared before the frame, so the folder outlives it when members are destroyed in reverse
    // order.
    QTemporaryDir m_dir;
    std::unique_ptr<FVFrame> m_frame;
};

// A failed check here makes QtTest skip all the tests, as none can run without the pictures.
void TestImagePrint::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(fvMakeImages(m_dir.path()), "python3-pil is missing: run scripts/setup-deps");
    // 960x480 pixels at 96 dpi: 10 x 5 inches at its own size.
    QImage wide(960, 480, QImage::Format_RGB32);
    // Dark on purpose: the "actual" row finds the picture's edges on white paper by its ink.
    wide.fill(QColor(40, 40, 40));
    // 3780 dots per metre are 96.01 dpi, so 960 pixels print 719.9 points wide; the checks for 720
    // therefore allow a point.
    wide.setDotsPerMeterX(3780);
    wide.setDotsPerMeterY(3780);
    QVERIFY(wide.save(m_dir.filePath(QStringLiteral("wide.png"))));
    // 4000 pixels square at 96 dpi: 3000 points, dark bars at its top and bottom.
    QImage large(4000, 4000, QImage::Format_RGB32);
    large.fill(QColor(230, 230, 200));
    QPainter painter(&large);
    // Each bar is 200 of 4000 pixels, a twentieth of the height. They make the top and bottom
    // differ, so bands that are missing, swapped or misplaced raise the difference from the
    // engine's render.
    painter.fillRect(QRect(0, 0, 4000, 200), QColor(20, 20, 60));
    painter.fillRect(QRect(0, 3800, 4000, 200), QColor(60, 20, 20));
    // Ends the painting before the picture gets its resolution and is saved.
    painter.end();
    large.setDotsPerMeterX(3780);
    large.setDotsPerMeterY(3780);
    QVERIFY(large.save(m_dir.filePath(QStringLiteral("large.png"))));
}

// QtTest calls this before each test function and each data row, so no row inherits seams or
// windows from the one before.
void TestImagePrint::init()
{
    FVTestSeams::reset();
    m_frame.reset(new FVFrame(nullptr, false));
}

// Runs after a failed check too, since a failing QVERIFY only returns from the test. The hooks are
// shared by all print sets and capture locals of the test by reference, so they must be emptied
// before anything prints again.
void TestImagePrint::cleanup()
{
    FVPrintSet::setPrinterHook({});
    FVPrintSet::setPageHook({});
    FVPrintSet::setImageHook({});
    m_frame.reset();
}

// Keeps the suffix, by which the format can be told: pages3.tif with the token "imgstop" becomes
// imgstop.tif. Returns an empty string when copying fails.
QString TestImagePrint::copy(const QString& name, const QString& token)
{
    const QString to = m_dir.filePath(token + QLatin1Char('.') + QFileInfo(name).suffix());
    // QFile::copy does not overwrite, so an earlier copy of that name has to go first.
    QFile::remove(to);
    return QFile::copy(m_dir.filePath(name), to) ? to : QString();
}

ImageChildFrame* TestImagePrint::open(const QString& path)
{
    return m_frame->openFileByPath(path) ? activeWindow(*m_frame) : nullptr;
}

// "setup" picks the branch in pdfPages() and also becomes part of the file name. It must differ in
// every row, or two rows would look for the same PDF, and a value without a branch would expect
// zero sheets.
void TestImagePrint::pdfPages_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("setup");
    QTest::newRow("landscape turned on portrait paper") << "orient1.jpg"
                                                        << "turn";
    QTest::newRow("factor 1.0 without fitting") << "wide.png"
                                                << "actual";
    QTest::newRow("reverse order") << "pages3.tif"
                                   << "reverse";
    QTest::newRow("method 1, 4 sheets over 2 pages") << "pages3.tif"
                                                     << "tiles";
    QTest::newRow("method 2, 2x2 over 5 pages") << "pages5.tif"
                                                << "grid";
    QTest::newRow("grey") << "pages3.tif"
                          << "grey";
    QTest::newRow("3000 pt picture in bands") << "large.png"
                                              << "bands";
}

// Each branch sets the dialog and says what should come out: either `expected`, one engine render
// per sheet to compare with, or just a number in `sheets`, with checks of single pixels further
// down.
void TestImagePrint::pdfPages()
{
    QFETCH(QString, file);
    QFETCH(QString, setup);
    REQUIRE_PRINTER();
    const QString path = copy(file, QStringLiteral("img") + setup);
    ImageChildFrame* w = open(path);
    QVERIFY(w);
    FVDocument* doc = w->getDoc();
    auto* c = new FVPrintSet_Img(m_frame.get(), w);
    FVPrintDialog_Img* dlg = c->dialog();
    c->setPrinter(printer());
    QList<QImage> expected;
    int sheets = 0;
    if (setup == "turn") {
        // Nothing is changed in the dialog, so this row covers the defaults: the 400x200 picture
        // is wider than tall and is expected turned on the portrait sheet.
        expected << engineSheet(doc, 1, false, 0, 90);
    } else if (setup == "actual") {
        // Fitting, centring and turning are all off, so only the percentage and the printable
        // area's corner decide where the ink goes. Landscape paper is needed because the picture
        // is 720 points wide and portrait A4 only 595.
        dlg->findChild<QRadioButton*>("scaleRadio")->setChecked(true);
        dlg->findChild<QSpinBox*>("scalePercent")->setValue(100);
        dlg->findChild<QCheckBox*>("autoCentre")->setChecked(false);
        dlg->findChild<QCheckBox*>("autoRotate")->setChecked(false);
        dlg->findChild<QRadioButton*>("landscape")->setChecked(true);
        sheets = 1;
    } else if (setup == "reverse") {
        dlg->findChild<QCheckBox*>("reverseCheck")->setChecked(true);
        // The renders are listed from page 3 down to 1, the order in which the sheets must leave
        // the printer.
        for (int p = 3; p >= 1; --p)
            expected << engineSheet(doc, p, false, 0, 90);
    } else if (setup == "tiles") {
        // Two of the three pages at four sheets each give eight sheets.
        c->setPrintArea(QStringLiteral("1-2"));
        dlg->findChild<QComboBox*>("methodCombo")->setCurrentIndex(1);
        dlg->findChild<QComboBox*>("sheetCombo")->setCurrentIndex(0);
        for (int p = 1; p <= 2; ++p) {
            // Each page is cut into quarters, row by row. Page 1 is 288x144, so its pieces start
            // at (0,0), (144,0), (0,72) and (144,72), each 144x72. Both pages have even sides, so
            // the integer halves lose nothing.
            const QSize ps = doc->getPageSize(p);
            for (int r = 0; r < 2; ++r)
                for (int col = 0; col < 2; ++col)
                    expected << engineRect(
                        doc, p, QRectF(col * ps.width() / 2, r * ps.height() / 2, ps.width() / 2, ps.height() / 2),
                        false, 0);
        }
    } else if (setup == "grid") {
        dlg->findChild<QComboBox*>("methodCombo")->setCurrentIndex(2);
        dlg->findChild<QSpinBox*>("rowsSpin")->setValue(2);
        dlg->findChild<QSpinBox*>("columnsSpin")->setValue(2);
        // Five pages in cells of four: one full sheet and one with a single page.
        sheets = 2;
    } else if (setup == "bands") {
        // The picture is square, so turning would gain nothing and the render is taken unturned.
        expected << engineSheet(doc, 1, false, 0);
    } else if (setup == "grey") {
        // Page 1 is pure red, a colour whose channels differ as much as they can unless it is
        // turned to grey.
        c->setPrintArea(QStringLiteral("1"));
        dlg->findChild<QCheckBox*>("greyCheck")->setChecked(true);
        sheets = 1;
    }
    // The spies and the image hook must be in place before printDocument(), whose result and
    // signals are read as soon as it returns.
    QSignalSpy start(w, &FVChildFrame::OnPrintStart);
    QSignalSpy end(w, &FVChildFrame::OnPrintEnd);
    QList<QSize> drawn;
    FVPrintSet::setImageHook([&drawn](const QSize& s) { drawn << s; });
    c->printDocument();
    QCOMPARE(c->lastResult(), FVPrintSet::JobDone);
    // No picture larger than a band reaches the sheet; the large one goes in several.
    for (const QSize& s : qAsConst(drawn))
        QVERIFY2(qint64(s.width()) * s.height() <= FVPrintSet::kBandPixels,
                 qPrintable(QStringLiteral("an image of %1 x %2 pixels drawn").arg(s.width()).arg(s.height())));
    // Without this the size check above would also pass if the hook had never been called.
    if (setup == "bands")
        QVERIFY2(drawn.size() > 1, qPrintable(QStringLiteral("%1 image(s) drawn").arg(drawn.size())));
    QCOMPARE(start.count(), 1);
    QCOMPARE(end.count(), 1);
    const QString pdf = waitForPdf(jobToken(path));
    QVERIFY2(!pdf.isEmpty(), "no PDF from the queue");
    const QList<PdfPage> pages = readPdf(pdf);
    // Rows with renders expect a sheet for each of them, the others the number in `sheets`. This
    // check also guards the indexing of `pages` below.
    QCOMPARE(pages.size(), expected.isEmpty() ? sheets : expected.size());
    if (setup == "actual") {
        // 960x480 pixels at 96 dpi: 720 x 360 points from the printable area's corner.
        const QRect ink = inkBox(pages[0].image);
        const QRectF paint = paintRectPt(true);
        const QString at = QStringLiteral("ink %1,%2 %3x%4, printable from %5,%6")
                               .arg(ink.left())
                               .arg(ink.top())
                               .arg(ink.width())
                               .arg(ink.height())
                               .arg(paint.left())
                               .arg(paint.top());
        // First the size, which shows the factor was really 1.0, then the position, which shows
        // nothing was centred.
        QVERIFY2(qAbs(ink.width() - 720) <= 1 && qAbs(ink.height() - 360) <= 1, qPrintable(at));
        QVERIFY2(qAbs(ink.left() - paint.left()) <= 1 && qAbs(ink.top() - paint.top()) <= 1, qPrintable(at));
    } else if (setup == "grid") {
        // The second sheet holds the fifth page alone, in the first cell.
        const QImage& second = pages[1].image;
        QVERIFY(fvNear(fvAt(second, 0.3, 0.3), fvPageColour(5), 60));
        // The last cell of the second sheet has to stay blank paper. White is held to a tolerance
        // of 10, while printed colours may drift by up to 60.
        QVERIFY(fvNear(fvAt(second, 0.7, 0.7), Qt::white, 10));
        QVERIFY(fvNear(fvAt(pages[0].image, 0.7, 0.7), fvPageColour(4), 60));
    } else if (setup == "grey") {
        const QColor c0 = fvAt(pages[0].image, 0.5, 0.5);
        // Bare paper is grey too, with equal channels, so the sample must first be darker than
        // white to prove that something was printed.
        QVERIFY(c0.red() < 250);
        QVERIFY(qAbs(c0.red() - c0.green()) <= 2 && qAbs(c0.green() - c0.blue()) <= 2);
    }
    // Does nothing for the rows that only count sheets, whose `expected` is empty.
    for (int i = 0; i < expected.size(); ++i) {
        QVERIFY(qAbs(pages[i].sizePt.width() - kA4Pt.width()) <= 1.5);
        const double d = meanDiff(pages[i].image, expected[i]);
        QVERIFY2(d < 8, qPrintable(QStringLiteral("page %1 differs by %2").arg(i).arg(d)));
    }
}

// Duplex, copies and at least 600 dpi reach the printer.
void TestImagePrint::printerSettings()
{
    REQUIRE_PRINTER();
    const QString path = copy(QStringLiteral("wide.png"), QStringLiteral("imgsettings"));
    ImageChildFrame* w = open(path);
    QVERIFY(w);
    QList<FVPrintSet::PrinterSettings> seen;
    // The hook records what the job asks of the printer, which the PDF alone would not tell.
    FVPrintSet::setPrinterHook([&seen](const FVPrintSet::PrinterSettings& s) { seen << s; });
    // The test queue prints one-sided only: the user is told so before it prints.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QVERIFY(w->dynamicCall(QStringLiteral("PrintOut"),
                           {printer(), QString(), 0, 2, QStringLiteral("{\"doublesideprint\":true}")})
                .toBool());
    // The queued answer has been used up, so the one-sided notice did appear.
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(seen.size(), 1);
    // Double-sided printing is still asked for although the queue cannot do it.
    QVERIFY(seen[0].duplex);
    QCOMPARE(seen[0].copies, 2);
    QVERIFY(seen[0].resolution >= 600);
    QCOMPARE(seen[0].printer, printer());
    QVERIFY(!waitForPdf(QStringLiteral("imgsettings")).isEmpty());
}

// "停止" after page 1: one page printed, the job ends once and the verb answers false.
void TestImagePrint::stopAfterFirstPage()
{
    REQUIRE_PRINTER();
    const QString path = copy(QStringLiteral("pages3.tif"), QStringLiteral("imgstop"));
    ImageChildFrame* w = open(path);
    QVERIFY(w);
    // Presses the progress dialog's button from inside the job, once the first of three pages is
    // drawn. No range is given to the verb, so all three would print otherwise.
    FVPrintSet::setPageHook([](int drawn, QProgressDialog* progress) {
        if (drawn == 1)
            progress->findChild<QPushButton*>()->click();
    });
    QSignalSpy end(w, &FVChildFrame::OnPrintEnd);
    QCOMPARE(w->dynamicCall(QStringLiteral("PrintOut"), {printer(), QString(), 0, 1, QString()}), QVariant(false));
    // A stopped job still reports its end, and only once.
    QCOMPARE(end.count(), 1);
    const QString pdf = waitForPdf(QStringLiteral("imgstop"));
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(readPdf(pdf).size(), 1);
}

// A throwaway queue removed during the job: "打印失败", never success.
void TestImagePrint::printerLost()
{
    REQUIRE_PRINTER();
    // The process id keeps test programs running at the same time from sharing or deleting one
    // another's queue.
    const QString queue = QStringLiteral("fvimglost%1").arg(QCoreApplication::applicationPid());
    QCOMPARE(QProcess::execute(
                 "lpadmin", {"-p", queue, "-E", "-v", "cups-pdf:/", "-P", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"}),
             0);
    // Removes the queue on every way out, including a failed check, which returns early. After a
    // normal run the hook has already removed it; lpadmin then fails and its result is ignored.
    struct Remove {
        QString q;
        ~Remove() { QProcess::execute("lpadmin", {"-x", q}); }
    } remove{queue};
    // A new queue may need a moment before it accepts jobs, and starting earlier would test the
    // wrong failure.
    QTRY_VERIFY_WITH_TIMEOUT(FVPrintQueue::isAccepting(queue), 10000);
    ImageChildFrame* w = open(copy(QStringLiteral("pages3.tif"), QStringLiteral("imglost")));
    QVERIFY(w);
    // Takes the queue away after page 1, while two pages are still to be drawn.
    FVPrintSet::setPageHook([&](int drawn, QProgressDialog*) {
        if (drawn == 1)
            QProcess::execute("lpadmin", {"-x", queue});
    });
    QSignalSpy end(w, &FVChildFrame::OnPrintEnd);
    // Answers the failure message, whose title and text are checked below.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QCOMPARE(w->dynamicCall(QStringLiteral("PrintOut"), {queue, QString(), 0, 1, QString()}), QVariant(false));
    QCOMPARE(end.count(), 1);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("打印失败"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("打印机“%1”不可用，打印未完成").arg(queue));
}

// Without a printer name the verb opens the dialog with its presets; accepting prints them.
void TestImagePrint::verbOpensPresetDialog()
{
    REQUIRE_PRINTER();
    const QString path = copy(QStringLiteral("pages3.tif"), QStringLiteral("imgdialog"));
    ImageChildFrame* w = open(path);
    QVERIFY(w);
    // True here means that the dialog was opened; printing starts with the OK click below.
    QVERIFY(w->dynamicCall(QStringLiteral("PrintOut"), {QString(), QStringLiteral("2-3"), 0, 2, QString()}).toBool());
    auto* dlg = w->findChild<FVPrintDialog_Img*>();
    QVERIFY(dlg && dlg->isVisible());
    QCOMPARE(dlg->copyCount(), 2);
    QCOMPARE(dlg->pageArea(), (QList<int>{2, 3}));
    // The presets have been checked by now. The test queue and a single copy replace them, so that
    // the PDF is exactly pages 2 and 3.
    dlg->setPrinerName(printer(), false);
    dlg->setCopyCount(1, false);
    dlg->findChild<QPushButton*>("dlgOK")->click();
    const QString pdf = waitForPdf(QStringLiteral("imgdialog"));
    QVERIFY(!pdf.isEmpty());
    const QList<PdfPage> pages = readPdf(pdf);
    QCOMPARE(pages.size(), 2);
    // Sheet 0 is page 2 and sheet 1 is page 3, hence the offset.
    for (int i = 0; i < 2; ++i)
        QVERIFY(meanDiff(pages[i].image, engineSheet(w->getDoc(), i + 2, false, 0, 90)) < 8);
}

void TestImagePrint::duplexSetsPrinterOnce_data()
{
    QTest::addColumn<bool>("duplexUnit");
    QTest::addColumn<int>("answer");    // to the one-sided notice; 0: none expected
    QTest::addColumn<QString>("sides"); // the job's at CUPS; empty: no job
    QTest::addColumn<QString>("token"); // the file's name, which its job and PDF carry
    QTest::newRow("queue with a duplex unit") << true << 0 << "two-sided-long-edge"
                                              << "imgduplexunit";
    QTest::newRow("one-sided queue, printed") << false << int(FVMessageBox::Ok) << "one-sided"
                                              << "imgduplexone";
    QTest::newRow("one-sided queue, stopped") << false << int(FVMessageBox::Cancel) << ""
                                              << "imgduplexstop";
}

// 双面打印 chosen in the print dialog: the printer is set to double-sided and every page goes
// in one job, no odd-then-even passes, no turning prompt. A queue with a duplex unit prints it
// two-sided; on one without, the user is told it prints one-sided and may stop.
void TestImagePrint::duplexSetsPrinterOnce()
{
    QFETCH(bool, duplexUnit);
    QFETCH(int, answer);
    QFETCH(QString, sides);
    QFETCH(QString, token);
    REQUIRE_PRINTER();
    // Declared outside the branch so that the queue lasts to the end of the test, where the job's
    // sides are read from it.
    std::unique_ptr<DuplexQueue> unit;
    QString queue = printer();
    if (duplexUnit) {
        unit.reset(new DuplexQueue(m_dir.path()));
        QVERIFY2(!unit->name.isEmpty(), "lpadmin refused the duplex queue");
        queue = unit->name;
        QTRY_VERIFY_WITH_TIMEOUT(FVPrintQueue::isAccepting(queue), 10000);
    }
    const QString path = copy(QStringLiteral("pages3.tif"), token);
    ImageChildFrame* w = open(path);
    QVERIFY(w);
    QList<FVPrintSet::PrinterSettings> seen;
    FVPrintSet::setPrinterHook([&seen](const FVPrintSet::PrinterSettings& s) { seen << s; });
    QVERIFY(click(w, QStringLiteral("ribbon_button_print")));
    FVPrintDialog_Img* dlg = nullptr;
    // Picks the visible dialog, as the window may own several: hidden, visible, hidden gives null,
    // the second, the second. It stays null when none is shown.
    for (FVPrintDialog_Img* d : w->findChildren<FVPrintDialog_Img*>())
        dlg = d->isVisible() ? d : dlg;
    QVERIFY(dlg);
    dlg->setPrinerName(queue, false);
    QTest::mouseClick(dlg->findChild<QRadioButton*>(QStringLiteral("allPage")), Qt::LeftButton);
    auto* duplex = dlg->findChild<QCheckBox*>(QStringLiteral("duplexCheck"));
    QVERIFY(duplex);
    // Clicks at the left edge, on the box itself. A check box can be wider than its label, and a
    // click in the empty part, where the middle may fall, does not toggle it.
    QTest::mouseClick(duplex, Qt::LeftButton, Qt::NoModifier, QPoint(6, duplex->height() / 2));
    QVERIFY(duplex->isChecked());
    // Counted before OK, so that only boxes raised by the printing are compared below.
    const int boxes = FVTestSeams::messageBoxes().size();
    if (answer)
        FVTestSeams::queueMessageBoxAnswer(answer);
    QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("dlgOK")), Qt::LeftButton);
    // The settings are recorded in the stopped row as well, so all three rows can wait for them.
    QTRY_COMPARE(seen.size(), 1);
    QTRY_COMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QVERIFY(seen[0].duplex);
    // The queue's own double-sided mode is asked for (Qt keeps it only where the queue has one).
    QVERIFY(!seen[0].manualDuplex);
    // Long-edge duplex must be set on the queue with a unit and must not be on the other: the two
    // sides of the comparison are true together or false together.
    QCOMPARE(seen[0].printerDuplex == int(QPrinter::DuplexLongSide), duplexUnit);
    QCOMPARE(FVTestSeams::messageBoxes().size(), boxes + (answer ? 1 : 0));
    if (answer)
        QCOMPARE(FVTestSeams::lastMessageBox().text,
                 QStringLiteral("打印机“%1”不支持双面打印，将单面打印。").arg(queue));
    // The user chose to stop, so the test makes sure no PDF turns up and has no job to look at.
    if (sides.isEmpty()) {
        QVERIFY(noPdf(token));
        return;
    }
    const QString pdf = waitForPdf(token);
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(readPdf(pdf).size(), 3);
    QCOMPARE(jobSides(queue, token), sides);
    // A prompt to turn the paper would still be open here.
    for (FVMessageBox* box : w->findChildren<FVMessageBox*>())
        QVERIFY2(!box->isVisible(), qPrintable(box->windowTitle()));
    // Checked again after the PDF has arrived: separate odd and even passes would have set the
    // printer a second time.
    QCOMPARE(seen.size(), 1);
}

// "1,99" on a one-page image: the range names a page the image lacks, so nothing is printed
// and nobody is told it was. The verb answers false with the job's message and starts no job;
// the dialog refuses OK with the range message and stays open.
void TestImagePrint::rangeNamingMissingPage()
{
    REQUIRE_PRINTER();
    ImageChildFrame* w = open(copy(QStringLiteral("wide.png"), QStringLiteral("imgmissing")));
    QVERIFY(w);
    QCOMPARE(w->getPageCount(), 1);
    // Watches both halves of the test, so the final count of zero covers the verb and the dialog.
    QSignalSpy start(w, &FVChildFrame::OnPrintStart);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QCOMPARE(w->dynamicCall(QStringLiteral("PrintOut"), {printer(), QStringLiteral("1,99"), 0, 1, QString()}),
             QVariant(false));
    QCOMPARE(start.count(), 0);
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("没有可打印的页面！"));

    // An empty printer name opens the dialog instead of printing.
    QVERIFY(w->dynamicCall(QStringLiteral("PrintOut"), {QString(), QString(), 0, 1, QString()}).toBool());
    FVPrintDialog_Img* dlg = nullptr;
    for (FVPrintDialog_Img* d : w->findChildren<FVPrintDialog_Img*>())
        dlg = d->isVisible() ? d : dlg;
    QVERIFY(dlg);
    dlg->setPrinerName(printer(), false);
    // The range field takes input only with this choice selected, which the check below confirms
    // before typing.
    QTest::mouseClick(dlg->findChild<QRadioButton*>(QStringLiteral("assign")), Qt::LeftButton);
    auto* range = dlg->findChild<QLineEdit*>(QStringLiteral("assignPage"));
    QVERIFY(range && range->isEnabled());
    QTest::keyClicks(range, QStringLiteral("1,99"));
    // Queued before the click, because the range message is raised by it.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("dlgOK")), Qt::LeftButton);
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("页面范围输入有误，请重新输入！"));
    QVERIFY(dlg->isVisible());
    QCOMPARE(start.count(), 0);
}

// The preview in a 400x300 label of A4 portrait paper: 292 pixels high, centred.
void TestImagePrint::preview_data()
{
    QTest::addColumn<QString>("setup");
    QTest::newRow("page 0: empty paper") << "empty";
    QTest::newRow("A4 portrait, centred") << "paper";
    QTest::newRow("method 0 uncentred") << "corner";
    QTest::newRow("method 1, 9 sheets") << "tiles";
    QTest::newRow("method 2, 2x2 from list position 1 of 6") << "grid";
    QTest::newRow("method 2, page not in the list") << "notListed";
}

// Sets up the dialog for the row, lets it draw into a label, and samples pixels around and on the
// paper.
void TestImagePrint::preview()
{
    QFETCH(QString, setup);
    ImageChildFrame* w = open(m_dir.filePath(QStringLiteral("pages5.tif")));
    QVERIFY(w);
    FVPrintSet_Img c(m_frame.get(), w);
    FVPrintDialog_Img* dlg = c.dialog();
    dlg->setPageInfo(1, 5);
    QLabel label;
    label.resize(400, 300);
    // The paper: 292 high (300 less 4 each side), A4's proportion, centred.
    const double paperW = 292 * 210.0 / 297.0;
    // 292 x 210 / 297 is 206.46, so the paper starts at x 96 and y 4 and is 206 wide. QRect's
    // right() and bottom() are the last pixels inside, here 301 and 295.
    const QRect paper(int((400 - paperW) / 2), 4, qRound(paperW), 292);
    int page = 1;
    if (setup == "empty") {
        page = 0;
    } else if (setup == "corner") {
        dlg->findChild<QCheckBox*>("autoCentre")->setChecked(false);
    } else if (setup == "tiles") {
        dlg->findChild<QComboBox*>("methodCombo")->setCurrentIndex(1);
        dlg->findChild<QComboBox*>("sheetCombo")->setCurrentIndex(1);
    } else if (setup == "grid" || setup == "notListed") {
        dlg->findChild<QComboBox*>("methodCombo")->setCurrentIndex(2);
        dlg->findChild<QSpinBox*>("rowsSpin")->setValue(2);
        dlg->findChild<QSpinBox*>("columnsSpin")->setValue(2);
        // Page 2 is at position 1 of the six, counted from 0, so its sheet is the one shown in the
        // "grid" row. In the "notListed" row the list is 1 and 3, and page 2 has no sheet to show.
        dlg->setPageArea(setup == "grid" ? QStringLiteral("1,2,3,4,5,1") : QStringLiteral("1,3"), true);
        page = 2;
    }
    dlg->updatePreviewImg(page, &label);
    // The preview is finished later than the call, so the pixmap must not be read while it is
    // pending.
    QTRY_VERIFY(!FVPrintPreview::isPending(&label));
    QVERIFY(label.pixmap());
    const QImage img = label.pixmap()->toImage();
    QCOMPARE(img.pixelColor(1, 1), QColor(230, 230, 230));
    QCOMPARE(img.pixelColor(paper.left() - 2, 150), QColor(230, 230, 230));
    // Just inside the paper's corner, at (97,5). Only the uncentred picture reaches it; in the
    // other rows it is bare paper.
    QCOMPARE(img.pixelColor(paper.left() + 1, paper.top() + 1),
             setup == "corner" ? fvPageColour(1) : QColor(Qt::white));
    QCOMPARE(img.pixelColor(200, paper.bottom() + 2), QColor(230, 230, 230));
    if (setup == "paper") {
        QCOMPARE(img.pixelColor(200, 150), fvPageColour(1));
    } else if (setup == "empty" || setup == "notListed") {
        // Centre, top edge and right edge are all white: the paper is drawn, but no picture.
        QCOMPARE(img.pixelColor(200, 150), QColor(Qt::white));
        QCOMPARE(img.pixelColor(200, paper.top() + 2), QColor(Qt::white));
        QCOMPARE(img.pixelColor(paper.right() - 1, 150), QColor(Qt::white));
    } else if (setup == "tiles") {
        for (int i = 1; i <= 2; ++i) {
            // Grey lines split the paper into thirds: 206 / 3 is 68 and 292 / 3 is 97, so they lie
            // at x 164 and 232 and at y 101 and 198. They are sampled 3 pixels in from the paper's
            // top and left edges.
            QCOMPARE(img.pixelColor(paper.left() + paper.width() / 3 * i, paper.top() + 3), QColor(200, 200, 200));
            QCOMPARE(img.pixelColor(paper.left() + 3, paper.top() + paper.height() / 3 * i), QColor(200, 200, 200));
        }
    } else if (setup == "grid") {
        // List positions 1 to 4 (pages 2, 3, 4, 5) in cells 1, 2, 3, 0.
        const int cx[] = {paper.left() + paper.width() / 4, paper.left() + paper.width() * 3 / 4};
        const int cy[] = {paper.top() + paper.height() / 4, paper.top() + paper.height() * 3 / 4};
        QVERIFY(fvNear(img.pixelColor(cx[0], cy[0]), fvPageColour(5), 10));
        QVERIFY(fvNear(img.pixelColor(cx[1], cy[0]), fvPageColour(2), 10));
        QVERIFY(fvNear(img.pixelColor(cx[0], cy[1]), fvPageColour(3), 10));
        QVERIFY(fvNear(img.pixelColor(cx[1], cy[1]), fvPageColour(4), 10));
    }
}

QTEST_MAIN(TestImagePrint)
#include "tst_imageprint.moc"
