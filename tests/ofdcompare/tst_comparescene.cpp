// The comparison page view: layout, navigation, blocks and difference marks, over real documents.

#include "CompareFixture.h"
#include "CompareScene.h"
#include "CompareScenePrivate.h"
#include "FVDocViewPageCached.h"
#include "FVDocument.h"
#include "fvdocopen.h"

#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Lets a test column hold a list of records. The macro specialises a Qt template, so it stands at
// global scope, ahead of the unnamed namespace.
Q_DECLARE_METATYPE(QList<_diff_loc>)

namespace {

QList<QSize> repeat(int count, const QSize& size) { return QVector<QSize>(count, size).toList(); }

// A document of blank pages of these sizes in page units, shown in a view of a chosen viewport.
struct View {
    // Members are destroyed in reverse order: the scene goes before the document it was given by
    // raw pointer, and the document before the directory holding its file.
    QTemporaryDir dir;
    std::unique_ptr<FVDocument> doc;
    std::unique_ptr<CompareScene> scene;

    // Returns true only if the file was written, the viewport has exactly the asked size, the page
    // count matches and rendering ended within 10 seconds. The coordinates expected by the tests
    // rest on that size.
    bool open(const QList<QSize>& units, const QSize& viewport = QSize(400, 300))
    {
        const QString path = dir.filePath(QStringLiteral("t.ofd"));
        if (!writeSizedOfd(path, units))
            return false;
        doc = fvOpenDocument(path);
        scene.reset(new CompareScene(nullptr));
        scene->show();
        scene->loadDoc(doc.get());
        // After loading: the view's style sheet sets its scroll bars' width.
        scene->resize(scene->size() + viewport - scene->viewport()->size());
        // Blocks render on workers: the view is drawn once they have all come.
        return scene->viewport()->size() == viewport && doc->getPageCount() == units.size()
               && QTest::qWaitFor([this] { return !d()->isRendering(); }, 10000);
    }
    // Null once the scene has closed its document, so cache() and blockKey() may be called only
    // while one is loaded.
    CompareScenePrivate* d() const { return scene->d_func(); }
    FVDocViewPageCached* cache() const { return d()->pageCache; }
    // The key changes when another pixmap takes the block's place, so equal keys mean the block
    // was not rendered again. 0 means the cache has no such block.
    qint64 blockKey(int page, int block) const
    {
        const FVDocViewPageCached::Block* b = cache()->block(page, block);
        return b ? b->pixmap.cacheKey() : 0;
    }
    QImage shot() const { return scene->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// A left-button press, move (`buttons` held) or release over the viewport `port` at `pos`.
void mouse(QWidget* port, QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    // Qt gives a move event no causing button; the held ones travel in `buttons`.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, port->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(port, &event);
}

// True when a pixel of row `y` between x0 and x1 (inclusive) has colour `c`.
bool rowHas(const QImage& image, int x0, int x1, int y, QRgb c)
{
    for (int x = x0; x <= x1; ++x)
        if (image.pixel(x, y) == c)
            return true;
    return false;
}

} // namespace

// Each test opens its own View, so no state passes between them. Qt Test runs a slot once for each
// row of the slot named after it with "_data". Expected positions are worked out by hand for a 400
// x 300 viewport at scale 1, where a page unit is one pixel; page numbers start at 1.
class TestCompareScene : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void lateSizesGiveAFreshLayout();
    void gotoPage_data();
    void gotoPage();
    void sameScaleSaysNothing();
    void marks_data();
    void marks();
    void rendersOnlyVisibleBlocksOnce();
    void updateViewDropsOnlyItsPages();
    void reportPageCarriesItsOwnMarks();
    void reloadingKeepsOneCache();
    void mouseToolsAndCtrlWheel();
};

void TestCompareScene::layout_data()
{
    QTest::addColumn<QList<QSize>>("pages");
    QTest::addColumn<QRect>("first");
    QTest::addColumn<QRect>("last");
    // Scroll ranges are packed as QPoint(minimum, maximum).
    QTest::addColumn<QPoint>("vRange");
    QTest::addColumn<QPoint>("hRange");
    // Across, (400 - 100) / 2 = 150. Down, 10 pixels lie before, between and after the pages: the
    // third starts at 10 + 2 * 210 = 430, and the column of 640 less the 300 visible leaves 340 to
    // scroll.
    QTest::newRow("three pages") << repeat(3, QSize(100, 200)) << QRect(QPoint(150, 10), QPoint(249, 209))
                                 << QRect(QPoint(150, 430), QPoint(249, 629)) << QPoint(0, 340) << QPoint(0, 0);
    // Shorter than the view, the page is centred both ways: (300 - 200) / 2 = 50 from the top,
    // with nothing to scroll.
    QTest::newRow("one short page is centred") << repeat(1, QSize(100, 200)) << QRect(150, 50, 100, 200)
                                               << QRect(150, 50, 100, 200) << QPoint(0, 0) << QPoint(0, 0);
    // Centring gives (400 - 600) / 2 = -100. With 10 pixels of margin on both sides 620 - 400 =
    // 220 must scroll, split evenly about 0.
    QTest::newRow("a page wider than the view") << repeat(1, QSize(600, 200)) << QRect(-100, 50, 600, 200)
                                                << QRect(-100, 50, 600, 200) << QPoint(0, 0) << QPoint(-110, 110);
}

void TestCompareScene::layout()
{
    QFETCH(QList<QSize>, pages);
    View v;
    QVERIFY(v.open(pages));
    QFETCH(QRect, first);
    QFETCH(QRect, last);
    QCOMPARE(v.scene->getPageArea(1), first);
    QCOMPARE(v.scene->getPageArea(pages.size()), last);
    QFETCH(QPoint, vRange);
    QFETCH(QPoint, hRange);
    QCOMPARE(QPoint(v.scene->verticalScrollBar()->minimum(), v.scene->verticalScrollBar()->maximum()), vRange);
    QCOMPARE(QPoint(v.scene->horizontalScrollBar()->minimum(), v.scene->horizontalScrollBar()->maximum()), hRange);
}

void TestCompareScene::lateSizesGiveAFreshLayout()
{
    // Pages 11 and 12 start at the default size: the column is long until they load.
    View v;
    QVERIFY(v.open(repeat(12, QSize(100, 40))));
    // Checked first, since the test shows nothing unless page 11 still has the default height
    // instead of its own 40.
    QCOMPARE(v.scene->getPageArea(11).height(), 1122);
    // The image is wanted only for the page load it causes; the caller owns it and deletes it.
    for (int page : {11, 12})
        delete v.doc->getPageImage(page, QRectF(0, 0, 10, 10));
    QCOMPARE(v.scene->getPageArea(12).height(), 40);
    // Keeps the rectangles reached by late loading, to compare them with those laid out again by
    // loadPageSize().
    QMap<int, QRect> late = v.d()->pageRects;
    v.d()->loadPageSize(1);
    QCOMPARE(late, v.d()->pageRects);
    // 12 pages of 40 plus a gap of 10 each, one more gap, less the viewport height: 310.
    QCOMPARE(v.scene->verticalScrollBar()->maximum(), 12 * 50 + 10 - 300);
}

void TestCompareScene::gotoPage_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("top");
    // Page 2 starts at 10 + 200 + 10 = 220. Going to its top stops at 210, which keeps the gap in
    // sight.
    QTest::newRow("page top") << QPoint(-1, -1) << 210;
    // A given point is brought to the very top instead: 220 + 30 = 250.
    QTest::newRow("page point") << QPoint(20, 30) << 250;
}

