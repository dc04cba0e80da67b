// The comparison report read back with the engine: summary page, marked pages, failures.

#include "CentralWidget.h"
#include "CompareFixture.h"
#include "CompareReport.h"
#include "CompareScene.h"
#include "FVDocManager.h"
#include "FVTestSeams.h"
#include "fvdocopen.h"

#include <QDir>
#include <QFontMetrics>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Exports comparison reports from a two-document workspace, then reopens the written OFD and
// compares its rendered pages with images taken straight from the workspace. Each export case
// builds a Pair in the current folder; where differences are needed they are put into its lists by
// hand, so no comparison has to run first. Temporary files are redirected once, before the first
// case, to a folder the class owns, which lets an empty listing prove that an export cleaned up.
// Message boxes are recorded through FVTestSeams, which is reset before each case so that counts
// start from zero.
bool near(QRgb a, const QColor& b, int tolerance = 8)
{
    // Channels are judged separately and alpha is ignored: 8 off on all three still passes, 9 off
    // on one fails.
    return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance
           && qAbs(qBlue(a) - b.blue()) <= tolerance;
}

// Mean absolute difference per channel of two images of one size, 0 to 255.
double meanDifference(const QImage& a, const QImage& b)
{
    // One fixed 32-bit format lets the scan lines be read as QRgb. The loops run over the first
    // image's size, so the second must be at least as large.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += qAbs(qRed(p[col]) - qRed(q[col])) + qAbs(qGreen(p[col]) - qGreen(q[col]))
                   + qAbs(qBlue(p[col]) - qBlue(q[col]));
    }
    // For one pixel, (10,20,30) against (13,20,30) gives 3 / 3 = 1. An empty first image gives 0 /
    // 0, which is NaN and fails a "less than" check instead of passing as equal.
    return sum / (3.0 * x.width() * x.height());
}

// The page of `doc` rendered at the size of `like`.
QImage renderLike(FVDocument* doc, int page, const QSize& like)
{
    // The width alone sets the scale: a page 800 wide wanted at 400 gives 0.5.
    const double scale = like.width() / double(doc->getPageSizeF(page).width());
    std::unique_ptr<QImage> img(doc->getThumbnail(page, float(scale)));
    // Rounding can leave the thumbnail a pixel off, so it is stretched to the exact size that
    // pixel-by-pixel comparison needs. A missing thumbnail becomes a null image.
    return img ? img->scaled(like) : QImage();
}

// Horizontal extent [first, last] of red ink in the rows of one summary text line.
QPair<int, int> redInk(const QImage& image, int baseline)
{
    // Both stay -1 when no red is found. The scanned band is 17 rows, 197 to 213 for baseline 210,
    // and must lie inside the image.
    int first = -1, last = -1;
    for (int y = baseline - 13; y <= baseline + 3; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qRed(image.pixel(x, y)) > 180 && qGreen(image.pixel(x, y)) < 120) {
                // Rows are scanned one after another, so a later row may begin further left than
                // the first hit.
                first = first < 0 ? x : qMin(first, x);
                last = qMax(last, x);
            }
    return {first, last};
}

// A workspace of a 3-page source and a compared document written in the test's folder.
struct Pair {
    // The documents are declared before the widget, which is therefore destroyed first, while the
    // documents it was given by raw pointer still exist.
    std::unique_ptr<FVDocument> left, right;
    CentralWidget w;

    // Returns false when the compared file cannot be written or does not reopen with the requested
    // number of pages. The source keeps 3 pages whatever is asked for.
    bool open(int comparedPages, const QString& permissions = QString())
    {
        left = fvOpenDocument(writeNumberedOfd("source.ofd", 3));
        OfdBuilder b;
        b.addFont(1, QStringLiteral("SimSun"));
        for (int i = 1; i <= comparedPages; ++i)
            b.addPage(QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 20 120 12\" Font=\"1\" Size=\"8\">"
                                     "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"8\">页%2</ofd:TextCode>"
                                     "</ofd:TextObject>")
                          .arg(500 + i)
                          .arg(i));
        if (!permissions.isEmpty())
            b.addDocumentXml(permissions);
        QFile f("compared.ofd");
        if (!f.open(QIODevice::WriteOnly) || f.write(b.build()) < 0)
            return false;
        // Closing flushes the bytes before the file is opened again by path.
        f.close();
        right = fvOpenDocument(QDir::current().absoluteFilePath("compared.ofd"));
        w.loadDoc(left.get(), right.get());
        w.shareDiffArea();
        return right->getPageCount() == comparedPages;
    }
    QString target(const char* name) const { return QDir::current().absoluteFilePath(QString::fromUtf8(name)); }
};

} // namespace

class TestCompareReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { FVTestSeams::reset(); }
    void defaultName_data();
    void defaultName();
    void summaryAndPages_data();
    void summaryAndPages();
    void pageListIsSortedWithoutRepeats();
    void reportConvertsToPdf();
    void failures_data();
    void failures();

private:
    QTemporaryDir m_temp{QDir::current().absoluteFilePath("tmp-XXXXXX")};
    QStringList leftInTemp() const { return QDir(m_temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
};

// The report's page images go to the temporary location: this test's own.
void TestCompareReport::initTestCase()
{
    QVERIFY(m_temp.isValid());
    // On Unix QDir::tempPath() reads this variable, so it has to be set before the first export.
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    QCOMPARE(QDir::tempPath(), m_temp.path());
}

void TestCompareReport::defaultName_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    // Only the last suffix goes, and the folder with it; the result ends in .ofd even for a PDF.
    QTest::newRow("two suffixes") << "/data/report.draft.ofd" << QStringLiteral("report.draft_对比结果20240301.ofd");
    QTest::newRow("pdf") << "合同.pdf" << QStringLiteral("合同_对比结果20240301.ofd");
}

void TestCompareReport::defaultName()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QCOMPARE(CompareReport::defaultName(file, QDate(2024, 3, 1)), name);
}

void TestCompareReport::summaryAndPages_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("legend");
    QTest::newRow("text") << 2 << true;
    QTest::newRow("none yet: as text") << 0 << true;
    QTest::newRow("layout") << 1 << false;
}

// 1 + n pages; the legend squares only after a text comparison; page k + 1 is page k marked.
void TestCompareReport::summaryAndPages()
{
    QFETCH(int, mode);
    QFETCH(bool, legend);
    Pair p;
    QVERIFY(p.open(4));
    p.w.compareMode = mode;
    // Pages 2 and 4 carry a record, so pages 1 and 3 cover the unmarked case.
    p.w.rightDiffArea = {{2, 30, 30, 60, 20, mode == 1 ? 4 : 1}, {4, 40, 80, 50, 15, mode == 1 ? 4 : 2}};
    QVERIFY(p.w.exportCompare(p.target("report.ofd")));
    QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
    QCOMPARE(leftInTemp(), QStringList());
    auto report = fvOpenDocument(p.target("report.ofd"));
    // The count follows the compared document, 1 + 4, not the 3-page source.
    QCOMPARE(report->getPageCount(), 5);

    const QImage summary = renderLike(report.get(), 1, p.right->getPageSize(1));
    QVERIFY(!summary.isNull());
    const QList<QPair<QPoint, QColor>> squares{{QPoint(155, 625), QColor(72, 127, 253)},
                                               {QPoint(225, 625), QColor(230, 36, 36)},
                                               {QPoint(295, 625), QColor(10, 187, 216)}};
    for (const auto& s : squares)
        QVERIFY2(near(summary.pixel(s.first), legend ? s.second : QColor(Qt::white)),
                 qPrintable(QColor(summary.pixel(s.first)).name()));

    for (int k = 1; k <= 4; ++k) {
        // The caller owns the returned image.
        std::unique_ptr<QImage> marked(p.w.rightScene->getDiffPage(k));
        QVERIFY(marked);
        const double diff = meanDifference(renderLike(report.get(), k + 1, marked->size()), *marked);
        QVERIFY2(diff < 2.0, qPrintable(QString("page %1: %2").arg(k).arg(diff)));
    }
}

