// The package page view's layout, zoom and navigation, driven as the window and the user do.

#include "OpgViewFixture.h"

#include <QApplication>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

using namespace OpgViewTest;

namespace {

const int G = 10; // the gap between pages at 96 dpi

// Gives one entry per page, so the length of the list is also the page count of the package built
// from it.
QList<QSize> repeat(int count, const QSize& size)
{
    return QList<QSize>() << QVector<QSize>(count, size).toList();
}

// Sends the event straight to the viewport. sendEvent returns after the event is handled, so the
// caller can check the scale at once. delta is a vertical angle in eighths of a degree: 120 is one
// notch of an ordinary wheel, and a positive value zooms in.
void ctrlWheel(OPGScene* scene, int delta)
{
    const QPoint at(100, 100);
    QWheelEvent event(at, scene->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scene->viewport(), &event);
}

}

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the test it
// is named after, which then runs once per row. The tests build their own View, so scroll
// position, scale and loaded page sizes do not carry over between them. The expected numbers
// assume a viewport of 800 by 600.
class TestOpgScene : public QObject
{
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void gotoPoint();
    void pageUnderPosition_data();
    void pageUnderPosition();
    void setScaleKeepsTopLeft();
    void zoomModes_data();
    void zoomModes();
    void ctrlWheelClamps_data();
    void ctrlWheelClamps();
    void noPages();
    void currentPageSignals();
    void laterPagesSizedWhenLoaded();
    void passFromLoadedPageMatchesFreshLayout();
};

// Ranges are carried as QPoint(minimum, maximum). The small page is left (800 - 400) / 2 = 200 and
// (600 - 300) / 2 = 150 from the viewport's edges. The wide page starts at (800 - 1600) / 2 =
// -400, so its horizontal range is -410 to 410. The two tall pages scroll from 0 to 2 * 1010 + 10
// - 600 = 1430.
void TestOpgScene::layout_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<QRect>("firstPage");
    QTest::addColumn<QPoint>("vRange");
    QTest::addColumn<QPoint>("hRange");
    QTest::addColumn<int>("hAfterGoto");

    // Centred both ways; nothing to scroll.
    QTest::newRow("small page") << QList<QSize>{QSize(400, 300)} << QRect(200, 150, 400, 300) << QPoint(0, 0)
                                << QPoint(0, 0) << 0;
    // Wider than the viewport: scrollable with a gap on both sides, going to it shows its left edge.
    QTest::newRow("wide page") << QList<QSize>{QSize(1600, 300)} << QRect(-400, 150, 1600, 300) << QPoint(0, 0)
                               << QPoint(-400 - G, -400 - G + 1600 + 2 * G - 800) << -400;
    // Taller than the viewport: from the top with a gap, a gap below the last page.
    QTest::newRow("two tall pages") << repeat(2, QSize(400, 1000)) << QRect(200, G, 400, 1000)
                                    << QPoint(0, 2 * (G + 1000) + G - 600) << QPoint(0, 0) << 0;
}

void TestOpgScene::layout()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(QRect, firstPage);
    QFETCH(QPoint, vRange);
    QFETCH(QPoint, hRange);
    QFETCH(int, hAfterGoto);
    View view;
    QVERIFY(view.open(packageOfSizes(sizes)));
    QCOMPARE(view.scene->getPageArea(1), firstPage);
    QCOMPARE(QPoint(view.v()->minimum(), view.v()->maximum()), vRange);
    QCOMPARE(QPoint(view.h()->minimum(), view.h()->maximum()), hRange);
    // The point (-1, -1) names no spot on the page and leaves the position to the view. For the
    // wide page that is the page's edge at -400, not the bar's minimum of -410, which would show
    // the gap.
    view.scene->gotoPage(1, QPoint(-1, -1));
    QCOMPARE(view.h()->value(), hAfterGoto);
    // getPageArea does not depend on the scroll position, so moving the bars must leave the page's
    // area where it was.
    QCOMPARE(view.scene->getPageArea(1).left() - view.h()->value(), firstPage.left() - hAfterGoto);
}

// Page 2 starts at (-200, 1020), so its point (100, 200) puts the bars at -100 and 1220. Both
// values lie inside the scroll ranges; beyond them the bars would clamp and the corner would show
// another point.
void TestOpgScene::gotoPoint()
{
    View view;
    QVERIFY(view.open(packageOfSizes(repeat(3, QSize(1200, 1000)))));
    const QRect second = view.scene->getPageArea(2);
    view.scene->gotoPage(2, QPoint(100, 200));
    // The point of page 2 is at the viewport's top-left corner.
    QCOMPARE(QPoint(view.h()->value(), view.v()->value()), second.topLeft() + QPoint(100, 200));
    QCOMPARE(view.scene->getPageNoByPos(QPoint(0, 0)), 2);
    QCOMPARE(view.scene->curPageNo(), 2);
    // Out of range: nothing moves.
    view.scene->gotoPage(4, QPoint(-1, -1));
    view.scene->gotoPage(0, QPoint(-1, -1));
    QCOMPARE(view.v()->value(), second.top() + 200);
}

