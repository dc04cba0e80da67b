// Print masks (type 2) and display masks (type 3): shown or hidden on screen by the
// page view's switches, and printed according to the print request's flags.
#include "FVDocAnnotManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "ofdbuilder.h"

#include <QtTest>

namespace {
// Page points in the print mask, the display mask, a pen annotation and the body's box.
const QPointF kPrintMask(50, 50), kDisplayMask(200, 50), kPen(350, 50), kBody(50, 300);

bool red(const QImage& img, const QPointF& p, double scale = 1)
{
    const QColor c = img.pixelColor(int(p.x() * scale), int(p.y() * scale));
    return c.red() > 200 && c.green() < 80 && c.blue() < 80;
}
} // namespace

// Both tests sample fixed points of a rendered page, since each point lies in exactly one object.
class TestFVDocMasks : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void screen_data();
    void screen();
    void print_data();
    void print();

private:
    FVDocument* m_doc = nullptr;
    FVDocViewScene* m_view = nullptr;
};

// Qt Test runs this before each data row, so mask switches set by one row cannot leak into the
// next.
void TestFVDocMasks::init()
{
    OfdBuilder b;
    // OFD measures in millimetres: this blue square spans 5 to 35 across and 70 to 100 down, and
    // has to contain kBody.
    b.addPage(QStringLiteral("<ofd:PathObject ID=\"12\" Boundary=\"5 70 30 30\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor Value=\"0 0 255\"/>"
                             "<ofd:AbbreviatedData>M 0 0 L 30 0 L 30 30 L 0 30 C</ofd:AbbreviatedData></ofd:PathObject>"),
              QSizeF(150, 150));
    m_doc = new FVDocument;
    QString error;
    QVERIFY2(m_doc->loadData(b.build(), QStringLiteral("m.ofd"), &error), qPrintable(error));
    FVDocAnnotManager* am = m_doc->getAnnotManager();
    QVERIFY(am);
    // Each rectangle is 60 x 60 and centred on its sample point, here (20, 20) to (80, 80); the
    // three do not overlap.
    QVERIFY(am->addAnnot(1, ANNOT_PRINT_MASK, QRectF(kPrintMask - QPointF(30, 30), QSizeF(60, 60))));
    QVERIFY(am->addAnnot(1, ANNOT_DISPLAY_MASK, QRectF(kDisplayMask - QPointF(30, 30), QSizeF(60, 60))));
    QVERIFY(am->addAnnot(1, ANNOT_HIGHLIGHT, QRectF(kPen - QPointF(30, 30), QSizeF(60, 60))));
    m_view = new FVDocViewScene;
    m_view->loadDoc(m_doc);
}

void TestFVDocMasks::cleanup()
{
    // The view goes before the document it has loaded. Resetting the pointers matters because
    // init() can return at a failed check before assigning m_view.
    delete m_view;
    m_view = nullptr;
    delete m_doc;
    m_doc = nullptr;
}

void TestFVDocMasks::screen_data()
{
    QTest::addColumn<QList<int>>("calls");   // type, visible (1/0) pairs in order
    QTest::addColumn<bool>("printShown");
    QTest::addColumn<bool>("displayShown");
    QTest::newRow("as the view starts") << QList<int>() << false << true;
    QTest::newRow("print masks shown") << QList<int>{ANNOT_PRINT_MASK, 1} << true << true;
    // ANNOT_NONE with 0 takes back the print masks shown just before, while display masks stay.
    QTest::newRow("34 hides the print masks only")
        << QList<int>{ANNOT_PRINT_MASK, 1, ANNOT_NONE, 0} << false << true;
    QTest::newRow("display masks hidden") << QList<int>{ANNOT_DISPLAY_MASK, 0} << false << false;
    QTest::newRow("display masks shown again") << QList<int>{ANNOT_NONE, 0, ANNOT_DISPLAY_MASK, 1} << false << true;
    QTest::newRow("34 with true changes nothing") << QList<int>{ANNOT_NONE, 1} << false << true;
}

void TestFVDocMasks::screen()
{
    QFETCH(QList<int>, calls);
    QFETCH(bool, printShown);
    QFETCH(bool, displayShown);
    // An empty list makes no call and so tests the starting state; four entries make two calls, in
    // order.
    for (int i = 0; i + 1 < calls.size(); i += 2)
        m_view->setMaskAnnotVisible(enAnnotType(calls[i]), calls[i + 1] != 0);
    const QSizeF ps = m_doc->getPageSizeF(1);
    // The image comes from the document, not the widget, so the view's switches must reach the
    // document's rendering. The caller owns it.
    std::unique_ptr<QImage> img(m_doc->getPageImage(1, QRectF(QPointF(), ps)));
    QVERIFY(img);
    const double s = m_doc->getScale();
    QCOMPARE(red(*img, kPrintMask, s), printShown);
    QCOMPARE(red(*img, kDisplayMask, s), displayShown);
    QVERIFY(img->pixelColor(int(kPen.x() * s), int(kPen.y() * s)) != QColor(Qt::white));  // other annotations stay
    std::unique_ptr<QImage> thumb(m_doc->getThumbnail(1, 0.5f));
    QVERIFY(thumb);
    QCOMPARE(red(*thumb, kPrintMask, 0.5), printShown);
}

void TestFVDocMasks::print_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("printMask");
    QTest::addColumn<bool>("pen");
    QTest::addColumn<bool>("body");
    QTest::newRow("body and annotations") << (PRINT_BODY | PRINT_ANNOT) << false << true << true;
    QTest::newRow("with masks") << (PRINT_BODY | PRINT_ANNOT | PRINT_MASK) << true << true << true;
    QTest::newRow("masks without annotations") << (PRINT_BODY | PRINT_MASK) << true << false << true;
    // A lone enum value needs the cast, because Qt Test checks the data's type against the int
    // column.
    QTest::newRow("masks only") << int(PRINT_MASK) << true << false << false;
}

void TestFVDocMasks::print()
{
    QFETCH(int, flags);
    QFETCH(bool, printMask);
    QFETCH(bool, pen);
    QFETCH(bool, body);
    // The screen switches do not decide what prints.
    m_view->setMaskAnnotVisible(ANNOT_PRINT_MASK, true);
    stPrintParam r;
    r.flags = flags;
    r.pageRect = QRectF(QPointF(), m_doc->getPageSizeF(1));
    std::unique_ptr<QImage> img(m_doc->printPage(1, r));
    QVERIFY(img);
    QCOMPARE(red(*img, kPrintMask), printMask);
    // Expected for every flag combination, although display masks start out visible on screen.
    QVERIFY(!red(*img, kDisplayMask));
    QCOMPARE(img->pixelColor(kPen.toPoint()) != QColor(Qt::white), pen);
    QCOMPARE(img->pixelColor(kBody.toPoint()) == QColor(Qt::blue), body);
}

QTEST_MAIN(TestFVDocMasks)
#include "tst_fvdocmasks.moc"
