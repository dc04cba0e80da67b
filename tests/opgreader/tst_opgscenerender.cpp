// The package page view's tiles, signature marks and painting, over real packages.

#include "FVDocViewPageCached.h"
#include "OPGScenePrivate.h"
#include "OPGSignManager.h"
#include "OpgSignTestUtil.h"
#include "OpgViewFixture.h"
#include "samples.h"

#include <QPainter>
#include <QPdfWriter>
#include <QtTest>

using namespace OpgViewTest;

namespace {

QList<QSize> repeat(int count, const QSize& size)
{
    return QVector<QSize>(count, size).toList();
}

// Reaches into the scene's private data to show which tiles are held, which the public interface
// used here does not tell.
FVDocViewPageCached* cache(const View& view)
{
    return view.scene->d_func()->pageCache;
}

// Reads the cache without causing a render: a tile that is not held gives a null image. Tiles are
// numbered from 1. The conversion to RGB32 gives opaque pixels that can be compared directly with
// qRgb values.
QImage tile(const View& view, int page, int block)
{
    const FVDocViewPageCached::Block* b = cache(view)->block(page, block);
    return b ? b->pixmap.toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// A running total, so tests read it before and after an action and compare the difference.
int requests(const View& view)
{
    return view.scene->d_func()->pixelRequests;
}

// The area must lie inside the image. An empty area has no pixel to fail on and gives true, so a
// null image would pass as white; test for null first where that matters.
bool allWhite(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

// A one-page PDF with a line of large black text.
QByteArray pdfWithText()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A6));
    QPainter painter(&writer);
    QFont font;
    font.setPixelSize(300);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, painter.device()->width(), 600), Qt::AlignCenter, QStringLiteral("Hello"));
    // Ending the painter writes the rest of the PDF into the buffer. Returning before this would
    // give an incomplete file.
    painter.end();
    return bytes;
}

}

// The tests look at three things: the tiles in the cache, the count of pixel requests, and grabs
// of the viewport. Between them these show what was rendered, how often, and what finally reaches
// the screen.
class TestOpgSceneRender : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void blockGrid_data();
    void blockGrid();
    void repaintRendersNothingNew();
    void scrollDropsTilesAboveAndFirstBelow();
    void invalidation();
    void pageLoadedWhileRendering();
    void tilesAreTheCoreRender_data();
    void tilesAreTheCoreRender();
    void signatureMarks_data();
    void signatureMarks();
    void blankPageAndFooters();

private:
    QByteArray m_seal;
};

// Qt Test calls this once before the tests, and a failure here stops them all from running. The
// seal is made once and shared, as the signature tests just read it.
void TestOpgSceneRender::initTestCase()
{
    m_seal = OpgSignTest::sealId();
    QVERIFY(!m_seal.isEmpty());
}

// Tiles have an edge of 1000 and are numbered from 1, left to right and then down. 1500 by 1500
// gives 2 columns and 2 rows, so tile 3 opens the second row and is cut at y 1499. Rectangles
// built from two points include both corners. A size of 0 by 0 still counts one tile, though its
// rectangle is empty, while a negative width counts none.
void TestOpgSceneRender::blockGrid_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("three columns, last cut") << QSize(2500, 1000) << 3 << 3 << QRect(QPoint(2000, 0), QPoint(2499, 999));
    QTest::newRow("exactly one edge") << QSize(1000, 1000) << 1 << 1 << QRect(0, 0, 1000, 1000);
    QTest::newRow("one pixel high") << QSize(1999, 1) << 2 << 2 << QRect(QPoint(1000, 0), QPoint(1998, 0));
    QTest::newRow("second row") << QSize(1500, 1500) << 4 << 3 << QRect(QPoint(0, 1000), QPoint(999, 1499));
    QTest::newRow("negative width") << QSize(-1, 500) << 0 << 1 << QRect();
    QTest::newRow("empty size") << QSize(0, 0) << 1 << 1 << QRect(QPoint(0, 0), QPoint(-1, -1));
}

void TestOpgSceneRender::blockGrid()
{
    QFETCH(QSize, size);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(QRect, rect);
    QCOMPARE(OPGScenePrivate::getRenderBlockCount(size), count);
    QCOMPARE(OPGScenePrivate::getRenderBlockRect(size, index), rect);
    // Keeps the table itself consistent: a row may expect a valid rectangle just when there are
    // tiles and the size is not empty.
    QCOMPARE(rect.isValid(), count > 0 && !size.isEmpty());
}

void TestOpgSceneRender::repaintRendersNothingNew()
{
    View view;
    QVERIFY(view.open(packageOfSizes(repeat(3, QSize(400, 1000)))));
    const int made = requests(view);
    QVERIFY(made > 0);
    // repaint() paints before it returns, unlike update(), so the count read below already
    // includes its work.
    view.scene->viewport()->repaint();
    view.scene->resize(view.scene->size()); // no change
    QCOMPARE(requests(view), made);
    QVERIFY(cache(view)->hasPageBlockPixmap(1, 1));
}

