// Anti-fake marks made in their dialog and kept by the document's watermark manager, checked in
// what users get: a 300 dpi render of the pages, the saved and reopened file, and the PDF that
// the test queue prints, read back with poppler.
#include "FVAntiFakeDialog.h"
#include "FVDocManager.h"
#include "FVDocViewScene.h"
#include "FVDocWatermarkManager.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "FVPrintSet_Ofd.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "OfdTestFixture.h"
#include "PrintTestSupport.h"
#include "samples.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace ofdtest;

namespace {

const QColor kLevel18(253, 254, 210);
// Pixels per page unit (1/96 inch) at 300 dpi: a whole page at that size stays within what one
// render may have.
const double kDpi300 = 300.0 / 96;
const double kMm100 = 100.0 / 25.4;

// A mark as the user sets it in the dialog; level 18 and 0 % transparency throughout.
struct Mark {
    int type = 0;           // "文档防伪", "运行时防伪", "打印时防伪"
    int pages = 0;          // "整篇文档", "奇数页", "偶数页", "指定页面"
    QString list;           // the page list for "指定页面"
    QString layout = QStringLiteral("倾斜");
    int vAlign = 1;         // top, centre, bottom
};

// Fills the dialog as a user would and presses "添加防伪".
void addMark(FVDocViewScene* view, const Mark& m)
{
    FVAntiFakeDialog dlg(view);
    comboWithItem(&dlg, QStringLiteral("严禁复制"))->setEditText(QStringLiteral("违者必究"));
    chooseItem(comboWithItem(&dlg, QStringLiteral("1")), QStringLiteral("18"));
    chooseItem(comboWithItem(&dlg, QStringLiteral("0%")), QStringLiteral("0%"));
    chooseItem(comboWithItem(&dlg, QStringLiteral("水平")), m.layout);
    comboWithItem(&dlg, QStringLiteral("上对齐"))->setCurrentIndex(m.vAlign);
    comboWithItem(&dlg, QStringLiteral("打印时防伪"))->setCurrentIndex(m.type);
    comboWithItem(&dlg, QStringLiteral("指定页面"))->setCurrentIndex(m.pages);
    if (m.pages == 3)
        for (QLineEdit* e : dlg.findChildren<QLineEdit*>())
            if (e->text() == QStringLiteral("1,3,5-12"))
                e->setText(m.list);
    buttonWithText(&dlg, QStringLiteral("添加防伪"))->click();
}

// Level-18 pixels (±2) of a page image: in its top half, its bottom half, and in all.
struct Halves {
    int top = 0, bottom = 0;
    int all() const { return top + bottom; }
};

Halves markPixels(const QImage& img)
{
    const int half = img.height() / 2;
    Halves h;
    h.top = pixelsNear(img.copy(0, 0, img.width(), half), kLevel18, 2);
    h.bottom = pixelsNear(img.copy(0, half, img.width(), img.height() - half), kLevel18, 2);
    return h;
}

// The page as the screen shows it (document and running marks), `scale` pixels per millimetre.
QImage screenPage(FVDocument* doc, int page, double scale)
{
    return doc->renderTile(page, QRectF(QPointF(0, 0), doc->getPageSizeF(page)), scale, 0, {});
}

} // namespace

class TestAntiFakePrint : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void documentMarkRendersSurvivesAndPrints();
    void printAndRunningMarks();
    void markedPages_data();
    void markedPages();

private:
    OfdChildFrame* openCopy();
    // Prints every page of the window's document on the test queue; the pages read back.
    QList<printtest::PdfPage> print(OfdChildFrame* w);

    QTemporaryDir m_tmp;
    FVMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
    int m_fileNo = 0;
};

void TestAntiFakePrint::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
}

void TestAntiFakePrint::init() { m_mw = startWindow(WindowSetup().serviceMode(true).size(1200, 900), m_plugin); }

void TestAntiFakePrint::cleanup() { stopWindow(m_plugin, m_mw); }

// A copy of the five-page sample, named uniquely so that the queue's PDF can be told apart.
OfdChildFrame* TestAntiFakePrint::openCopy()
{
    const QString path = m_tmp.filePath(
        QStringLiteral("afk%1x%2.ofd").arg(QCoreApplication::applicationPid()).arg(++m_fileNo));
    if (fvCopySample(QStringLiteral("ofd/layout__Page5.ofd"), path).isEmpty())
        return nullptr;
    return openOfdWindow(m_plugin, m_mw, path, OpenSetup().grant({"PermsEdit", "PermsWatermark", "PermsPrint"}));
}

