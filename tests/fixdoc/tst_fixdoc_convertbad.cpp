// Hostile PDFs converted into OFD: each ends without a crash, within bounded memory, and its
// pages come either as drawing objects or, named in the report, as pictures.
#include "convertfixtures.h"
#include "peakmemory.h"

#include <fixdoc/fixdocument.h>

#include <QTemporaryDir>
#include <QtTest>

using fixdoc::Document;

namespace {
enum Road { Vectors, Picture, TextOnly, Either };
}
Q_DECLARE_METATYPE(Road)

class TestConvertBad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_tmp.isValid()); }
    void hostile_data();
    void hostile();

private:
    QTemporaryDir m_tmp;
};

void TestConvertBad::hostile_data()
{
    QTest::addColumn<int>("fixture");
    QTest::addColumn<Road>("road");
    QTest::addColumn<int>("boundMb"); // growth of the peak resident memory while converting

    // Poppler reads what it can of a broken stream and stops at the rest.
    QTest::newRow("broken content stream") << 0 << Either << 200;
    // Poppler's own nesting limit ends the recursion; what it drew is carried.
    QTest::newRow("form drawing itself") << 1 << Either << 200;
    // Scaled down as it is read: the page stays vectors with a smaller picture.
    QTest::newRow("30000 x 30000 picture") << 2 << Vectors << 400;
    // Under the path bound: carried as a path.
    QTest::newRow("1,000,000 path segments") << 3 << Vectors << 600;
    // One path past what any rasteriser draws in bounded memory (pdftoppm takes gigabytes for
    // it): the page comes with its text only, and is named.
    QTest::newRow("2,500,000 path segments") << 4 << TextOnly << 600;
    // Pages read ahead on other threads hold a few pages at most, whatever their size.
    QTest::newRow("six pages of 500,000 path segments") << 5 << Vectors << 300;
    // Every saved state keeps the clips in force: deep nests fold into the innermost clip.
    QTest::newRow("20,000 nested clips") << 6 << Vectors << 200;
    // A pattern's tiles are drawn one by one by poppler: past what a page may hold, the page is
    // a picture; past the pixels of any picture (50 million million tiles), its text only.
    QTest::newRow("pattern of 2 million tiles") << 7 << Picture << 300;
    QTest::newRow("pattern of tiles 0.0001 pt apart") << 8 << TextOnly << 200;
}

void TestConvertBad::hostile()
{
    QFETCH(int, fixture);
    QFETCH(Road, road);
    QFETCH(int, boundMb);

    QByteArray bytes;
    switch (fixture) {
    case 0: bytes = convfix::brokenContentPdf(); break;
    case 1: bytes = convfix::recursiveFormPdf(); break;
    case 2: bytes = convfix::hugeImagePdf(30000); break;
    case 3: bytes = convfix::manySegmentsPdf(1000000); break;
    case 4: bytes = convfix::manySegmentsPdf(2500000); break;
    case 5: bytes = convfix::manySegmentsPages(6, 500000); break;
    case 6: bytes = convfix::nestedClipsPdf(20000); break;
    case 7: bytes = convfix::tinyTilesPdf(0.5); break;
    default: bytes = convfix::tinyTilesPdf(0.0001); break;
    }
    const QString pdf = m_tmp.filePath(QStringLiteral("bad%1.pdf").arg(fixture));
    {
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    bytes.clear();
    bytes.squeeze();

    QString err;
    const auto source = Document::open(pdf, &err);
    QVERIFY2(source, qPrintable(err));
    QList<int> pages;
    for (int i = 1; i <= source->pageCount(); ++i)
        pages << i;
    fixdoc::ConvertReport report;
    const QString ofd = m_tmp.filePath(QStringLiteral("bad%1.ofd").arg(fixture));
    const qint64 before = fvPeakResidentFromNowKb();
    {
        auto converted = Document::convertToOfd(*source, pages, {}, &report, &err);
        QVERIFY2(converted, qPrintable(err));
        QVERIFY2(converted->saveAs(ofd, &err), qPrintable(err));
    }
    const qint64 grownMb = (fvPeakResidentKb() - before) / 1024;
    qInfo("peak grew by %lld MB; pages as pictures: %d of %d", grownMb, int(report.picturePages.size()),
          int(pages.size()));
    QVERIFY(before > 0);
    QVERIFY2(grownMb < boundMb, qPrintable(QStringLiteral("%1 MB").arg(grownMb)));

    const auto ours = Document::open(ofd, &err);
    QVERIFY2(ours, qPrintable(err));
    QCOMPARE(ours->pageCount(), source->pageCount());
    if (road == Vectors)
        QVERIFY2(report.picturePages.isEmpty(), "the page should have stayed drawing objects");
    else if (road == Picture)
        QCOMPARE(report.picturePages, QList<int>{1});
    if (road == TextOnly) {
        QCOMPARE(report.blankPages, QList<int>{1});
        QVERIFY(report.picturePages.isEmpty());
    } else {
        QVERIFY(report.blankPages.isEmpty());
    }
    for (int p : report.picturePages)
        QVERIFY(p >= 1 && p <= source->pageCount());
    // The result opens and draws.
    for (int p = 1; p <= ours->pageCount(); ++p)
        QVERIFY(!ours->render(p, 0.5).isNull());
    if (fixture == 0)
        QVERIFY2(ours->pageString(1).contains(QStringLiteral("before the fault")), qPrintable(ours->pageString(1)));
    if (fixture == 8) {
        // The source page itself draws too, without its sub-pixel tiles.
        QVERIFY(!source->render(1, 0.5).isNull());
        QVERIFY2(ours->pageString(1).contains(QStringLiteral("Text over the pattern")),
                 qPrintable(ours->pageString(1)));
    }
    if (fixture == 6) {
        // Red inside the innermost clip (250 to 350 pt), nothing outside it.
        const QImage page = ours->render(1, 1.0).convertToFormat(QImage::Format_RGB32);
        const double px = page.width() / 595.0;
        QCOMPARE(QColor(page.pixel(int(297 * px), page.height() - int(297 * px))), QColor(Qt::red));
        QCOMPARE(QColor(page.pixel(int(20 * px), page.height() - int(20 * px))), QColor(Qt::white));
        QCOMPARE(QColor(page.pixel(int(150 * px), page.height() - int(150 * px))), QColor(Qt::white));
    }
}

QTEST_MAIN(TestConvertBad)
#include "tst_fixdoc_convertbad.moc"
