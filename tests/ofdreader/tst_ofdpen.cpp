// Pen handwriting on the OFD page view: strokes through the pen worker become one handwriting
// annotation per batch, on their own page, and the preview follows the pen.
#include "FVDocAnnotManager.h"
#include "FVDocument.h"
#include "FVFixedDocViewScene.h"
#include "HWWacom.h"
#include "fixdoc/fixdocument.h"
#include "ofdbuilder.h"
#include "settle.h"

#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QtTest>

namespace {

// A worker that writes down every engine call; with move-tos to report it stands in for the
// engine's outline (offsets in viewport pixels) instead of asking the engine.
class RecordingWacom : public HWWacom
{
public:
    using HWWacom::HWWacom;
    QStringList calls;
    QList<QPointF> report;

protected:
    void engineDown(float x, float y, float p) override
    {
        calls << QStringLiteral("down %1 %2 %3").arg(x).arg(y).arg(p);
        HWWacom::engineDown(x, y, p);
    }
    void engineMove(float x, float y, float p, int r) override
    {
        calls << QStringLiteral("move %1 %2 %3 %4").arg(x).arg(y).arg(p).arg(r);
        HWWacom::engineMove(x, y, p, r);
    }
    void engineUp(float x, float y, float p, int r) override
    {
        calls << QStringLiteral("up %1 %2 %3 %4").arg(x).arg(y).arg(p).arg(r);
        HWWacom::engineUp(x, y, p, r);
    }
    void engineInvalidate() override
    {
        calls << QStringLiteral("invalidate");
        if (report.isEmpty()) {
            HWWacom::engineInvalidate();
            return;
        }
        onCustomPreparePath();
        for (const QPointF& p : report)
            onCustomAddMoveTo(float(p.x()), float(p.y()));
        onCustomFillPath();
    }
};

QString pointCall(const char* verb, const QPoint& p, double pressure, bool reserved = true)
{
    QString s = QStringLiteral("%1 %2 %3 %4").arg(QLatin1String(verb)).arg(p.x()).arg(p.y()).arg(pressure);
    return reserved ? s + QStringLiteral(" 0") : s;
}

} // namespace

class TestOfdPen : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void strokeBecomesOneAnnotation();
    void mousePressures();
    void everyMoveKeptWhileDrawing();
    void engineFeed_data();
    void engineFeed();
    void recordedOutline_data();
    void recordedOutline();
    void commitBox_data();
    void commitBox();
    void rightPressEndsTool_data();
    void rightPressEndsTool();
    void pressOnOtherPageCommitsFirst();
    void finishTimer();
    void replay_data();
    void replay();
    void replayCommitsHeldStrokesFirst();
    void wheelBlockedWhileHeld();
    void previewInsidePageAndCleared();
    void noDocumentNoDrawing();
    void settling_data();
    void settling();
    void passesFoldWhileHeld();
    void grownPreviewEqualsOnePass();
    void clearAndDestroyDuringPasses();

private:
    // Viewport point at (dx, dy) view pixels from page `page`'s shown top left.
    QPoint at(int page, int dx, int dy) const;
    void stroke(const QList<QPoint>& pts);
    QList<fixdoc::Annotation> annots(int page) const;

    FVDocument* m_doc = nullptr;
    FVFixedDocViewScene* m_view = nullptr;
    stAnnotation m_pen;
};

void TestOfdPen::init()
{
    OfdBuilder b;
    for (int i = 0; i < 3; ++i)
        b.addPage(QString(), QSizeF(100, 80));
    m_doc = new FVDocument;
    QString error;
    QVERIFY2(m_doc->loadData(b.build(), QStringLiteral("p.ofd"), &error), qPrintable(error));
    m_pen = stAnnotation();
    m_pen.type = 11;
    m_pen.lineWidth = 2;
    m_pen.opacity = 100;
    m_pen.penColor = QColor(255, 0, 0);
    m_doc->getAnnotManager()->setAnnotationArg(&m_pen);
    m_view = new FVFixedDocViewScene(nullptr, nullptr, nullptr);
    m_view->resize(700, 900);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    m_view->loadDoc(m_doc);
    // The pages settle (scroll bars shown, pages centred) before the pen writes in viewport pixels.
    QTRY_VERIFY(!m_view->isRendering());
    m_view->setTool(5);
    QVERIFY(m_view->isHandWritingMode());
}