// The pages are centred at x 200 to 599; page 1 covers y 10 to 1009 and page 2 starts at 1020. So
// y 1015 is in the gap, 1021 is on page 2, and x 100 is left of the page. The result 0 means no
// page. Two rows lie below the 600 high viewport, so the lookup must also work for positions out
// of view.
void TestOpgScene::pageUnderPosition_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("page");
    QTest::newRow("on page 1") << QPoint(400, 100) << 1;
    QTest::newRow("gap above page 2") << QPoint(400, G + 1000 + 5) << 0;
    QTest::newRow("on page 2") << QPoint(400, 2 * G + 1000 + 1) << 2;
    QTest::newRow("beside page 1") << QPoint(100, 100) << 0;
    QTest::newRow("top margin") << QPoint(400, 5) << 0;
}

void TestOpgScene::pageUnderPosition()
{
    QFETCH(QPoint, pos);
    QFETCH(int, page);
    View view;
    QVERIFY(view.open(packageOfSizes(repeat(3, QSize(400, 1000)))));
    QCOMPARE(view.scene->getPageNoByPos(pos), page);
}

void TestOpgScene::setScaleKeepsTopLeft()
{
    View view;
    QVERIFY(view.open(packageOfSizes(repeat(4, QSize(1200, 1000)))));
    // The pages must be large enough for these values, since a scroll bar clamps what is outside
    // its range. Both values are then expected to double with the scale.
    view.v()->setValue(500);
    view.h()->setValue(100);
    QSignalSpy scaleSpy(view.scene.get(), &OPGScene::scaleChanged);
    view.scene->setScale(2.0f);
    QCOMPARE(view.v()->value(), 1000);
    QCOMPARE(view.h()->value(), 200);
    QCOMPARE(scaleSpy.count(), 1);
    QCOMPARE(view.scene->getPageArea(2).size(), QSize(2400, 2000));
    // The same scale again changes nothing.
    view.scene->setScale(2.0f);
    QCOMPARE(scaleSpy.count(), 1);
}

// Fit page takes the smaller ratio: 780 / 400 = 1.95 for the width against 580 / 300 = 1.93 for
// the height, hence the same result as fit height. A page 9000 wide would need 780 / 9000 = 0.087,
// which is raised to the minimum of 0.1.
void TestOpgScene::zoomModes_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("scale");
    QTest::newRow("actual") << QSize(400, 300) << 1 << 1.0f;
    QTest::newRow("fit width") << QSize(400, 300) << 2 << float(800 - 2 * G) / 400;
    QTest::newRow("fit height") << QSize(400, 300) << 3 << float(600 - 2 * G) / 300;
    QTest::newRow("fit page") << QSize(400, 300) << 4 << float(600 - 2 * G) / 300;
    QTest::newRow("fit width floor") << QSize(9000, 300) << 2 << 0.1f;
    QTest::newRow("custom keeps the scale") << QSize(400, 300) << 0 << 1.5f;
}

void TestOpgScene::zoomModes()
{
    QFETCH(QSize, page);
    QFETCH(int, mode);
    QFETCH(float, scale);
    View view;
    QVERIFY(view.open(packageOfSizes({page})));
    // No other row expects 1.5, so a mode that fails to rescale is noticed, and the custom row has
    // a scale to keep. It is set before the spy exists, so that just the signals of changeZoomMode
    // are counted.
    view.scene->setScale(1.5f);
    QSignalSpy spy(view.scene.get(), &OPGScene::zoomModeChanged);
    view.scene->changeZoomMode(mode);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(view.scene->zoomMode(), mode);
    QCOMPARE(view.scene->getScale(), scale);
}

// With a step of 0.1 per notch, 0.15 would fall to 0.05 and is held at 0.1, while 63.95 would
// reach 64.05 and is held at 64.
void TestOpgScene::ctrlWheelClamps_data()
{
    QTest::addColumn<float>("start");
    QTest::addColumn<int>("delta");
    QTest::addColumn<float>("result");
    QTest::newRow("down to the floor") << 0.15f << -120 << 0.1f;
    QTest::newRow("stays at the floor") << 0.1f << -120 << 0.1f;
    QTest::newRow("up to the ceiling") << 63.95f << 120 << 64.0f;
    QTest::newRow("one step up") << 1.0f << 120 << 1.1f;
}