void TestCompareScene::gotoPage()
{
    View v;
    QVERIFY(v.open(repeat(3, QSize(100, 200))));
    QStringList said;
    connect(v.scene.get(), qOverload<int>(&CompareScene::currentPageChanged), this,
            [&](int p) { said << QStringLiteral("int %1").arg(p); });
    connect(v.scene.get(), qOverload<QString>(&CompareScene::currentPageChanged), this,
            [&](const QString& p) { said << QStringLiteral("text ") + p; });
    QFETCH(QPoint, pos);
    QFETCH(int, top);
    v.scene->gotoPage(2, pos);
    QCOMPARE(v.scene->verticalScrollBar()->value(), top);
    QCOMPARE(v.scene->curPageNo(), 2);
    // Both overloads fire exactly once, the number before the text.
    QCOMPARE(said, QStringList({"int 2", "text 2"}));
}

void TestCompareScene::sameScaleSaysNothing()
{
    View v;
    QVERIFY(v.open(repeat(3, QSize(100, 200))));
    // Created after loading, so signals sent while opening are not counted.
    QSignalSpy spy(v.scene.get(), &CompareScene::scaleChanged);
    v.scene->setScale(1.0f);
    QCOMPARE(spy.count(), 0);
    v.scene->setScale(2.0f);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(v.doc->getScale(), 2.0f);
    QCOMPARE(v.scene->getPageArea(1).size(), QSize(200, 400));
}