void TestOfdPen::cleanup()
{
    delete m_view;
    m_view = nullptr;
    delete m_doc;
    m_doc = nullptr;
}

QPoint TestOfdPen::at(int page, int dx, int dy) const
{
    const QRect a = m_view->getPageArea(page);
    return QPoint(a.left() - m_view->horizontalScrollBar()->value() + dx,
                  a.top() - m_view->verticalScrollBar()->value() + dy);
}

void TestOfdPen::stroke(const QList<QPoint>& pts)
{
    QWidget* vp = m_view->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, pts.first());
    for (int i = 1; i < pts.size(); ++i) {
        QMouseEvent move(QEvent::MouseMove, pts[i], Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &move);
    }
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, pts.last());
}

QList<fixdoc::Annotation> TestOfdPen::annots(int page) const
{
    return m_doc->engine()->annotations(page);
}

void TestOfdPen::strokeBecomesOneAnnotation()
{
    const QPoint a = at(1, 40, 40), b = at(1, 120, 60), c = at(1, 200, 45);
    stroke({a, b, c});
    stroke({at(1, 40, 100), at(1, 200, 110)});
    QVERIFY(m_view->wacom()->isHandWriting());
    QVERIFY(annots(1).isEmpty()); // held until the finish timer
    QTRY_COMPARE_WITH_TIMEOUT(annots(1).size(), 1, 3000);
    QVERIFY(!m_view->wacom()->isHandWriting());
    const fixdoc::Annotation an = annots(1).first();
    // The annotation covers the drawn points in page units.
    for (const QPoint& p : {a, b, c})
        QVERIFY(an.boundary.contains(m_view->clientViewPosTophysicalPagePos(1, p)));
    QVERIFY(an.boundary.width() < m_view->clientViewPosTophysicalPagePos(1, at(1, 230, 0)).x());
}

void TestOfdPen::mousePressures()
{
    // A mouse press draws at half pressure: a press and release alone still gives a dot.
    stroke({at(1, 50, 50)});
    const QString text = m_view->wacom()->pathToString();
    QVERIFY(text.startsWith(QStringLiteral("M ")));
    QVERIFY(text.contains(QStringLiteral(" B ")));
    // After a tablet event the mouse changes nothing.
    m_view->wacom()->clear();
    QTabletEvent t(QEvent::TabletMove, QPointF(at(1, 60, 60)), QPointF(), QTabletEvent::Stylus, QTabletEvent::Pen, 0.5,
                   0, 0, 0, 0, 0, Qt::NoModifier, 1, Qt::NoButton, Qt::NoButton);
    m_view->wacom()->tabletEvent(&t);
    stroke({at(1, 70, 70), at(1, 90, 90)});
    QVERIFY(!m_view->wacom()->isHandWriting());
    QVERIFY(m_view->wacom()->pathToString().isEmpty());
}

// Moves that queue up while the program is busy are not merged into one during a stroke, so
// that its turns are kept; afterwards the program merges them again.
void TestOfdPen::everyMoveKeptWhileDrawing()
{
    // Merging is X's default; the offscreen platform has none.
    const bool before = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, true);
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, at(1, 40, 40));
    const bool during = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, at(1, 60, 40));
    const bool after = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, before);
    QVERIFY(!during);
    QVERIFY(after);
}