void TestOpgSceneRender::scrollDropsTilesAboveAndFirstBelow()
{
    View view;
    QVERIFY(view.open(packageOfSizes(repeat(6, QSize(400, 1000)))));
    // Pages 4 and 5 in view, then pages 2 and 3.
    view.v()->setValue(view.scene->getPageArea(4).top() + 500);
    QVERIFY(cache(view)->hasPageBlockPixmap(5, 1));
    view.v()->setValue(view.scene->getPageArea(2).top() + 500);
    QVERIFY(cache(view)->hasPageBlockPixmap(2, 1));
    QVERIFY(cache(view)->hasPageBlockPixmap(3, 1));
    QVERIFY(cache(view)->pageBlocks(1).isEmpty());
    QVERIFY(cache(view)->pageBlocks(4).isEmpty()); // the first page below
    QVERIFY(cache(view)->hasPageBlockPixmap(5, 1)); // the pass stops before it
}

void TestOpgSceneRender::invalidation()
{
    View view;
    QVERIFY(view.open(packageOfSizes(repeat(3, QSize(400, 300)))));
    // All three pages are in view, one tile each.
    view.v()->setValue(100);
    const int before = requests(view);
    // The count is checked straight after each call, so updateView must have rendered the visible
    // tiles again by the time it returns. -1 means all pages, here three requests; a page number
    // costs one.
    view.scene->updateView(-1);
    QCOMPARE(requests(view), before + 3);
    view.scene->updateView(2);
    QCOMPARE(requests(view), before + 4);
    view.scene->updateView(7); // past the end: the last page
    QCOMPARE(requests(view), before + 5);
}

void TestOpgSceneRender::pageLoadedWhileRendering()
{
    QList<QSize> sizes = repeat(10, QSize(400, 1000));
    sizes << QSize(600, 200) << QSize(600, 200);
    View view;
    QVERIFY(view.open(packageOfSizes(sizes)));
    view.scene->gotoPage(11, QPoint(-1, -1));
    // The tile was made once, at the page's true size, not over again at the size it had
    // before it loaded.
    QCOMPARE(cache(view)->pageBlocks(11), QList<int>{1});
    QCOMPARE(tile(view, 11, 1).size(), QSize(600, 200));
    QCOMPARE(tile(view, 12, 1).size(), QSize(600, 200));
}

void TestOpgSceneRender::tilesAreTheCoreRender_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("ofd") << "OFD";
    QTest::newRow("pdf") << "PDF";
}

void TestOpgSceneRender::tilesAreTheCoreRender()
{
    QFETCH(QString, format);
    QByteArray file;
    if (format == QLatin1String("OFD")) {
        const QString sample = fvSample(QStringLiteral("ofd/layout__Page5.ofd"));
        // Without the sample file this row is skipped rather than failed; the PDF row makes its
        // own input and runs regardless.
        if (!QFileInfo::exists(sample))
            QSKIP("sample ofd/layout__Page5.ofd not available");
        file = OpgTest::readFile(sample);
    } else {
        file = pdfWithText();
    }
    // FileLoc has to name the entry added to the package below. Both take the extension from the
    // format in lower case, while the Format attribute keeps its capitals.
    const QString body = QStringLiteral("<Component ID=\"x\" Title=\"x\" Format=\"%1\"><Attachs/>"
                                        "<FileLoc>/Component/x.%2</FileLoc></Component>")
                             .arg(format, format.toLower());
    View view;
    QVERIFY(view.open(OpgDocTest::makePackage(body, {{QStringLiteral("Component/x.") + format.toLower(), file}})));
    view.scene->changeZoomMode(OPGScene::ZoomFitWidth);
    const FVDocViewPageCached::Block* b = cache(view)->block(1, 1);
    QVERIFY(b);
    const QImage shown = b->pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    // Asks the document for the same rectangle at the same scale as the cached tile, so any
    // difference comes from what the view did with the pixels.
    const QByteArray bytes = view.doc.getPixmap(1, b->unitRect, view.scene->getScale(), 0.0f);
    // This must hold before the image is built: QImage reads width * height * 4 bytes from the
    // buffer without knowing its length. It does not copy them either, so bytes has to outlive
    // core.
    QCOMPARE(bytes.size(), shown.width() * shown.height() * 4);
    const QImage core(reinterpret_cast<const uchar*>(bytes.constData()), shown.width(), shown.height(),
                      QImage::Format_RGB32);
    QCOMPARE(shown, core);
    QVERIFY(!allWhite(shown, shown.rect())); // something was drawn
}

void TestOpgSceneRender::signatureMarks_data()
{
    QTest::addColumn<bool>("tampered");
    QTest::newRow("valid") << false;
    QTest::newRow("invalid") << true;
}