void TestCompareScene::marks_data()
{
    // Page 1 lies at (150, 10) in a 400 x 300 viewport.
    QTest::addColumn<QList<_diff_loc>>("records");
    QTest::addColumn<QList<int>>("current");
    QTest::addColumn<QRect>("row"); // x0, y, x1 - x0 wide: a pixel in it has `colour`
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QPoint>("white");
    // Page 0 matches no page, so this sets no current difference.
    const QList<int> none{0, 0, 0, 0, 0};
    // The record is page, x, y, width, height, type. Its left edge falls at 150 + 10 = 160 and row
    // 32 crosses its 5 pixels of height from y = 30; x = 175 is its middle and must stay unfilled.
    QTest::newRow("inserted outline") << QList<_diff_loc>{{1, 10, 20, 30, 5, 1}} << none << QRect(158, 32, 3, 1)
                                      << QColor(72, 127, 253) << QPoint(175, 32);
    QTest::newRow("deleted of width 0 is still outlined")
        << QList<_diff_loc>{{1, 10, 20, 0, 5, 0}} << none << QRect(158, 32, 3, 1) << QColor(230, 36, 36)
        << QPoint(175, 32);
    // The record is 2 wide and starts at 160, so a pixel coloured at 163 but not at 166 shows it
    // was widened to 4.
    QTest::newRow("current difference is 4 wide") << QList<_diff_loc>{} << QList<int>{1, 10, 20, 2, 5}
                                                  << QRect(163, 32, 1, 1) << QColor(255, 255, 55) << QPoint(166, 32);
    // The record runs from 150 - 200 = -50 to 180. The fill is sought from the page's left edge at
    // 150, and 182 lies past the right outline.
    QTest::newRow("layout fill with red outline, cut at the left")
        << QList<_diff_loc>{{1, -200, 20, 230, 5, 4}} << none << QRect(150, 32, 29, 1) << QColor(255, 255, 105)
        << QPoint(182, 32);
    QTest::newRow("layout outline") << QList<_diff_loc>{{1, -200, 20, 230, 5, 4}} << none << QRect(179, 32, 3, 1)
                                    << QColor(255, 0, 0) << QPoint(182, 32);
    // The current difference over a layout mark: ringed in a colour no mark uses, not filled again.
    const QList<_diff_loc> layout{{1, 10, 20, 30, 10, 4}};
    QTest::newRow("current layout difference keeps the mark's fill")
        << layout << QList<int>{1, 10, 20, 30, 10} << QRect(165, 35, 20, 1) << QColor(255, 255, 105) << QPoint(200, 35);
    // The mark ends at 160 + 30 = 190, so the ring is looked for just outside it.
    QTest::newRow("current difference is ringed")
        << layout << QList<int>{1, 10, 20, 30, 10} << QRect(190, 35, 2, 1) << QColor(230, 0, 230) << QPoint(200, 35);
}

void TestCompareScene::marks()
{
    QFETCH(QList<_diff_loc>, records);
    QFETCH(QList<int>, current);
    QFETCH(QRect, row);
    View v;
    QVERIFY(v.open(repeat(3, QSize(100, 200))));
    v.scene->sharedDiffArea(&records);
    v.scene->setDiffLoc(current[0], current[1], current[2], current[3], current[4]);
    // Grabbing paints at once, so the marks set above are in the image without waiting for an
    // event loop.
    const QImage shot = v.shot();
    QFETCH(QColor, colour);
    QFETCH(QPoint, white);
    QVERIFY2(rowHas(shot, row.left(), row.right(), row.top(), colour.rgb()), "mark colour missing");
    QCOMPARE(QColor(shot.pixel(white)), QColor(Qt::white));
}

void TestCompareScene::rendersOnlyVisibleBlocksOnce()
{
    View v;
    QVERIFY(v.open({QSize(2500, 800)}));
    // Centring gives (400 - 2500) / 2 = -1050, so the view shows page x from 1050 to 1450. That
    // lies wholly in the second block, which spans 1000 to 2000.
    QCOMPARE(v.scene->getPageArea(1).left() - v.scene->horizontalScrollBar()->value(), -1050);
    QCOMPARE(v.cache()->pageBlocks(1), QList<int>{2});
    QCOMPARE(v.cache()->block(1, 2)->unitRect, QRectF(1000, 0, 1000, 800));
    const qint64 key = v.blockKey(1, 2);
    // Asking again for an unchanged view must add no block and replace no pixmap.
    v.d()->postRenderTask(false);
    QCOMPARE(v.cache()->count(), 1);
    QCOMPARE(v.blockKey(1, 2), key);
}