void TestOfdPen::engineFeed_data()
{
    QTest::addColumn<bool>("tablet");
    QTest::addColumn<QList<double>>("pressures"); // press, two moves, release
    QTest::newRow("mouse") << false << QList<double>{0.5, 1.0, 1.0, 0.0};
    QTest::newRow("tablet") << true << QList<double>{0.25, 0.75, 0.5, 0.125};
}

// Every move feeds the whole stroke again, and the release adds the release point with its own
// pressure; the engine reports the outline inside each invalidate.
void TestOfdPen::engineFeed()
{
    QFETCH(bool, tablet);
    QFETCH(QList<double>, pressures);
    RecordingWacom w(m_view);
    const QList<QPoint> pts = {at(1, 30, 30), at(1, 60, 35), at(1, 90, 50), at(1, 95, 52)};
    const QEvent::Type tabletTypes[] = {QEvent::TabletPress, QEvent::TabletMove, QEvent::TabletMove,
                                        QEvent::TabletRelease};
    const QEvent::Type mouseTypes[] = {QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::MouseMove,
                                       QEvent::MouseButtonRelease};
    for (int i = 0; i < 4; ++i) {
        if (tablet) {
            QTabletEvent t(tabletTypes[i], QPointF(pts[i]), QPointF(), QTabletEvent::Stylus, QTabletEvent::Pen,
                           pressures[i], 0, 0, 0, 0, 0, Qt::NoModifier, 1, Qt::LeftButton, Qt::LeftButton);
            w.tabletEvent(&t);
            continue;
        }
        QMouseEvent m(mouseTypes[i], QPointF(pts[i]), Qt::LeftButton, i == 3 ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        if (i == 0)
            w.mousePressEvent(&m);
        else if (i == 3)
            w.mouseReleaseEvent(&m);
        else
            w.mouseMoveEvent(&m);
    }
    const QString down = pointCall("down", pts[0], pressures[0], false);
    const QString m1 = pointCall("move", pts[1], pressures[1]), m2 = pointCall("move", pts[2], pressures[2]);
    const QStringList expected = {down, m1, "invalidate", down, m1, m2, "invalidate",
                                  down, m1, m2, pointCall("up", pts[3], pressures[3]), "invalidate"};
    QCOMPARE(w.calls, expected);
    QVERIFY(w.pathToString().startsWith(QStringLiteral("M ")));
    if (tablet) {
        // Once a tablet spoke, the mouse events Qt makes up from it change nothing.
        w.calls.clear();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(pts[0]), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, QPointF(pts[1]), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pts[1]), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        w.mousePressEvent(&press);
        w.mouseMoveEvent(&move);
        w.mouseReleaseEvent(&release);
        QVERIFY(w.calls.isEmpty());
    }
}

void TestOfdPen::recordedOutline_data()
{
    QTest::addColumn<bool>("onPage"); // offsets from the page's shown top left, else viewport pixels
    QTest::addColumn<QList<QPointF>>("moveTos");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("box");
    QTest::newRow("fractional move-to") << true << QList<QPointF>{{12.5, 7.25}}
                                        << QStringLiteral("M 3.30729 1.91823 ") << QRect(12, 7, 1, 1);
    QTest::newRow("two move-tos") << true << QList<QPointF>{{12.5, 7.25}, {48, 9.6}}
                                  << QStringLiteral("M 3.30729 1.91823 M 12.7 2.54 ") << QRect(12, 7, 37, 3);
    // The viewport's edge is a coordinate like any other.
    QTest::newRow("viewport edge") << false << QList<QPointF>{{0, 30}, {40, 0}} << QString()
                                   << QRect(QPoint(0, 0), QPoint(40, 30));
}