QList<printtest::PdfPage> TestAntiFakePrint::print(OfdChildFrame* w)
{
    FVPrintSet_Ofd c(m_mw, w);
    c.setPrinter(printtest::printer());
    c.printDocument();
    // The queue is shared with other runs: allow for a backlog.
    const QString pdf = printtest::waitForPdf(printtest::jobToken(w->getDoc()->fileName()), 180000);
    return pdf.isEmpty() ? QList<printtest::PdfPage>() : printtest::readPdf(pdf);
}

// A document mark at level 18 and no transparency is on every page at 300 dpi, is still there
// after saving and reopening, and is printed on every sheet.
void TestAntiFakePrint::documentMarkRendersSurvivesAndPrints()
{
    FV_REQUIRE_SAMPLES();
    OfdChildFrame* w = openCopy();
    QVERIFY(w);
    FVDocument* doc = w->getDoc();
    QCOMPARE(doc->getPageCount(), 5);
    for (int page = 1; page <= 5; ++page)
        QCOMPARE(markPixels(screenPage(doc, page, kMm100)).all(), 0);
    addMark(w->getView(), Mark());
    for (int page = 1; page <= 5; ++page)
        QVERIFY2(markPixels(screenPage(doc, page, kMm100)).all() > 1000, qPrintable(QString::number(page)));
    const QString path = doc->fileName();
    QVERIFY(doc->save());

    FVDocument reopened;
    QVERIFY(reopened.loadFile(path));
    for (int page = 1; page <= 5; ++page) {
        const QImage img = screenPage(&reopened, page, kDpi300);
        const Halves h = markPixels(img);
        QVERIFY2(h.all() > 5000, qPrintable(QString::number(page)));
        // Centred: the mark crosses the middle of the page.
        QVERIFY(h.top > 1000 && h.bottom > 1000);
    }

    REQUIRE_PRINTER();
    const QList<printtest::PdfPage> sheets = print(w);
    QCOMPARE(sheets.size(), 5);
    for (int page = 0; page < 5; ++page)
        QVERIFY2(markPixels(sheets.at(page).image).all() > 200,
                 qPrintable(QStringLiteral("sheet %1: %2").arg(page + 1).arg(markPixels(sheets.at(page).image).all())));
}

// A print mark (top of the page) reaches paper only, a running mark (bottom) the screen only.
void TestAntiFakePrint::printAndRunningMarks()
{
    FV_REQUIRE_SAMPLES();
    REQUIRE_PRINTER();
    OfdChildFrame* w = openCopy();
    QVERIFY(w);
    Mark printed;
    printed.type = 2;
    printed.layout = QStringLiteral("水平");
    printed.vAlign = 0;
    Mark running = printed;
    running.type = 1;
    running.vAlign = 2;
    addMark(w->getView(), printed);
    addMark(w->getView(), running);
    for (int page = 1; page <= 5; ++page) {
        const Halves h = markPixels(screenPage(w->getDoc(), page, kMm100));
        QVERIFY2(h.top == 0 && h.bottom > 1000,
                 qPrintable(QStringLiteral("page %1: %2 / %3").arg(page).arg(h.top).arg(h.bottom)));
    }
    const QList<printtest::PdfPage> sheets = print(w);
    QCOMPARE(sheets.size(), 5);
    for (int page = 0; page < 5; ++page) {
        const Halves h = markPixels(sheets.at(page).image);
        QVERIFY2(h.top > 100 && h.bottom == 0,
                 qPrintable(QStringLiteral("sheet %1: %2 / %3").arg(page + 1).arg(h.top).arg(h.bottom)));
    }
}

void TestAntiFakePrint::markedPages_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QList<int>>("marked");
    QTest::newRow("奇数页") << 1 << QString() << QList<int>{1, 3, 5};
    QTest::newRow("偶数页") << 2 << QString() << QList<int>{2, 4};
    QTest::newRow("指定页面 2,4-5") << 3 << "2,4-5" << QList<int>{2, 4, 5};
}

void TestAntiFakePrint::markedPages()
{
    QFETCH(int, pages);
    QFETCH(QString, list);
    QFETCH(QList<int>, marked);
    FV_REQUIRE_SAMPLES();
    OfdChildFrame* w = openCopy();
    QVERIFY(w);
    Mark m;
    m.pages = pages;
    m.list = list;
    addMark(w->getView(), m);
    for (int page = 1; page <= 5; ++page) {
        const int n = markPixels(screenPage(w->getDoc(), page, kMm100)).all();
        QVERIFY2(marked.contains(page) ? n > 1000 : n == 0, qPrintable(QStringLiteral("page %1: %2").arg(page).arg(n)));
    }
}

QTEST_MAIN(TestAntiFakePrint)
#include "tst_antifakeprint.moc"