void TestOpgSceneRender::signatureMarks()
{
    QFETCH(bool, tampered);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("signed.opg"));
    QVERIFY(OpgTest::writeFile(path, packageOfSizes(repeat(2, QSize(400, 600)))));
    // Signing works on a file, hence the temporary directory. An empty string means success, and
    // otherwise the text appears in the failure message.
    QCOMPARE(OpgSignTest::signFirstPage(path, m_seal), QString());
    QByteArray package = OpgTest::readFile(path);
    // The change is made after signing, so the signature is still there but no longer matches the
    // content.
    if (tampered)
        package = OpgTest::retitled(package);
    View view;
    QVERIFY(view.open(package));
    view.scene->setScale(2.0f); // the mark spans the tiles of one row
    QCOMPARE(view.doc.signManager()->signCount(), 1);
    // Verifying sets the status; the tiles show it once they are made again.
    QCOMPARE(view.doc.signManager()->veritySign(0, OpgSignTest::real()).isEmpty(), !tampered);
    QCOMPARE(view.doc.signManager()->getSignValid(0), !tampered);
    // Tiles made before the verification still show the earlier status, so all of them must be
    // made again before one is examined.
    view.scene->updateView(-1);
    const QRect b = view.doc.signManager()->getSignInfo(0)->boundaries.value(0);
    const float s = view.scene->getScale();
    // Boundaries are in millimetres, turned into pixels and then scaled. Each edge is cut to a
    // whole pixel by itself, and the 1 is taken off because QRect includes its right and bottom
    // edges.
    const QRect mark(QPoint(int(view.doc.mmConvertToPx(b.x()) * s), int(view.doc.mmConvertToPx(b.y()) * s)),
                     QPoint(int(view.doc.mmConvertToPx(b.x() + b.width()) * s) - 1,
                            int(view.doc.mmConvertToPx(b.y() + b.height()) * s) - 1));
    // The first tile covers 0 to 999 both ways, so inside it tile and page coordinates are the
    // same. A mark reaching further would make the pixel reads below wrong.
    QVERIFY(mark.right() < 1000 && mark.bottom() < 1000);
    const QImage t = tile(view, 1, 1);
    QVERIFY(!t.isNull());
    int coloured = 0;
    int black = 0;
    // Two pixels are left out along each side, so that blending at the edges of the mark does not
    // affect the count.
    for (int y = mark.top() + 2; y < mark.bottom() - 2; ++y) {
        for (int x = mark.left() + 2; x < mark.right() - 2; ++x) {
            const QRgb p = t.pixel(x, y);
            // A pixel counts as coloured when its channels differ. A valid mark must have some; an
            // invalid one must be purely grey, black or white.
            coloured += qRed(p) != qGreen(p) || qGreen(p) != qBlue(p);
            black += p == qRgb(0, 0, 0);
        }
    }
    if (!tampered) {
        QVERIFY(coloured > 0);
        return;
    }
    QCOMPARE(coloured, 0);
    // Two black bars, 10 % high, at 35 % and 65 % of the mark.
    const int h = mark.height();
    for (double at : {0.35, 0.65}) {
        // Half a bar further down is the middle of the bar. For a mark 200 high, the first bar
        // covers 70 to 89 and row 80 is read. The check at 20 % reads row 40, above that bar, and
        // must not be black.
        const int row = mark.top() + int(h * at) + int(h * 0.05);
        QCOMPARE(t.pixel(mark.center().x(), row), qRgb(0, 0, 0));
    }
    QVERIFY(t.pixel(mark.center().x(), mark.top() + int(h * 0.2)) != qRgb(0, 0, 0));
}

void TestOpgSceneRender::blankPageAndFooters()
{
    // A blank separator page (the core renders nothing for it), then two pages with footers.
    View view;
    QVERIFY(view.open(OpgDocTest::makePackage(
        OpgDocTest::section(QStringLiteral("Even"), -1, QStringLiteral("decimal")) + OpgDocTest::ofdComponent("a"),
        {{QStringLiteral("Component/a.ofd"), OpgDocTest::makeOfd(2, QString(), repeat(2, QSize(400, 300)))}})));
    QCOMPARE(view.doc.pageCount(), 3);
    const QImage blank = tile(view, 1, 1);
    QVERIFY(!blank.isNull());
    QVERIFY(allWhite(blank, blank.rect()));

    const int band = 30;
    // Grabs the viewport as painted and cuts out the lowest 30 rows of the page. The page's area
    // is first moved by the scroll position into viewport coordinates, so the foot of the page has
    // to be in view when this is called.
    auto footerBand = [&](int page) {
        const QImage shot = view.scene->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect r = view.scene->getPageArea(page).translated(-view.h()->value(), -view.v()->value());
        return shot.copy(QRect(r.left(), r.bottom() - band + 1, r.width(), band));
    };
    // Puts the last row of page 1 at 500 in the viewport, which leaves its whole footer band
    // visible.
    view.v()->setValue(view.scene->getPageArea(1).bottom() - 500);
    const QImage empty = footerBand(1);
    QVERIFY(allWhite(empty, empty.rect()));
    // Page 2 is 300 high, so once its top is in view its foot is too.
    view.scene->gotoPage(2, QPoint(-1, -1));
    const QImage numbered = footerBand(2);
    QVERIFY(!allWhite(numbered, numbered.rect()));
}

QTEST_MAIN(TestOpgSceneRender)
#include "tst_opgscenerender.moc"