// Only the release's outline is recorded: move-tos become "M x y " in page units and count for the box.
void TestOfdPen::recordedOutline()
{
    QFETCH(bool, onPage);
    QFETCH(QList<QPointF>, moveTos);
    QFETCH(QString, text);
    QFETCH(QRect, box);
    // 96 dpi: one page unit (mm) is 96 / 25.4 pixels.
    m_doc->setScale(float(96 / 25.4));
    QTRY_VERIFY(!m_view->isRendering());
    RecordingWacom w(m_view);
    const QPoint origin = onPage ? at(1, 0, 0) : QPoint();
    for (const QPointF& p : moveTos)
        w.report << p + QPointF(origin);
    w.handlePressEvent(at(1, 30, 30), 0.5f);
    w.handleMoveEvent(at(1, 40, 30), 1.0f);
    QVERIFY(w.pathToString().isEmpty());
    w.handleReleaseEvent(at(1, 40, 30), 0.0f);
    if (onPage)
        QCOMPARE(w.pathToString(), text);
    QCOMPARE(w.pathRect(), box.translated(origin));
}

void TestOfdPen::commitBox_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("scroll");  // view pixels the pages move between the strokes and the commit
    QTest::addColumn<double>("zoom"); // the same, a zoom
    QTest::newRow("pages still") << 0 << 0 << 1.0;
    QTest::newRow("scrolled before the commit") << 0 << 60 << 1.0;
    QTest::newRow("zoomed before the commit") << 0 << 0 << 1.5;
    QTest::newRow("view turned") << 90 << 0 << 1.0;
}

// The annotation's box holds every stroke it keeps, and no more than the pen's room around
// them, however the pages moved while the strokes were held.
void TestOfdPen::commitBox()
{
    QFETCH(int, rotation);
    QFETCH(int, scroll);
    QFETCH(double, zoom);
    m_doc->setScale(5);
    if (rotation)
        m_doc->setRotate(rotation);
    QTRY_VERIFY(!m_view->isRendering());
    QVERIFY(m_view->verticalScrollBar()->maximum() > scroll);
    const QList<QPoint> pts{at(1, 40, 40), at(1, 120, 90), at(1, 200, 45)};
    QList<QPointF> drawn;
    for (const QPoint& p : pts)
        drawn << m_view->clientViewPosTophysicalPagePos(1, p);
    stroke(pts);
    QVERIFY(annots(1).isEmpty());
    if (scroll)
        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value() + scroll);
    if (zoom != 1)
        m_doc->setScale(float(5 * zoom));
    QTRY_COMPARE_WITH_TIMEOUT(annots(1).size(), 1, 5000);
    const fixdoc::Annotation an = annots(1).first();
    QPainterPath ink;
    for (const QPainterPath& p : an.appearance.paths)
        ink.addPath(p.translated(an.boundary.topLeft()));
    const QRectF inkBox = ink.boundingRect();
    const QString state = QStringLiteral("box %1 %2 %3x%4, strokes %5 %6 %7x%8")
                              .arg(an.boundary.x())
                              .arg(an.boundary.y())
                              .arg(an.boundary.width())
                              .arg(an.boundary.height())
                              .arg(inkBox.x())
                              .arg(inkBox.y())
                              .arg(inkBox.width())
                              .arg(inkBox.height());
    for (const QPointF& p : drawn)
        QVERIFY2(ink.intersects(QRectF(p - QPointF(0.5, 0.5), QSizeF(1, 1))), qPrintable(state));
    QVERIFY2(an.boundary.contains(inkBox), qPrintable(state));
    const double room = m_pen.lineWidth + 0.5;
    QVERIFY2(inkBox.adjusted(-room, -room, room, room).contains(an.boundary), qPrintable(state));
}

void TestOfdPen::rightPressEndsTool_data()
{
    QTest::addColumn<bool>("withStroke");
    QTest::newRow("after a stroke") << true;
    QTest::newRow("before any stroke") << false;
}

