// The OFD page view on a screen of two device pixels per view pixel: pages, tiles and the pen
// preview are drawn at the screen's resolution; pages out of sight take no render work.
#include "FVDocAnnotManager.h"
#include "FVDocument.h"
#include "FVFixedDocViewScene.h"
#include "HWWacom.h"
#include "ofdbuilder.h"
#include "settle.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

// Each test function starts from the 30-page document and the exposed 500 x 400 view that init()
// makes, and loads the document itself, so that it can attach a spy before the first render.
// Positions in grabbed images are view positions times two.
class TestOfdHiDpi : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void textEdgeAtScreenResolution();
    void penPreviewAtScreenResolution();
    void pagesOutOfSightNotRendered();

private:
    FVDocument* m_doc = nullptr;
    FVFixedDocViewScene* m_view = nullptr;
    // Reset in init() before its address goes to the annotation manager; as a member it outlives
    // that call.
    stAnnotation m_pen;
};

namespace {

// Pages of large black text, so that glyph edges cover many pixels.
QByteArray textPages(int pages)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    for (int i = 1; i <= pages; ++i)
        b.addPage(QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"5 5 90 30\" Font=\"1\" Size=\"14\">"
                                 "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"14\">文字边缘%2</ofd:TextCode>"
                                 "</ofd:TextObject>")
                      .arg(500 + i)
                      .arg(i),
                  QSizeF(100, 80));
    return b.build();
}

} // namespace

void TestOfdHiDpi::init()
{
    // The checks below multiply view positions by two, so any other ratio has to stop the test
    // here.
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
    m_doc = new FVDocument;
    QString error;
    QVERIFY2(m_doc->loadData(textPages(30), QStringLiteral("h.ofd"), &error), qPrintable(error));
    m_pen = stAnnotation();
    m_pen.type = 11;
    m_pen.opacity = 100;
    m_pen.penColor = QColor(255, 0, 0);
    m_doc->getAnnotManager()->setAnnotationArg(&m_pen);
    m_view = new FVFixedDocViewScene(nullptr, nullptr, nullptr);
    m_view->resize(500, 400);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void TestOfdHiDpi::cleanup()
{
    // The view goes first, because it still has the document loaded. Nulling both pointers keeps a
    // later cleanup() from deleting them twice.
    delete m_view;
    m_view = nullptr;
    delete m_doc;
    m_doc = nullptr;
}

// Scaled up from view pixels, every 2 x 2 block of device pixels would be one colour; rendered
// at the screen's resolution, glyph edges fall inside the blocks.
void TestOfdHiDpi::textEdgeAtScreenResolution()
{
    m_view->loadDoc(m_doc);
    // A grab taken while tiles are still being rendered would show an unfinished page.
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->isRendering(), 10000);
    m_view->viewport()->repaint();
    const QImage shot = m_view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.devicePixelRatio(), 2.0);
    // getPageArea() counts from the start of the scrolled content; taking off the scroll bar
    // values gives viewport positions.
    const QRect page = m_view->getPageArea(1).translated(-m_view->horizontalScrollBar()->value(),
                                                         -m_view->verticalScrollBar()->value());
    // The text's boundary runs from 5 to 35 of the page's 80 units in height, so it lies in the
    // upper half.
    const QRect text = QRect(page.topLeft(), QSize(page.width(), page.height() / 2)).intersected(m_view->viewport()->rect());
    int inked = 0, split = 0;
    // Starting on an even position and stepping by two keeps each block on exactly one view pixel.
    for (int y = text.top() * 2; y + 1 < text.bottom() * 2; y += 2)
        for (int x = text.left() * 2; x + 1 < text.right() * 2; x += 2) {
            const QRgb a = shot.pixel(x, y), b = shot.pixel(x + 1, y), c = shot.pixel(x, y + 1),
                       d = shot.pixel(x + 1, y + 1);
            // Nearly white blocks are background and would only dilute the share of split blocks.
            if (qGray(a) > 250 && qGray(b) > 250 && qGray(c) > 250 && qGray(d) > 250)
                continue;
            ++inked;
            if (a != b || a != c || a != d)
                ++split;
        }
    // With only a few inked blocks the share tested next would say little.
    QVERIFY2(inked > 50, qPrintable(QString::number(inked)));
    // More than a quarter must be split: of 400 inked blocks, at least 101.
    QVERIFY2(split * 4 > inked, qPrintable(QStringLiteral("%1 of %2").arg(split).arg(inked)));
}

void TestOfdHiDpi::penPreviewAtScreenResolution()
{
    m_view->loadDoc(m_doc);
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->isRendering(), 10000);
    m_view->setTool(5);
    const QRect page = m_view->getPageArea(1).translated(-m_view->horizontalScrollBar()->value(),
                                                         -m_view->verticalScrollBar()->value());
    const QPoint a = page.topLeft() + QPoint(30, 60), b = a + QPoint(80, 10);
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, a);
    // Built by hand so that the move carries the left button as held down, as in a drag.
    QMouseEvent move(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_view->viewport(), &move);
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, b);
    // Waits for a pass that has also ended, so that the pixmap is not read half drawn.
    QTRY_VERIFY(m_view->wacom()->passCount() > 0 && !m_view->wacom()->isRunning());
    const QImage preview = m_view->wacom()->getHWComPixmap().toImage();
    QCOMPARE(preview.devicePixelRatio(), 2.0);
    QCOMPARE(preview.size(), m_view->viewport()->size() * 2);
    // The stroke falls 10 over a run of 80. Twenty device pixels along it has dropped 2.5, so a
    // point 2 down lies on the pen line.
    QCOMPARE(preview.pixelColor(a.x() * 2 + 20, a.y() * 2 + 2), QColor(255, 0, 0));
}

void TestOfdHiDpi::pagesOutOfSightNotRendered()
{
    // Connected before loadDoc(), so that the loads of the first pages are counted too.
    QSignalSpy loaded(m_doc, &FVDocument::pageLoaded);
    m_view->loadDoc(m_doc);
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->isRendering(), 10000);
    fvSettle(); // a page loaded out of sight would be told by now
    // Without this the loop below would pass on an empty list.
    QVERIFY(!loaded.isEmpty());
    for (const QList<QVariant>& args : loaded) {
        const int page = args.first().toInt();
        const QRect r = m_view->getPageArea(page).translated(-m_view->horizontalScrollBar()->value(),
                                                             -m_view->verticalScrollBar()->value());
        // The screen shown, and the next one, which the view renders ahead for a page down.
        const QRect shownAndNext = m_view->viewport()->rect().adjusted(0, 0, 0, m_view->viewport()->height());
        QVERIFY2(r.intersects(shownAndNext), qPrintable(QString::number(page)));
    }
}

int main(int argc, char** argv)
{
    // Qt reads the variable while QApplication is constructed, so it must be set before; hence a
    // main() of its own instead of QTEST_MAIN.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestOfdHiDpi t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_ofdhidpi.moc"