void TestCompareScene::updateViewDropsOnlyItsPages()
{
    View v;
    QVERIFY(v.open(repeat(5, QSize(100, 40))));
    QList<qint64> before;
    for (int page = 1; page <= 5; ++page) {
        before << v.blockKey(page, 1);
        // All five pages fit, as 5 * 50 + 10 = 260 is under 300. A missing block would give 0 and
        // make the later comparison meaningless.
        QVERIFY(before.last() != 0);
    }
    // Pages 1 to 3 must get new pixmaps, while 4 and 5 keep theirs.
    v.d()->updateView(0, 3);
    for (int page = 1; page <= 5; ++page)
        QCOMPARE(v.blockKey(page, 1) == before[page - 1], page > 3);
}

void TestCompareScene::reportPageCarriesItsOwnMarks()
{
    View v;
    QVERIFY(v.open(repeat(3, QSize(100, 200))));
    QList<_diff_loc> records{{1, 40, 60, 20, 5, 0}, {2, 10, 20, 30, 5, 1}};
    v.scene->sharedDiffArea(&records);
    v.scene->setDiffLoc(2, 40, 100, 10, 5);
    v.scene->gotoPage(2, QPoint(-1, -1));
    // The caller owns the returned image. Its coordinates are the page's own, without the viewport
    // offset of (150, 10).
    std::unique_ptr<QImage> page(v.scene->getDiffPage(2));
    QVERIFY(page);
    const QImage image = page->convertToFormat(QImage::Format_RGB32);
    QVERIFY(rowHas(image, 8, 10, 22, qRgb(72, 127, 253)));
    // Where page 1's record would show if it leaked into the image of page 2.
    QVERIFY(!rowHas(image, 37, 62, 62, qRgb(230, 36, 36)));
    // Inside the current difference at (40, 100): it is shown on screen but left out of the report
    // image.
    QCOMPARE(QColor(image.pixel(44, 102)), QColor(Qt::white));
}

void TestCompareScene::reloadingKeepsOneCache()
{
    View v;
    QVERIFY(v.open(repeat(2, QSize(100, 200))));
    for (int i = 0; i < 10; ++i)
        v.scene->loadDoc(v.doc.get());
    QCOMPARE(v.scene->findChildren<FVDocViewPageCached*>().size(), 1);
    v.scene->close(v.doc.get());
    // Closing drops the private object; the public calls below must still answer, with -1 and
    // null.
    QVERIFY(!v.scene->d_func());
    QCOMPARE(v.scene->curPageNo(), -1);
    QVERIFY(!v.scene->getDiffPage(1));
}

void TestCompareScene::mouseToolsAndCtrlWheel()
{
    View v;
    QVERIFY(v.open(repeat(3, QSize(100, 200))));
    QWidget* port = v.scene->viewport();
    v.scene->setTool(CompareScene::ToolHover);
    // (50, 50) is left of the page, which starts at 150. A plain move there turns the hover tool
    // into the move tool.
    mouse(port, QEvent::MouseMove, QPoint(50, 50), Qt::NoButton);
    QCOMPARE(v.scene->tool(), int(CompareScene::ToolMove));

    mouse(port, QEvent::MouseButtonPress, QPoint(0, 0));
    mouse(port, QEvent::MouseMove, QPoint(0, -40));
    QCOMPARE(v.scene->verticalScrollBar()->value(), 0); // a press at (0, 0) starts no drag
    mouse(port, QEvent::MouseButtonRelease, QPoint(0, -40), Qt::NoButton);
    mouse(port, QEvent::MouseButtonPress, QPoint(100, 100));
    // Dragging up by 40 scrolls down by 40.
    mouse(port, QEvent::MouseMove, QPoint(100, 60));
    QCOMPARE(v.scene->verticalScrollBar()->value(), 40);
    mouse(port, QEvent::MouseButtonRelease, QPoint(100, 60), Qt::NoButton);

    // An angle of 120 is one wheel notch; with Ctrl held it zooms by a tenth, from 1.0 to 1.1, in
    // free zoom mode 0.
    QWheelEvent wheel(QPointF(50, 50), port->mapToGlobal(QPoint(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(port, &wheel);
    QCOMPARE(v.scene->zoomMode(), 0);
    QCOMPARE(v.scene->getScale(), 1.1f);
}

QTEST_MAIN(TestCompareScene)
#include "tst_comparescene.moc"