void TestOfdPen::rightPressEndsTool()
{
    QFETCH(bool, withStroke);
    QSignalSpy finished(m_view, &FVDocViewScene::annotFinished);
    int clearedFirst = -1;
    quint64 repaintsAtSignal = 0, repaintsAfterCommit = 0;
    connect(m_view, &FVDocViewScene::annotFinished, this, [&] {
        clearedFirst = m_view->wacom()->pathToString().isEmpty() ? 1 : 0;
        repaintsAtSignal = m_view->viewGeneration();
    });
    // Runs right after the view's own commit slot, connected first.
    connect(m_view->wacom(), &HWWacom::wacomFinished, this,
            [&] { repaintsAfterCommit = m_view->viewGeneration(); });
    if (withStroke) {
        QWidget* vp = m_view->viewport();
        QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, at(1, 40, 40));
        QMouseEvent move(QEvent::MouseMove, at(1, 140, 60), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &move);
    }
    QTest::mousePress(m_view->viewport(), Qt::RightButton, Qt::NoModifier, at(1, 140, 60));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 3000);
    QCOMPARE(clearedFirst, 1);
    // The page is redrawn after the signal, once, and only when something was committed.
    QCOMPARE(repaintsAfterCommit - repaintsAtSignal, quint64(withStroke ? 1 : 0));
    QCOMPARE(annots(1).size(), withStroke ? 1 : 0); // an empty batch adds nothing
    // No second report: none pending on the finish timer nor among the posted events.
    auto* timer = m_view->wacom()->findChild<QTimer*>(QStringLiteral("finishTimer"));
    QVERIFY(timer && !timer->isActive());
    fvSettle();
    QCOMPARE(finished.count(), 1);
}

void TestOfdPen::pressOnOtherPageCommitsFirst()
{
    stroke({at(1, 40, 40), at(1, 100, 50)});
    m_view->verticalScrollBar()->setValue(m_view->getPageArea(2).top() - 20);
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, at(2, 40, 40));
    QCOMPARE(annots(1).size(), 1);
    QCOMPARE(m_view->wacom()->pageNo(), 2);
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, at(2, 60, 40));
    QTRY_COMPARE_WITH_TIMEOUT(annots(2).size(), 1, 3000);
    QCOMPARE(annots(1).size(), 1);
}

void TestOfdPen::finishTimer()
{
    QSignalSpy spy(m_view->wacom(), &HWWacom::wacomFinished);
    auto* timer = m_view->wacom()->findChild<QTimer*>(QStringLiteral("finishTimer"));
    QVERIFY(timer);
    stroke({at(1, 40, 40), at(1, 100, 50)});
    // The release starts the wait for a further stroke (no event has run since: it cannot be over).
    QVERIFY(timer->isActive());
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, at(1, 50, 80));
    // The press stopped the wait: however long the second stroke takes, the first waits for it.
    QVERIFY(!timer->isActive());
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, at(1, 90, 80));
    QVERIFY(timer->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 3000);
    QCOMPARE(annots(1).size(), 1); // both strokes in one annotation
}

void TestOfdPen::replay_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("xNum");
    QTest::addColumn<int>("xDen");
    QTest::addColumn<QString>("points");
    QTest::addColumn<bool>("result");
    QTest::newRow("one point") << 2 << 0 << 0 << "10,20,50" << true;
    QTest::newRow("scaled line") << 2 << 200 << 100 << "10,20,50;30,40,100;;1,2" << true;
    QTest::newRow("no valid item") << 2 << 0 << 0 << "1,2;3,4,5,6;" << false;
    QTest::newRow("page 0") << 0 << 0 << 0 << "10,20,50" << false;
    QTest::newRow("zero source size") << 2 << 200 << 0 << "10,20,50" << false;
}

void TestOfdPen::replay()
{
    QFETCH(int, page);
    QFETCH(int, xNum);
    QFETCH(int, xDen);
    QFETCH(QString, points);
    QFETCH(bool, result);
    QCOMPARE(m_view->insertHandWriting(page, 10, 20, xNum, 0, xDen, 0, 3, points), result);
    // Committed before the call returns.
    QCOMPARE(annots(2).size(), result ? 1 : 0);
    QVERIFY(!m_view->wacom()->isHandWriting());
    if (result) {
        const QPointF origin = m_view->clientViewPosTophysicalPagePos(2, at(2, 10 + 10 * (xNum ? 2 : 1), 40));
        QVERIFY(annots(2).first().boundary.contains(origin));
    }
}