void TestOpgScene::ctrlWheelClamps()
{
    QFETCH(float, start);
    QFETCH(int, delta);
    QFETCH(float, result);
    View view;
    QVERIFY(view.open(packageOfSizes({QSize(40, 30)})));
    // Starting from a fitted mode gives the last check a meaning: the mode must have become custom
    // by the time the wheel has turned.
    view.scene->changeZoomMode(OPGScene::ZoomFitWidth);
    view.scene->setScale(start);
    ctrlWheel(view.scene.get(), delta);
    // QCOMPARE compares floats with a small relative tolerance, so rounding in the step does not
    // matter.
    QCOMPARE(view.scene->getScale(), result);
    QCOMPARE(view.scene->zoomMode(), int(OPGScene::ZoomCustom));
}

void TestOpgScene::noPages()
{
    View view;
    QVERIFY(view.open(OpgDocTest::makePackage(QString(), {})));
    QCOMPARE(view.doc.pageCount(), 0);
    QCOMPARE(view.scene->curPageNo(), 0);
    QSignalSpy spy(view.scene.get(), qOverload<int>(&OPGScene::currentPageChanged));
    // The size has to differ from the current one, or no resize event would be sent and the silent
    // spy would prove nothing.
    view.scene->resize(view.scene->size() + QSize(10, 10));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(view.scene->getPageNoByPos(QPoint(10, 10)), 0);
}

void TestOpgScene::currentPageSignals()
{
    View view;
    QVERIFY(view.open(packageOfSizes(repeat(3, QSize(400, 1000)))));
    QCOMPARE(view.scene->curPageNo(), 1);
    QStringList order;
    // The signal is overloaded, so each connection picks its signature with qOverload. Both
    // lambdas append to one list, which records the order of the signals as well as their number.
    connect(view.scene.get(), qOverload<int>(&OPGScene::currentPageChanged), this,
            [&](int page) { order << QStringLiteral("int %1").arg(page); });
    connect(view.scene.get(), qOverload<QString>(&OPGScene::currentPageChanged), this,
            [&](const QString& page) { order << QStringLiteral("text ") + page; });
    // The middle of the viewport just before and then past the boundary of pages 1 and 2.
    const int boundary = view.scene->getPageArea(2).top();
    // Page 2 starts at 1020, so this sets the bar to 660 and the middle to 960, still on page 1.
    // The next value, 770, puts the middle at 1070 on page 2; at 780 the page is the same and no
    // signal may follow.
    view.v()->setValue(boundary - 300 - G - 50);
    QCOMPARE(order, QStringList());
    view.v()->setValue(boundary - 300 + 50);
    QCOMPARE(order, (QStringList{QStringLiteral("int 2"), QStringLiteral("text 2")}));
    view.v()->setValue(boundary - 300 + 60);
    QCOMPARE(order.size(), 2);
}

void TestOpgScene::laterPagesSizedWhenLoaded()
{
    // Ten pages come first so that pages 11 and 12 are still unread after opening. Going to page
    // 11 brings in page 12 too, as 200 + 10 + 200 fits in the viewport.
    QList<QSize> sizes = repeat(10, QSize(400, 1000));
    sizes << QSize(600, 200) << QSize(600, 200);
    View view;
    QVERIFY(view.open(packageOfSizes(sizes)));
    // Not read yet: the default size.
    QCOMPARE(view.scene->getPageArea(11).size(), QSize(793, 1122));
    view.scene->gotoPage(11, QPoint(-1, -1));
    QCOMPARE(view.scene->getPageArea(11).size(), QSize(600, 200));
    QCOMPARE(view.scene->getPageArea(12).size(), QSize(600, 200));
    // bottom() is the last row inside the rectangle, hence the 1 before the gap. Page 12 must have
    // moved up when page 11 shrank from its default height.
    QCOMPARE(view.scene->getPageArea(12).top(), view.scene->getPageArea(11).bottom() + 1 + G);
}

void TestOpgScene::passFromLoadedPageMatchesFreshLayout()
{
    QList<QSize> sizes = repeat(10, QSize(96, 192));
    sizes << QSize(300, 100) << QSize(300, 100);
    View view;
    QVERIFY(view.open(packageOfSizes(sizes)));
    // At this scale 96 by 192 becomes 9.6 by 19.2. Such fractions would expose a layout resumed
    // part way that rounds or adds up differently from one started at page 1.
    view.scene->setScale(0.1f);
    // All twelve pages are visible now; the last two were loaded while they were drawn.
    QCOMPARE(view.scene->getPageArea(12).size(), QSize(30, 10));
    QList<QRect> afterLoads;
    for (int p = 1; p <= 12; ++p)
        afterLoads << view.scene->getPageArea(p);
    view.scene->reset(); // a fresh pass from page 1 over the same sizes
    for (int p = 1; p <= 12; ++p)
        QCOMPARE(view.scene->getPageArea(p), afterLoads.at(p - 1));
}

// Supplies a main function with the QApplication that widgets need. The moc output is included
// after it because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestOpgScene)
#include "tst_opgscene.moc"