void TestCompareReport::pageListIsSortedWithoutRepeats()
{
    Pair p;
    QVERIFY(p.open(9));
    p.w.compareMode = 2;
    // As a text run leaves them: each change on both lists, counted on the source's.
    for (int page : {4, 2, 4, 9}) {
        p.w.rightDiffArea.append({page, 10, 10, 5, 5, 1});
        p.w.leftDiffArea.append({page, 10, 10, 1, 5, 1});
    }
    const QImage summary = CompareReport::summaryImage(p.w);
    QFont font;
    font.setPixelSize(13);
    // The page list is checked by the width of its ink: a repeated page would add another ", 4"
    // and exceed the 2-pixel allowance.
    const int width = QFontMetrics(font).boundingRect(QStringLiteral("差异页码：2, 4, 9")).width();
    const QPair<int, int> ink = redInk(summary, 210);
    QVERIFY2(qAbs(ink.first - 150) <= 2, qPrintable(QString::number(ink.first)));
    // Both ends are inclusive, hence the + 1: ink from 150 to 249 is 100 wide.
    QVERIFY2(qAbs(ink.second - ink.first + 1 - width) <= 2,
             qPrintable(QString("%1 against %2").arg(ink.second - ink.first + 1).arg(width)));
    // The same through the written report.
    QVERIFY(p.w.exportCompare(p.target("pages.ofd")));
    auto report = fvOpenDocument(p.target("pages.ofd"));
    QCOMPARE(report->getPageCount(), 10);
    QCOMPARE(redInk(renderLike(report.get(), 1, summary.size()), 210), ink);
}

void TestCompareReport::reportConvertsToPdf()
{
    Pair p;
    QVERIFY(p.open(3));
    QVERIFY(p.w.exportCompare(p.target("report.ofd")));
    QCOMPARE(FVDocManager::documentConvert(p.target("report.ofd"), p.target("report.pdf"), "ofd", "pdf"), 0);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {p.target("report.pdf")});
    // Skipping comes after the conversion result is checked, so a machine without the tool still
    // tests the conversion.
    if (!info.waitForStarted())
        QSKIP("pdfinfo is not installed");
    QVERIFY(info.waitForFinished(30000));
    // Three compared pages plus the summary; the word boundary keeps 40 from matching.
    QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+4\\b")));
}

void TestCompareReport::failures_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<bool>("brokenPage");
    QTest::newRow("converter cannot write") << "missing-folder/report.ofd" << QString() << false;
    QTest::newRow("a page cannot be rendered") << "unrendered.ofd" << QString() << true;
    QTest::newRow("export forbidden") << "forbidden.ofd"
                                      << "<ofd:Permissions><ofd:Export>false</ofd:Export></ofd:Permissions>" << false;
}

// Each says "导出失败！", writes nothing and leaves no page image behind.
void TestCompareReport::failures()
{
    QFETCH(QString, target);
    QFETCH(QString, permissions);
    QFETCH(bool, brokenPage);
    Pair p;
    QVERIFY(p.open(2, permissions));
    if (brokenPage) {
        OfdBuilder b;
        b.addPage(QString());
        b.addPage(QString());
        b.setEntry(QStringLiteral("Doc_0/Pages/Page_1/Content.xml"), OfdBuilder::tooDeepContent());
        QFile f("broken.ofd");
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(b.build()) > 0);
        f.close();
        auto broken = fvOpenDocument(QDir::current().absoluteFilePath("broken.ofd"));
        p.w.loadDoc(p.left.get(), broken.get());
        // The swap keeps the document now loaded in the widget alive past this block; the replaced
        // one is freed at its end, after the widget has been given the new one.
        p.right.swap(broken);
    }
    // Queued before the export, which raises the box during the call.
    FVTestSeams::queueMessageBoxAnswer(1024);
    // The temporary byte array lives until the full expression ends, so the pointer stays valid
    // inside target().
    QVERIFY(!p.w.exportCompare(p.target(target.toUtf8().constData())));
    QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("导出失败！"));
    QVERIFY(!QFile::exists(p.target(target.toUtf8().constData())));
    QCOMPARE(leftInTemp(), QStringList());
}

// Measuring text with QFontMetrics needs the application object that this main creates.
QTEST_MAIN(TestCompareReport)
#include "tst_comparereport.moc"