void TestOfdPen::replayCommitsHeldStrokesFirst()
{
    stroke({at(1, 40, 40), at(1, 100, 50)});
    QVERIFY(m_view->insertHandWriting(2, 0, 0, 0, 0, 0, 0, 2, QStringLiteral("10,20,50;40,20,50")));
    QCOMPARE(annots(1).size(), 1);
    QCOMPARE(annots(2).size(), 1);
    QVERIFY(annots(2).first().boundary.width() < 40);
}

void TestOfdPen::wheelBlockedWhileHeld()
{
    stroke({at(1, 40, 40), at(1, 100, 50)});
    const int before = m_view->verticalScrollBar()->value();
    QWheelEvent w(QPointF(100, 100), m_view->viewport()->mapToGlobal(QPoint(100, 100)), QPoint(), QPoint(0, -120),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(m_view->viewport(), &w);
    QCOMPARE(m_view->verticalScrollBar()->value(), before);
}

void TestOfdPen::previewInsidePageAndCleared()
{
    const QPoint from = at(1, 20, 40);
    const QPoint to(m_view->viewport()->width() - 2, from.y()); // running off the page to the right
    QWidget* vp = m_view->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, at(1, 60, 40));
    QTRY_VERIFY(m_view->wacom()->passCount() > 0 && !m_view->wacom()->isRunning());
    QTRY_VERIFY(!m_view->wacom()->isRunning());
    QCoreApplication::processEvents();
    QImage img = m_view->wacom()->getHWComPixmap().toImage();
    const qreal r = img.devicePixelRatio();
    // Red where the stroke starts; a thin stroke's one outline inks the pixel at its edge partly.
    const QColor start = img.pixelColor(int(from.x() * r), int(from.y() * r));
    QVERIFY2(start.red() == 255 && start.green() == 0 && start.alpha() >= 128, qPrintable(start.name(QColor::HexArgb)));
    // Opaque red only on the stroke's page: the part run off to the right is clipped.
    const QRect page = m_view->getPageArea(1).translated(-m_view->horizontalScrollBar()->value(),
                                                         -m_view->verticalScrollBar()->value());
    QVERIFY(page.right() + 3 < to.x());
    QCOMPARE(img.pixelColor(int((page.right() + 3) * r), int(to.y() * r)).alpha(), 0);
    QCOMPARE(img.pixelColor(int(to.x() * r) - 1, int(to.y() * r)).alpha(), 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).alpha() == 255)
                QVERIFY2(page.contains(QPoint(int(x / r), int(y / r))), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    m_view->wacom()->clear();
    img = m_view->wacom()->getHWComPixmap().toImage();
    QCOMPARE(img.pixelColor(int(from.x() * r), int(from.y() * r)).alpha(), 0);
}

void TestOfdPen::noDocumentNoDrawing()
{
    FVFixedDocViewScene view(nullptr, nullptr, nullptr);
    view.setTool(5);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QVERIFY(!view.wacom()->isHandWriting());
    const int before = view.viewport()->width();
    view.resize(400, 300); // standard handling still runs: the viewport follows
    QTRY_COMPARE(view.viewport()->width(), before + 100);
    QVERIFY(!view.insertHandWriting(1, 0, 0, 0, 0, 0, 0, 2, QStringLiteral("1,2,3")));
}

namespace {

// An outline as the engine reports it: discs of a move-to and four curves (13 elements each),
// padded with line elements up to `count`.
QPainterPath outline(int count)
{
    QPainterPath p;
    int n = 0;
    for (int shape = 0; n + 13 <= count; ++shape, n += 13) {
        const qreal x = 20 + shape * 2;
        p.moveTo(x + 5, 30);
        for (int q = 0; q < 4; ++q)
            p.cubicTo(x + 5, 33, x + 2, 35, x, 35 - q);
    }
    for (; n < count; ++n)
        p.lineTo(20 + n % 7, 40);
    return p;
}

// Discs of radius 4 around `centres`, as the engine reports them (a move-to and four curves each).
QPainterPath discs(const QList<QPoint>& centres)
{
    QPainterPath p;
    for (const QPoint& c : centres) {
        p.moveTo(c.x() + 4, c.y());
        p.cubicTo(c.x() + 4, c.y() + 2.2, c.x() + 2.2, c.y() + 4, c.x(), c.y() + 4);
        p.cubicTo(c.x() - 2.2, c.y() + 4, c.x() - 4, c.y() + 2.2, c.x() - 4, c.y());
        p.cubicTo(c.x() - 4, c.y() - 2.2, c.x() - 2.2, c.y() - 4, c.x(), c.y() - 4);
        p.cubicTo(c.x() + 2.2, c.y() - 4, c.x() + 4, c.y() - 2.2, c.x() + 4, c.y());
    }
    return p;
}

// A worker whose passes wait until the test lets them run.
class HeldWacom : public HWWacom
{
public:
    using HWWacom::HWWacom;
    ~HeldWacom() override
    {
        gate.release(100);
        wait();
    }
    QSemaphore gate;

protected:
    void run() override
    {
        gate.acquire();
        HWWacom::run();
    }
};

} // namespace

void TestOfdPen::settling_data()
{
    QTest::addColumn<int>("elements");
    QTest::addColumn<int>("baked");
    QTest::newRow("300: through 234") << 300 << 234;
    QTest::newRow("200 open: none") << 199 << -1;
    QTest::newRow("201: through 130") << 201 << 130;
}

// The current stroke's outline goes into the settled image only when more than 200 elements are
// open, and then up to a limit that keeps about the last 65 open.
void TestOfdPen::settling()
{
    QFETCH(int, elements);
    QFETCH(int, baked);
    HWWacom* w = m_view->wacom();
    w->clear();
    w->getPath() = {outline(elements)};
    const int before = w->passCount();
    w->draw();
    QTRY_VERIFY(w->passCount() == before + 1 && !w->isRunning());
    QCOMPARE(w->bakedElement(), baked);
    QCOMPARE(w->bakedPath(), 0);
    // A finished stroke is settled whole and the count starts again on the next one.
    w->getPath() = {outline(elements), outline(40)};
    w->draw();
    QTRY_VERIFY(w->passCount() == before + 2 && !w->isRunning());
    QCOMPARE(w->bakedPath(), 1);
    QCOMPARE(w->bakedElement(), -1);
    // The replay leaves the last three elements out; inside a figure it goes on from the point
    // reached, not from the origin.
    QCOMPARE(HWWacom::replay(outline(26), 0).elementCount(), 23);
    const QPainterPath rest = HWWacom::replay(outline(26), 14);
    QCOMPARE(rest.elementCount(), 10);
    QCOMPARE(rest.elementAt(0).x, outline(26).elementAt(13).x);
    QVERIFY(rest.boundingRect().left() > 10);
}

void TestOfdPen::passesFoldWhileHeld()
{
    HeldWacom w(m_view);
    w.getPath() = {outline(30)};
    w.draw();
    QVERIFY(w.isRunning());
    for (int i = 1; i <= 3; ++i) {
        w.getPath().append(outline(30 + 13 * i));
        w.draw();
    }
    w.gate.release(10);
    QTRY_VERIFY(w.passCount() == 2 && !w.isRunning());
    fvSettle(); // a further pass would start from what the last one posted
    QVERIFY(!w.isRunning());
    QCOMPARE(w.passCount(), 2);
    QCOMPARE(w.bakedPath(), 3); // the second pass saw the newest strokes
}

// A stroke previewed pass by pass while it grows (only the changed pixels redrawn each time)
// looks like one pass over its final outline: no old tail left over, no piece missing; and the
// view paints it.
void TestOfdPen::grownPreviewEqualsOnePass()
{
    HWWacom* w = m_view->wacom();
    QWidget* vp = m_view->viewport();
    const QPoint a = at(1, 12, 12);
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i < 160; ++i) {
        const int row = i / 40, col = i % 40;
        const QPoint p = a + QPoint((row % 2 ? 39 - col : col) * 6, row * 14 + (col % 3) * 3);
        QMouseEvent move(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &move);
        QTRY_VERIFY(!w->isRunning());
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY(!w->isRunning());
    QCoreApplication::processEvents();
    QTRY_VERIFY(!w->isRunning());
    const QImage grown = w->getHWComPixmap().toImage();
    const qreal r = grown.devicePixelRatio();
    QCOMPARE(vp->grab().toImage().pixelColor(int(a.x() * r), int(a.y() * r)), QColor(255, 0, 0));
    const QPainterPath outline = w->getPath().last();
    QVERIFY(outline.elementCount() > 400); // several settling steps were taken
    w->clear();
    w->getPath() = {outline};
    w->draw();
    QTRY_VERIFY(w->passCount() > 0 && !w->isRunning());
    const QImage once = w->getHWComPixmap().toImage();
    int ink = 0;
    for (int y = 0; y < once.height(); ++y)
        for (int x = 0; x < once.width(); ++x) {
            const int ga = qAlpha(grown.pixel(x, y)), oa = qAlpha(once.pixel(x, y));
            ink += oa == 255;
            // Pieces filled apart blend their antialiased edges a little differently.
            QVERIFY2(qAbs(ga - oa) <= 96, qPrintable(QStringLiteral("%1,%2: %3 vs %4").arg(x).arg(y).arg(ga).arg(oa)));
        }
    QVERIFY(ink > 1000);
    // An open tail that moves leaves nothing where it was.
    const QPoint from = at(1, 30, 30), there = at(1, 200, 150), here = at(1, 60, 30);
    w->clear();
    for (const QPoint& end : {there, here}) {
        const int before = w->passCount();
        w->getPath() = {discs({from, end, end})};
        w->draw();
        QTRY_VERIFY(w->passCount() == before + 1 && !w->isRunning());
    }
    const QImage moved = w->getHWComPixmap().toImage();
    QCOMPARE(moved.pixelColor(int(here.x() * r), int(here.y() * r)), QColor(255, 0, 0));
    QCOMPARE(moved.pixelColor(int(there.x() * r), int(there.y() * r)).alpha(), 0);
}

// Clearing and destroying while passes run waits for them (run under the sanitizer as well).
void TestOfdPen::clearAndDestroyDuringPasses()
{
    for (int round = 0; round < 20; ++round) {
        auto* w = new HeldWacom(m_view);
        w->getPath() = {outline(400), outline(260)};
        w->draw();
        w->getPath().append(outline(300));
        w->draw();
        w->gate.release(round % 3);
        if (round % 2) {
            w->gate.release(5);
            w->clear();
            QVERIFY(!w->isRunning());
            QVERIFY(w->getPath().isEmpty());
            QCoreApplication::processEvents();
        }
        w->gate.release(5);
        delete w;
    }
    // The view's own worker, mid-stroke, goes with its view.
    const QPoint a = at(1, 40, 40);
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i < 40; ++i) {
        QMouseEvent move(QEvent::MouseMove, a + QPoint(i * 3, i % 5), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_view->viewport(), &move);
    }
    delete m_view;
    m_view = nullptr;
}

QTEST_MAIN(TestOfdPen)
#include "tst_ofdpen.moc"
